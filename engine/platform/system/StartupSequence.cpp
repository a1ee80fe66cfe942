/*
 * Logs the start of a run and applies the log options, reading them from a CommandLine of its own
 * that is gone on return.
 */
#include "engine/platform/system/StartupSequence.h"

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/runtime/startup/CommandLine.h"

namespace Fm3
{

void StartupSequence(const String& commandLineText)
{
    static bool started = false;
    if (!started)
    {
        started = true;
        Log::Info("=======Starting System========");
    }
    CommandLine line(commandLineText.GetText());
    Log::Info("command line %s", line.GetMaskedText("magic").GetText());

    int level = 0;
    if (line.GetInteger("loglevel", level))
        LogCategory::RaiseAllLevels(level);

    String names;
    // Comes after "loglevel", so a category named here is set to 3 whatever the general level gave
    // it.
    if (line.GetString("logcategory", names))
    {
        Array<String> parts(4, 4);
        SplitString(parts, names, ',', true, '"');
        for (int i = 0; i < parts.GetQuantity(); ++i)
        {
            // An empty part is passed over; looked up, it could only be reported as a category not
            // found.
            if (parts[i].GetLength() == 0)
                continue;
            LogCategory* category = LogCategory::Find(parts[i]);
            if (category)
                category->SetLevel(3);
            else
                Log::Error("logcategory %s not found", parts[i].GetText());
        }
    }
}

} // namespace Fm3
