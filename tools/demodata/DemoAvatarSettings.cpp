/*
 * Lends skiers one stored scene and clip set through a static accessor that returns the object
 * installed last, and hands out the scene as a fresh copy with the clips added.
 */
#include "tools/demodata/DemoAvatarSettings.h"

#include "tools/demodata/SkierSceneBuilder.h"

namespace DemoData
{

namespace
{

DemoAvatarSettings* installed = nullptr;

} // namespace

DemoAvatarSettings::DemoAvatarSettings(Fm3::Node* skierScene,
                                       const std::vector<Fm3::Pointer<Fm3::Animation>>& skierClips)
    : scene(skierScene), clips(skierClips), animations(SkierSceneBuilder::Animations())
{
}

DemoAvatarSettings::~DemoAvatarSettings()
{
    // A later Install may have put another object in place; the accessor then serves that one and
    // must stay registered.
    if (installed == this)
    {
        installed = nullptr;
        RegisterAccessor(nullptr);
    }
}

AvatarSettings* DemoAvatarSettings::Current()
{
    return installed;
}

void DemoAvatarSettings::Install()
{
    installed = this;
    RegisterAccessor(&DemoAvatarSettings::Current);
}

Fm3::Pointer<Fm3::Node> DemoAvatarSettings::CopySkierScene() const
{
    if (!scene)
        return Fm3::Pointer<Fm3::Node>();
    Fm3::Pointer<Fm3::Object> copy = scene->Copy();
    // Copy returns a plain Object, so its type is checked before the static cast.
    if (!copy || !copy->IsKindOf(Fm3::Node::ClassType()))
        return Fm3::Pointer<Fm3::Node>();
    Fm3::Pointer<Fm3::Node> node(static_cast<Fm3::Node*>(copy.Get()));
    SkierSceneBuilder::AddClips(*node, clips);
    return node;
}

} // namespace DemoData
