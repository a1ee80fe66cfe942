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

// The deployment's file that Reload reads again: the one Load was given
// last, unless settings were installed by hand since; empty when none.
String& LoadedFile()
{
    static String name;
    return name;
}

// Settings installed by hand (Install) and no file read well since.
bool& InstalledByHand()
{
    static bool byHand = false;
    return byHand;
}

// Whether the text is a hexadecimal number of minimum to maximum digits; an
// error line names the setting (never its value) when it is not.
bool IsHex(const char* name, const String& text, int minimum, int maximum)
{
    const int length = text.GetLength();
    bool hex = length >= minimum && length <= maximum;
    for (int i = 0; hex && i < length; ++i)
        hex = text.GetText()[i] != '\0' && std::strchr("0123456789abcdefABCDEF", text.GetText()[i]);
    if (hex)
        return true;
    if (minimum == maximum)
        Log::CategoryError(NetworkLogCategory, "MuxSettings: the %s is not a hexadecimal number of %i digits", name,
                           minimum);
    else
        Log::CategoryError(NetworkLogCategory, "MuxSettings: the %s is not a hexadecimal number of %i to %i digits",
                           name, minimum, maximum);
    return false;
}

} // namespace

bool MuxSettings::IsComplete() const
{
    // Every setting is looked at, so that the log names each one at fault.
    const bool preambleHex = IsHex("preamble", preamble, 18, 18);
    const bool exponentHex = IsHex("exponent", rsaExponent, 1, 256);
    const bool modulusHex = IsHex("modulus", rsaModulus, 256, 256);
    return preambleHex && exponentHex && modulusHex;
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
        // A file that is not there yet may come (a server writes it when it
        // starts): the next session looks again.
        if (!InstalledByHand())
            LoadedFile() = fileName;
        return false;
    }
    Installed() = settings;
    LoadedFile() = fileName;
    InstalledByHand() = false;
    return true;
}

bool MuxSettings::Reload()
{
    if (LoadedFile().GetLength() == 0)
        return true;
    const String fileName = LoadedFile();
    const MuxSettings before = Get();
    if (!Load(fileName))
        return false;
    const MuxSettings& now = Get();
    if (now.preamble != before.preamble || now.rsaExponent != before.rsaExponent ||
        now.rsaModulus != before.rsaModulus)
        Log::CategoryInfo(NetworkLogCategory, "MuxSettings: '%s' holds new settings", fileName.GetText());
    return true;
}

void MuxSettings::Install(const MuxSettings& settings)
{
    Installed() = settings;
    // Settings put in place by hand are not replaced by a file read again.
    LoadedFile() = String();
    InstalledByHand() = true;
}

const MuxSettings& MuxSettings::Get()
{
    return Installed();
}

} // namespace Fm3
