#include "engine/foundation/object/Vector3fArgumentType.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Main.h"

namespace Fm3
{

namespace
{
void AddVector3fArgumentType()
{
    ArgumentTypes::Add(String("Fm3.Vector3f"), 1, 3);
}
} // namespace

bool RegisterVector3fArgumentType()
{
    static bool queued = false;
    if (!queued)
    {
        // The basic table must be queued first: initializers of one
        // priority run in the order they were queued.
        ArgumentTypes::RegisterBasicTypes();
        Main::AddInitializer(&AddVector3fArgumentType, 0);
        queued = true;
    }
    return true;
}

} // namespace Fm3
