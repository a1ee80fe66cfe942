// A registered type whose unit nothing refers to.
#include "engine/foundation/object/Object.h"

namespace
{
class UnreferencedProbe : public Fm3::Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY
};

FM3_IMPLEMENT_TYPE(UnreferencedProbe, "Probe.Unreferenced", Fm3::Object)
FM3_IMPLEMENT_FACTORY(UnreferencedProbe)
FM3_REGISTER_FACTORY(UnreferencedProbe)
} // namespace
