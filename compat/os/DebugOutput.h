#pragma once

namespace Fm3
{

// The debugger's message channel. There is no debugger to talk to, so a text
// goes nowhere unless the echo to standard error has been switched on; the
// echo is UTF-8.
void WriteDebugOutput(const char16_t* text);
void SetDebugOutputEcho(bool enabled);

} // namespace Fm3
