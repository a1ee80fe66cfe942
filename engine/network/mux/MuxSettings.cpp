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

bool MuxSettings::IsComplete() const
{
    return preamble.GetLength() == 18 && rsaExponent.GetLength() > 0 && rsaModulus.GetLength() == 256;
}

void MuxSettings::Install(const MuxSettings& settings)
{
    Installed() = settings;
}

const MuxSettings& MuxSettings::Get()
{
    return Installed();
}

} // namespace Fm3
