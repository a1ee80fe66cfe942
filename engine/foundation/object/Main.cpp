#include "engine/foundation/object/Main.h"

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

namespace
{
// Both lists are created by the first call that needs them, possibly from a
// static initialiser of any unit, so they start as constant-initialised nulls.
// The arrays are kept in plain records, which are what gets deleted.
struct InitializerLists
{
    Array<Array<Main::Function>> byPriority{256, 256};
};
struct TerminatorList
{
    Array<Main::Function> functions{256, 256};
};
InitializerLists* initializerLists = nullptr;
TerminatorList* terminatorList = nullptr;
int rememberedLiveObjects = 0;

const char* const leakFile = "AppLog.txt";
} // namespace

void Main::AddInitializer(Function function, int priority)
{
    if (priority < 0)
        priority = 0;
    if (!initializerLists)
        initializerLists = new InitializerLists;
    Array<Array<Function>>* initializers = &initializerLists->byPriority;
    if (initializers->GetQuantity() <= priority)
        initializers->SetQuantity(priority + 1);
    if (initializers->GetQuantity() <= priority)
        return; // the lists could not grow that far
    (*initializers)[priority].Append(function);
}

void Main::AddTerminator(Function function)
{
    if (!terminatorList)
        terminatorList = new TerminatorList;
    terminatorList->functions.Append(function);
}

void Main::Initialize()
{
    if (Object::HasLiveObjectRegistry())
        ReportLiveObjects(leakFile, "Objects were created before pre-main initialization");

    // Indexed afresh for every call: an initializer may queue further ones.
    for (int p = 0; initializerLists && p < initializerLists->byPriority.GetQuantity(); ++p)
    {
        for (int i = 0; initializerLists && i < initializerLists->byPriority[p].GetQuantity(); ++i)
        {
            const Function function = initializerLists->byPriority[p][i];
            function();
        }
    }
    delete initializerLists;
    initializerLists = nullptr;

    rememberedLiveObjects = Object::GetLiveObjectCount();
}

void Main::Terminate()
{
    bool reported = false;
    if (Object::GetLiveObjectCount() != rememberedLiveObjects)
    {
        ReportLiveObjects(leakFile, "Not all objects were deleted before post-main termination");
        reported = true;
    }

    for (int i = 0; terminatorList && i < terminatorList->functions.GetQuantity(); ++i)
    {
        const Function function = terminatorList->functions[i];
        function();
    }
    delete terminatorList;
    terminatorList = nullptr;

    if (!reported && Object::GetLiveObjectCount() > 0)
        ReportLiveObjects(leakFile, "Objects were deleted after post-main termination");

    Object::DestroyLiveObjectRegistry();
}

} // namespace Fm3
