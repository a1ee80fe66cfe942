/*
 * Adds a vertex and a pixel program to Effect and switches its drawing to the renderer's
 * DrawShader. Copying, name search and streaming run the Effect part first and then handle the
 * programs, vertex before pixel. In streaming that order is binding, since Load queues the program
 * ids behind the base's and Link takes them from the same record.
 */
#include "engine/scene/effect/ShaderEffect.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShaderEffect, "Fm3.ShaderEffect", Effect)
FM3_IMPLEMENT_FACTORY(ShaderEffect)

namespace
{

// Takes the next id from the record and returns the object it names, or null if there is none or
// it is of another class. The owner's name serves only the error message.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record, const String& owner)
{
    // Taken before any test, so a bad vertex link does not shift the pixel link.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    if (!target)
        return nullptr;
    if (!target->IsKindOf(T::ClassType()))
    {
        Log::Error("ShaderEffect::Link %s: a link names a %s, no %s", owner.GetText(),
                   target->GetType()->GetName(), T::ClassType().GetName());
        return nullptr;
    }
    return static_cast<T*>(target);
}

} // namespace

ShaderEffect::ShaderEffect()
{
    // Replaces the DrawPrimitive set by the base constructor, which has already run. The function
    // is not streamed, so a loaded effect also gets it from here.
    drawFunction = &Renderer::DrawShader;
}

ShaderEffect::~ShaderEffect() = default;

Effect* ShaderEffect::Clone() const
{
    ShaderEffect* copy = new ShaderEffect;
    CopyTo(copy);
    return copy;
}

void ShaderEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // A plain Effect target has no place for programs and gets the base part only. The null and
    // self tests are repeated because the base call returns no result.
    if (target && target != this && target->IsKindOf(ShaderEffect::ClassType()))
    {
        auto* shaderTarget = static_cast<ShaderEffect*>(target);
        shaderTarget->vertexShader = vertexShader;
        shaderTarget->pixelShader = pixelShader;
    }
}

VertexShader* ShaderEffect::GetVertexShader() const
{
    return vertexShader;
}

void ShaderEffect::SetVertexShader(VertexShader* shader)
{
    vertexShader = shader;
}

PixelShader* ShaderEffect::GetPixelShader() const
{
    return pixelShader;
}

void ShaderEffect::SetPixelShader(PixelShader* shader)
{
    pixelShader = shader;
}

Object* ShaderEffect::FindObjectNamed(const String& objectName)
{
    if (Object* found = Effect::FindObjectNamed(objectName))
        return found;
    if (vertexShader)
    {
        if (Object* found = vertexShader->FindObjectNamed(objectName))
            return found;
    }
    if (pixelShader)
        return pixelShader->FindObjectNamed(objectName);
    return nullptr;
}

void ShaderEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Effect::CollectObjectsNamed(objectName, found);
    if (vertexShader)
        vertexShader->CollectObjectsNamed(objectName, found);
    if (pixelShader)
        pixelShader->CollectObjectsNamed(objectName, found);
}

void ShaderEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t ids[2] = {};
    if (!stream.ReadValues4(2, ids))
        return;
    // Programs from before the load are let go here, so none remains if Link runs without a
    // record.
    vertexShader = nullptr;
    pixelShader = nullptr;
    if (record)
    {
        record->AddId(ids[0]);
        record->AddId(ids[1]);
    }
}

void ShaderEffect::Link(Stream& stream, StreamLink* record)
{
    Effect::Link(stream, record);
    if (!record)
        return;
    vertexShader = LinkedAs<VertexShader>(stream, record, GetName());
    pixelShader = LinkedAs<PixelShader>(stream, record, GetName());
}

bool ShaderEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Effect::Register(stream, owner, streamName))
        return false;
    if (vertexShader)
        vertexShader->Register(stream, this, streamName);
    if (pixelShader)
        pixelShader->Register(stream, this, streamName);
    return true;
}

void ShaderEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    // A missing program still gets its link, so Load can read two ids in every case.
    stream.WriteLink(vertexShader.Get());
    stream.WriteLink(pixelShader.Get());
}

int ShaderEffect::GetMemorySize() const
{
    return Effect::GetMemorySize() + static_cast<int>(sizeof(ShaderEffect) - sizeof(Effect));
}

int ShaderEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    return Effect::GetStreamSize(version) + 8;
}

} // namespace Fm3
