#pragma once

namespace Fm3
{

// The address of an OpenGL or WGL entry point as the resolver hands it out;
// the caller casts it to the entry point's own type before calling it.
using GlProc = void (*)();

} // namespace Fm3
