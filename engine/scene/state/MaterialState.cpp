/*
 * Holds the four lighting colours and the shininess of a surface as a render state and streams
 * them after the GlobalState part as a flat run of floats, with nothing between the colours to
 * mark where one ends.
 */
#include "engine/scene/state/MaterialState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// Geometry with an empty Material slot is lit with the constructor values: dim grey ambient 0.2,
// light grey diffuse 0.8, no emission or highlight, all with alpha 1.
FM3_IMPLEMENT_GLOBAL_STATE(MaterialState, "Fm3.MaterialState")

MaterialState::MaterialState()
    : emissive(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)), ambient(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)),
      diffuse(ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f)), specular(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)), shininess(1.0f)
{
}

MaterialState::~MaterialState() = default;

void MaterialState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    // The colours come in the order emissive, ambient, diffuse, specular; swapping two of them
    // here but not in Save would exchange the colours without changing the size.
    stream.ReadValue4(emissive.r);
    stream.ReadValue4(emissive.g);
    stream.ReadValue4(emissive.b);
    stream.ReadValue4(emissive.a);
    stream.ReadValue4(ambient.r);
    stream.ReadValue4(ambient.g);
    stream.ReadValue4(ambient.b);
    stream.ReadValue4(ambient.a);
    stream.ReadValue4(diffuse.r);
    stream.ReadValue4(diffuse.g);
    stream.ReadValue4(diffuse.b);
    stream.ReadValue4(diffuse.a);
    stream.ReadValue4(specular.r);
    stream.ReadValue4(specular.g);
    stream.ReadValue4(specular.b);
    stream.ReadValue4(specular.a);
    stream.ReadValue4(shininess);
}

void MaterialState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteValue4(emissive.r);
    stream.WriteValue4(emissive.g);
    stream.WriteValue4(emissive.b);
    stream.WriteValue4(emissive.a);
    stream.WriteValue4(ambient.r);
    stream.WriteValue4(ambient.g);
    stream.WriteValue4(ambient.b);
    stream.WriteValue4(ambient.a);
    stream.WriteValue4(diffuse.r);
    stream.WriteValue4(diffuse.g);
    stream.WriteValue4(diffuse.b);
    stream.WriteValue4(diffuse.a);
    stream.WriteValue4(specular.r);
    stream.WriteValue4(specular.g);
    stream.WriteValue4(specular.b);
    stream.WriteValue4(specular.a);
    stream.WriteValue4(shininess);
}

int MaterialState::GetMemorySize() const
{
    // Adds only the part beyond GlobalState, since the base call already accounts for the rest.
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(MaterialState) - sizeof(GlobalState));
}

int MaterialState::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four colours of four floats and the shininess make 17 floats: 17 * 4 = 68.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
