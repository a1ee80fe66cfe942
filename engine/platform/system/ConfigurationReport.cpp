/*
 * Joins the collected texts under a headline chosen by whether a problem was added; the return
 * value follows the same test.
 */
#include "engine/platform/system/ConfigurationReport.h"

namespace Fm3
{

bool ConfigurationReport::Compose(String& report) const
{
    const std::string text = HasProblems() ? "System configuration insufficient!\n" + problems + "\n" + information
                                           : "System configuration ok\n" + information;
    report = String(static_cast<int>(text.size()), text.data());
    return !HasProblems();
}

} // namespace Fm3
