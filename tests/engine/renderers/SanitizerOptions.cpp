// The leak checker's walk over the dynamic thread-local blocks of the
// driver's threads (the rasteriser is loaded at run time) can read a block
// that a finishing thread is tearing down and stop the whole check with a
// fault. Its blocks are not followed: what they point to belongs to the
// driver.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
