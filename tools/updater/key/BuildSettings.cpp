#include "tools/updater/key/BuildSettings.h"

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

const char* GetDefaultBugReportAddress()
{
    return FM_BUGREPORT_ADDRESS;
}

} // namespace Fm3
