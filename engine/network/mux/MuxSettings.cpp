#include "engine/network/mux/MuxSettings.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/runtime/system/XmlLoading.h"

#include <cstring>
#include <memory>
#include <tinyxml.h>

namespace Fm3
{

namespace
{

MuxSettings& Installed()
{
    static MuxSettings settings;
    return settings;
}

bool IsHex(const String& text, int minimum, int maximum)
{
    const int length = text.GetLength();
    if (length < minimum || length > maximum)
        return false;
    for (int i = 0; i < length; ++i)
    {
        if (!std::strchr("0123456789abcdefABCDEF", text.GetText()[i]) || text.GetText()[i] == '\0')
            return false;
    }
    return true;
}

} // namespace

bool MuxSettings::IsComplete() const
{
    return IsHex(preamble, 18, 18) && IsHex(rsaExponent, 1, 256) && IsHex(rsaModulus, 256, 256);
}

bool MuxSettings::Load(const String& fileName)
{
    const std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(fileName));
    const TiXmlElement* root = document ? document->RootElement() : nullptr;
    MuxSettings settings;
    if (root)
    {
        const char* preamble = root->Attribute("preamble");
        const char* exponent = root->Attribute("exponent");
        const char* modulus = root->Attribute("modulus");
        settings.preamble = preamble;
        settings.rsaExponent = exponent;
        settings.rsaModulus = modulus;
    }
    if (!settings.IsComplete())
    {
        Log::CategoryError(NetworkLogCategory, "MuxSettings: '%s' missing or incomplete, settings not installed",
                           fileName.GetText());
        return false;
    }
    Install(settings);
    return true;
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
