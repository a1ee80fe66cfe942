#include "engine/network/mux/MuxSettings.h"

namespace Fm3
{

namespace
{

MuxSettings& Installed()
{
    static MuxSettings settings;
    return settings;
}

} // namespace

void MuxSettings::Install(const MuxSettings& settings)
{
    Installed() = settings;
}

const MuxSettings& MuxSettings::Get()
{
    return Installed();
}

} // namespace Fm3
