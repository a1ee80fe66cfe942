/*
 * Keeps the sampling settings of a texture, streams them together with a link to its image, and
 * gives up its device textures when destroyed. Loading takes two steps: Load reads the settings
 * and notes the image's id, and Link later turns that id into a pointer. Load, Save and
 * GetStreamSize share one field order and must change together.
 */
#include "engine/scene/texture/Texture.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Texture, "Fm3.Texture", SceneObject)
FM3_IMPLEMENT_FACTORY(Texture)

Texture::Texture(SceneObject* image)
    : correction(1), applyMode(0), wrapS(3), wrapT(3), magnificationFilter(1), minificationFilter(5),
      coordinateGeneration(0), blendColor(0.0f, 0.0f, 0.0f, 0.0f),
      borderColor(-1.0f, -1.0f, -1.0f, -1.0f), combine{}, levelOfDetailBias(0.0f), renderTargetWidth(0),
      renderTargetHeight(0), renderTargetInternalFormat(0), renderTargetPixelFormat(0), image(image),
      bindings(1, 1), renderTargetIndex(-1)
{
}

// Release looks the texture up through its bindings, so this has to run while they still exist,
// and the renderers they name must still be alive.
Texture::~Texture()
{
    // Each release removes the renderer's binding, so the first one is taken
    // every time; the count bounds the walk should a manager keep it.
    const int count = bindings.GetQuantity();
    for (int i = 0; i < count && bindings.GetQuantity() > 0; ++i)
    {
        RendererBinding* binding = bindings[0];
        Renderer* renderer = binding ? binding->GetRenderer() : nullptr;
        TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
        if (manager)
            manager->Release(this);
    }
}

bool Texture::HasBorderColor() const
{
    // Compares with the exact values the constructor stores, so a colour that differs in one
    // component counts as set.
    return borderColor != ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f);
}

bool Texture::StreamsBias(const StreamFormatVersion& version)
{
    // False for 0.00 and 1.00; true for 1.01 or 2.00, for example.
    return !(version.GetMinor() == 0 && version.GetMajor() < 2);
}

Object* Texture::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    return image ? image->FindObjectNamed(objectName) : nullptr;
}

// Goes on to the image even after a match in this object, so one call can add several objects.
void Texture::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    if (image)
        image->CollectObjectsNamed(objectName, found);
}

void Texture::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // Everything is read into locals first: a read that fails part way leaves the settings
    // unchanged.
    std::int32_t modes[7] = {};
    float colors[8] = {};
    std::int32_t combined[CombineCount] = {};
    if (!stream.ReadValues4(7, modes) || !stream.ReadValues4(8, colors) ||
        !stream.ReadValues4(CombineCount, combined))
        return;
    float bias = 0.0f;
    if (StreamsBias(stream.GetVersion()) && !stream.ReadValue4(bias))
        return;
    std::uint32_t id = 0;
    if (!stream.ReadValue4(id))
        return;
    // The id is read even without a record, since it is part of the stream either way. It is added
    // after those of the SceneObject part, the order in which Link takes them back.
    if (record)
        record->AddId(id);
    correction = modes[0];
    applyMode = modes[1];
    wrapS = modes[2];
    wrapT = modes[3];
    magnificationFilter = modes[4];
    minificationFilter = modes[5];
    coordinateGeneration = modes[6];
    blendColor = ColorRGBA(colors[0], colors[1], colors[2], colors[3]);
    borderColor = ColorRGBA(colors[4], colors[5], colors[6], colors[7]);
    for (int i = 0; i < CombineCount; ++i)
        combine[i] = combined[i];
    levelOfDetailBias = bias;
}

void Texture::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // The id may name an object of another kind; that, or no object, leaves the texture without an
    // image.
    image =
        target && target->IsKindOf(SceneObject::ClassType()) ? static_cast<SceneObject*>(target) : nullptr;
}

// The image is followed only when the base accepts this texture, and the image's own answer does
// not change the result.
bool Texture::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (image)
        image->Register(stream, this, streamName);
    return true;
}

// The order must match Load. The bias is written unconditionally, which is the layout Load expects
// where StreamsBias is true. Render-target settings and bindings are not streamed.
void Texture::Save(Stream& stream)
{
    SceneObject::Save(stream);
    const std::int32_t modes[7] = {correction,         applyMode,           wrapS, wrapT, magnificationFilter,
                                   minificationFilter, coordinateGeneration};
    stream.WriteValues4(7, modes);
    const float colors[8] = {blendColor.r,  blendColor.g,  blendColor.b,  blendColor.a,
                             borderColor.r, borderColor.g, borderColor.b, borderColor.a};
    stream.WriteValues4(8, colors);
    stream.WriteValues4(CombineCount, combine);
    stream.WriteValue4(levelOfDetailBias);
    stream.WriteLink(image.Get());
}

// Counts the room of the binding array, but neither the bindings themselves nor the image.
int Texture::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Texture) - sizeof(SceneObject)) +
           bindings.GetMaxQuantity() * static_cast<int>(sizeof(RendererBinding*));
}

int Texture::GetStreamSize(const StreamFormatVersion& version) const
{
    // 7 modes, 8 colour floats, 16 combine values and the link make 32 fields of 4 bytes, 128 in
    // all; the bias adds 4.
    return SceneObject::GetStreamSize(version) + (StreamsBias(version) ? 132 : 128);
}

} // namespace Fm3
