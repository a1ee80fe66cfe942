#pragma once

// Under LeakSanitizer, the blocks a graphics or window driver allocates on
// this thread while a pause lives are not leak-checked. Drivers keep blocks
// for the life of the process and are often unloaded again (a DRI driver
// closed with its display), after which their blocks belong to no module and
// no suppression by module name can match them. Pauses are kept narrow, around
// the calls into the driver only, so that leaks of our own stay reported.
// Outside sanitizer builds a pause does nothing.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define FM_LEAK_CHECKING 1
#endif
#endif
#if !defined(FM_LEAK_CHECKING) && defined(__SANITIZE_ADDRESS__)
#define FM_LEAK_CHECKING 1
#endif

#if defined(FM_LEAK_CHECKING)
#include <sanitizer/lsan_interface.h>
#endif

namespace Fm3
{

class LeakCheckPause
{
public:
#if defined(FM_LEAK_CHECKING)
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#else
    // Written out, so that a pause is not taken for an unused variable.
    LeakCheckPause() {}
    ~LeakCheckPause() {}
#endif
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

} // namespace Fm3
