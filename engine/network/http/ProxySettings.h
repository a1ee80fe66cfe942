#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The system's proxy for HTTP: true when a proxy is enabled, with its host
// and port (8080 when the setting names none). Enabled without a proxy
// address gives an empty host and port 0.
bool ReadProxySettings(String& host, int& port);

// Field index (from 0) of text cut at separator; a text with fewer fields
// gives an empty field.
String GetProxyField(const String& text, int index, char separator);

} // namespace Fm3
