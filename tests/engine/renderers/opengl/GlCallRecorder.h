#pragma once

// Records some OpenGL 1.1 calls of the code under test: the test program
// defines these functions itself, so the engine's calls reach them first,
// and each forwards to the driver's own. Counting starts at Reset.

#include <GL/gl.h>

#include <vector>

namespace FmTest
{

struct GlCalls
{
    int borderColours = 0;
    // The client-active unit of each glTexCoordPointer, in call order.
    std::vector<GLenum> texCoordUnits;
    // The arrays of each glEnableClientState, in call order.
    std::vector<GLenum> enabledArrays;

    void Reset() { *this = GlCalls(); }
};

GlCalls& RecordedGlCalls();

} // namespace FmTest
