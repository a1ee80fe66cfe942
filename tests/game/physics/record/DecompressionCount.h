#pragma once

// Counts the bzip2 decompressions begun in a test program: they tell which
// texts get as far as decompression. The count stands in front of the
// library's function, so one source file of a program includes this.

#include <bzlib.h>
#include <dlfcn.h>

namespace DecompressionCount
{

inline int& Decompressions()
{
    static int count = 0;
    return count;
}

} // namespace DecompressionCount

extern "C" int BZ2_bzDecompressInit(bz_stream* stream, int verbosity, int small)
{
    using Function = int (*)(bz_stream*, int, int);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "BZ2_bzDecompressInit"));
    ++DecompressionCount::Decompressions();
    return next ? next(stream, verbosity, small) : BZ_CONFIG_ERROR;
}
