#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// The field format of the watchdog lines: fields separated by ";", each
// escaped byte by byte (line feed "\10", '&' "\38", ';' "\59", '=' "\61",
// backslash "\92"; every other byte, carriage return included, as it is).

String WatchdogEscape(const String& field);

// Decodes the five escapes into out. Any other backslash sequence (also one
// cut off by the end) fails; out then holds what was decoded before it.
bool WatchdogUnescape(const String& field, String& out);

// Cuts the line at every ";" (empty fields kept; an empty line is one empty
// field), appends the decoded fields to fields; false when any field failed,
// though every field is still decoded as far as it goes.
bool WatchdogSplitFields(const String& line, Array<String>& fields);

// The escaped fields joined by ";" (a single empty field joins to "").
String WatchdogJoinFields(const Array<String>& fields);

} // namespace Fm3
