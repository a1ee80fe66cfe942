#include "tools/updater/key/BuildSettings.h"

#include <cstdlib>

#ifndef FM_UPDATE_KEY
#define FM_UPDATE_KEY ""
#endif
#ifndef FM_UPDATE_HOST
#define FM_UPDATE_HOST ""
#endif
#ifndef FM_BUGREPORT_ADDRESS
#define FM_BUGREPORT_ADDRESS ""
#endif

namespace Fm3
{

const char* GetBuiltInUpdateKey()
{
    return FM_UPDATE_KEY;
}

const char* GetUpdateHost()
{
    return FM_UPDATE_HOST;
}

void SplitUpdateHost(const char* setting, std::string& host, int& port)
{
    host = setting ? setting : "";
    port = 80;
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return;
    port = std::atoi(host.c_str() + colon + 1);
    host.resize(colon);
}

const char* GetDefaultBugReportAddress()
{
    return FM_BUGREPORT_ADDRESS;
}

} // namespace Fm3
