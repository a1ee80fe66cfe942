/*
 * Holds the drawing data of a geometry or subtree as shared references and carries it through
 * copying, name search and streaming. Textures and coordinate arrays sit in two separate lists
 * matched only by index, so a change to one list can shift the pairing. Loading takes two steps:
 * Load puts link ids into the record and makes empty slots, then Link fills those slots by taking
 * the ids back in the same order. Save, Load, Link and GetStreamSize have to agree on one layout.
 */
#include "engine/scene/effect/Effect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/graph/LinkedObject.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Effect, "Fm3.Effect", SceneObject)
FM3_IMPLEMENT_FACTORY(Effect)

Effect::Effect() : textures(8, 8), textureCoordinates(8, 8), drawFunction(&Renderer::DrawPrimitive)
{
}

Effect::~Effect() = default;

// Builds a plain Effect whatever the run-time class, so a derived class has to override it to keep
// its own type.
Effect* Effect::Clone() const
{
    Effect* copy = new Effect;
    CopyTo(copy);
    return copy;
}

void Effect::PrepareTextures(Renderer* renderer, SoundRenderer*)
{
    TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
    if (!manager)
        return;
    for (int i = 0; i < textures.GetQuantity(); ++i)
        manager->Bind(textures[i]);
}

bool Effect::AcceptsGeometry(Geometry*)
{
    return true;
}

void Effect::CopyTo(Effect* target) const
{
    // Copying onto itself would append to the lists being read, whose quantity is asked anew on
    // each pass, so the loop would never end.
    if (!target || target == this)
        return;
    target->drawFunction = drawFunction;
    target->colorRGBs = colorRGBs;
    target->colorRGBAs = colorRGBAs;
    // Appends rather than replaces: a target with 2 textures that receives 3 ends with 5, and
    // source texture 0 becomes texture 2. Textures and coordinates stay paired only if the
    // target's two lists had equal length before; Clone starts from empty lists, so its indices
    // match the source.
    for (int i = 0; i < textures.GetQuantity(); ++i)
        target->textures.Append(textures[i]);
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
        target->textureCoordinates.Append(textureCoordinates[i]);
}

ColorRGBArray* Effect::GetColorRGBs() const
{
    return colorRGBs;
}

void Effect::SetColorRGBs(ColorRGBArray* colors)
{
    colorRGBs = colors;
}

ColorRGBAArray* Effect::GetColorRGBAs() const
{
    return colorRGBAs;
}

void Effect::SetColorRGBAs(ColorRGBAArray* colors)
{
    colorRGBAs = colors;
}

Texture* Effect::GetTexture(int i) const
{
    return i >= 0 && i < textures.GetQuantity() ? textures[i].Get() : nullptr;
}

void Effect::AppendTexture(Texture* texture)
{
    textures.Append(Pointer<Texture>(texture));
}

void Effect::RemoveTexture(int i)
{
    if (i >= 0 && i < textures.GetQuantity())
        textures.Remove(i);
}

Vector2fArray* Effect::GetTextureCoordinates(int i) const
{
    return i >= 0 && i < textureCoordinates.GetQuantity() ? textureCoordinates[i].Get() : nullptr;
}

void Effect::AppendTextureCoordinates(Vector2fArray* coordinates)
{
    textureCoordinates.Append(Pointer<Vector2fArray>(coordinates));
}

void Effect::SetTextureCoordinates(int i, Vector2fArray* coordinates)
{
    if (i >= 0 && i < textureCoordinates.GetQuantity())
        textureCoordinates[i] = coordinates;
}

void Effect::SetOnlyTextureCoordinates(Vector2fArray* coordinates)
{
    // Held while the list lets go: it may be one of the list's own arrays.
    const Pointer<Vector2fArray> kept(coordinates);
    textureCoordinates.RemoveAll();
    textureCoordinates.Append(kept);
}

