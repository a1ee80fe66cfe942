/*
 * Counts each run of the factory initializer before installing the factory, so that a repeated run
 * shows in the count.
 */
#include "HookProbe.h"

int HookProbe::initializeCount = 0;

FM3_IMPLEMENT_TYPE(HookProbe, "Probe.Hook", Fm3::Object)
FM3_IMPLEMENT_FACTORY_HOOK(HookProbe)

void HookProbe::InitializeFactory()
{
    ++initializeCount;
    Fm3::Object::InstallFactory(ClassType(), &HookProbe::Factory);
}

Fm3::Object* HookProbe::Factory()
{
    return new HookProbe;
}
