/*
 * Ties an effect to the camera that projects its texture and selects
 * Renderer::DrawProjectedTexture for drawing. Copies share the camera. Name searches and
 * registration visit the Effect part before the camera, and streaming restores it in two steps:
 * Load records a link id, and Link resolves it once objects can be looked up.
 */
#include "engine/effects/texturemap/ProjectedTextureEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/render/Renderer.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ProjectedTextureEffect, "Fm3.ProjectedTextureEffect", Effect)
FM3_IMPLEMENT_FACTORY(ProjectedTextureEffect)

ProjectedTextureEffect::ProjectedTextureEffect()
{
    drawFunction = &Renderer::DrawProjectedTexture;
}

ProjectedTextureEffect::~ProjectedTextureEffect() = default;

Effect* ProjectedTextureEffect::Clone() const
{
    ProjectedTextureEffect* copy = new ProjectedTextureEffect;
    CopyTo(copy);
    return copy;
}

void ProjectedTextureEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // The base copy has already run, so the class test guards only the cast and the projector.
    if (target && target != this && target->IsKindOf(ClassType()))
        static_cast<ProjectedTextureEffect*>(target)->projector = projector;
}

Camera* ProjectedTextureEffect::GetProjector() const
{
    return projector;
}

void ProjectedTextureEffect::SetProjector(Camera* camera)
{
    projector = camera;
}

Object* ProjectedTextureEffect::FindObjectNamed(const String& objectName)
{
    // A match in the Effect part wins; the camera is searched only when that finds nothing.
    if (Object* found = Effect::FindObjectNamed(objectName))
        return found;
    return projector ? projector->FindObjectNamed(objectName) : nullptr;
}

void ProjectedTextureEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Effect::CollectObjectsNamed(objectName, found);
    if (projector)
        projector->CollectObjectsNamed(objectName, found);
}

void ProjectedTextureEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    // Ids are queued in reading order, so this one must follow those of the Effect part for Link
    // to pick up the right one.
    if (record)
        record->AddId(id);
}

void ProjectedTextureEffect::Link(Stream& stream, StreamLink* record)
{
    Effect::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // The class test comes before the cast; a missing object or one that is not a camera leaves
    // the projector null.
    projector = target && target->IsKindOf(Camera::ClassType()) ? static_cast<Camera*>(target) : nullptr;
}

bool ProjectedTextureEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    // A false result from the Effect part ends the call before the camera is reached.
    if (!Effect::Register(stream, owner, streamName))
        return false;
    if (projector)
        projector->Register(stream, this, streamName);
    return true;
}

void ProjectedTextureEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WriteLink(projector.Get());
}

int ProjectedTextureEffect::GetMemorySize() const
{
    return Effect::GetMemorySize() + static_cast<int>(sizeof(ProjectedTextureEffect) - sizeof(Effect));
}

int ProjectedTextureEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // Save adds one link, counted as the 4 bytes Load reads.
    return Effect::GetStreamSize(version) + 4;
}

} // namespace Fm3