Object* Effect::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    if (colorRGBs)
    {
        if (Object* found = colorRGBs->FindObjectNamed(objectName))
            return found;
    }
    if (colorRGBAs)
    {
        if (Object* found = colorRGBAs->FindObjectNamed(objectName))
            return found;
    }
    for (int i = 0; i < textures.GetQuantity(); ++i)
    {
        // A slot may be empty: AppendTexture accepts null, and Load leaves nulls until Link runs.
        if (textures[i])
        {
            if (Object* found = textures[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
    {
        if (textureCoordinates[i])
        {
            if (Object* found = textureCoordinates[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    return nullptr;
}

void Effect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    if (colorRGBs)
        colorRGBs->CollectObjectsNamed(objectName, found);
    if (colorRGBAs)
        colorRGBAs->CollectObjectsNamed(objectName, found);
    for (int i = 0; i < textures.GetQuantity(); ++i)
    {
        if (textures[i])
            textures[i]->CollectObjectsNamed(objectName, found);
    }
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
    {
        if (textureCoordinates[i])
            textureCoordinates[i]->CollectObjectsNamed(objectName, found);
    }
}

void Effect::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t ids[2] = {};
    if (!stream.ReadValues4(2, ids))
        return;
    // Ids go in by stream order, colours first. With 2 textures and 1 coordinate array this class
    // adds 5 ids in all.
    if (record)
    {
        record->AddId(ids[0]);
        record->AddId(ids[1]);
    }
    int count = 0;
    // The 4 is the size of one link, which lets the stream refuse a count too large for the bytes
    // left before any slot is made.
    if (!stream.ReadCount(count, 4))
        return;
    // Emptied only once the count is valid; loading into a used effect then replaces its textures
    // instead of adding to them.
    textures.RemoveAll();
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
        // The empty slot tells Link how many textures to fetch; without it their ids would be left
        // over and taken for the coordinate arrays.
        textures.Append(Pointer<Texture>());
    }
    if (!stream.ReadCount(count, 4))
        return;
    textureCoordinates.RemoveAll();
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
        textureCoordinates.Append(Pointer<Vector2fArray>());
    }
}

void Effect::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    colorRGBs = LinkedAs<ColorRGBArray>(stream, record);
    colorRGBAs = LinkedAs<ColorRGBAArray>(stream, record);
    for (int i = 0; i < textures.GetQuantity(); ++i)
        textures[i] = LinkedAs<Texture>(stream, record);
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
        textureCoordinates[i] = LinkedAs<Vector2fArray>(stream, record);
}

bool Effect::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    // This effect is passed as the owner, and the results are ignored: a held object that declines
    // does not change this effect's answer.
    if (colorRGBs)
        colorRGBs->Register(stream, this, streamName);
    if (colorRGBAs)
        colorRGBAs->Register(stream, this, streamName);
    for (int i = 0; i < textures.GetQuantity(); ++i)
    {
        if (textures[i])
            textures[i]->Register(stream, this, streamName);
    }
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
    {
        if (textureCoordinates[i])
            textureCoordinates[i]->Register(stream, this, streamName);
    }
    return true;
}

void Effect::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteLink(colorRGBs.Get());
    stream.WriteLink(colorRGBAs.Get());
    stream.WriteValue4(static_cast<std::int32_t>(textures.GetQuantity()));
    // Empty slots are written too, so indices survive a save and load.
    for (int i = 0; i < textures.GetQuantity(); ++i)
        stream.WriteLink(textures[i].Get());
    stream.WriteValue4(static_cast<std::int32_t>(textureCoordinates.GetQuantity()));
    for (int i = 0; i < textureCoordinates.GetQuantity(); ++i)
        stream.WriteLink(textureCoordinates[i].Get());
}

int Effect::GetMemorySize() const
{
    // Counts list capacity, not entries: a new effect with 8 and 8 slots already adds 16 pointers,
    // 128 bytes where a pointer has 8.
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Effect) - sizeof(SceneObject)) +
           static_cast<int>(sizeof(void*)) *
               (textures.GetMaxQuantity() + textureCoordinates.GetMaxQuantity());
}

int Effect::GetStreamSize(const StreamFormatVersion& version) const
{
    // 16 is two colour links and two counts of 4 bytes each; 2 textures and 1 coordinate array add
    // 12, giving 28 on top of the base.
    return SceneObject::GetStreamSize(version) + 16 +
           4 * (textures.GetQuantity() + textureCoordinates.GetQuantity());
}

} // namespace Fm3
