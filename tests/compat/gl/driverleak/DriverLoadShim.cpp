// Preloaded into a test's child: whenever the process opens a DRI driver, the
// leaky stand-in is opened with it (the path in FM_LEAKY_DRIVER), and it is
// unloaded when the driver is closed or at the latest when the display is,
// as drivers are on machines that unload them with their display (whether
// this machine's driver does is not for the test to depend on).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace
{

using OpenFunction = void* (*)(const char*, int);
using CloseFunction = int (*)(void*);
using CloseDisplayFunction = int (*)(void*);

void* driver = nullptr;
void* leaky = nullptr;

OpenFunction RealOpen()
{
    static OpenFunction open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    return open;
}

CloseFunction RealClose()
{
    static CloseFunction close = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "dlclose"));
    return close;
}

void UnloadLeaky()
{
    if (leaky)
        RealClose()(leaky);
    leaky = nullptr;
}

} // namespace

// How often the stand-in was opened; the test's child reports it.
extern "C"
{
__attribute__((visibility("default"))) int fm_leaky_driver_loads = 0;
}

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode)
{
    void* handle = RealOpen()(file, mode);
    const char* leakyPath = std::getenv("FM_LEAKY_DRIVER");
    if (handle && file && std::strstr(file, "_dri.so") && !driver && leakyPath)
    {
        driver = handle;
        leaky = RealOpen()(leakyPath, RTLD_NOW | RTLD_LOCAL);
        if (leaky)
            ++fm_leaky_driver_loads;
    }
    return handle;
}

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle)
{
    if (driver && handle == driver)
    {
        driver = nullptr;
        UnloadLeaky();
    }
    return RealClose()(handle);
}

extern "C" __attribute__((visibility("default"))) int XCloseDisplay(void* display)
{
    static CloseDisplayFunction close = reinterpret_cast<CloseDisplayFunction>(dlsym(RTLD_NEXT, "XCloseDisplay"));
    const int result = close(display);
    UnloadLeaky();
    return result;
}
