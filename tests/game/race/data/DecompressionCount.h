#pragma once

// Counts the calls of bzip2's buffer decompression in a test program: they
// tell which texts get as far as decompression. The count stands in front
// of the library's function, so one source file of a program includes this.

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

extern "C" int BZ2_bzBuffToBuffDecompress(char* dest, unsigned int* destLen, char* source, unsigned int sourceLen,
                                          int small, int verbosity)
{
    using Function = int (*)(char*, unsigned int*, char*, unsigned int, int, int);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "BZ2_bzBuffToBuffDecompress"));
    ++DecompressionCount::Decompressions();
    return next ? next(dest, destLen, source, sourceLen, small, verbosity) : BZ_CONFIG_ERROR;
}
