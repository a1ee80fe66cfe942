#pragma once

namespace Fm3
{

// A seam for the tests of a start short of memory or of threads: armed for
// one step of the start-up ("video device", "task manager", "sound",
// "network"), the next allocation or thread start that step makes fails as
// it would when the process has no room left. Unarmed, it costs a look at
// one flag and changes nothing.
class StartupFaults
{
public:
    enum Kind
    {
        Allocation,
        ThreadStart
    };

    // The next fault of the kind in the step; a later Arm replaces it.
    static void Arm(const char* step, Kind kind);
    static void Disarm();

    // At an allocation of the step: throws std::bad_alloc when armed for it
    // (once).
    static void Allocate(const char* step);
    // At a thread start of the step: true when it is to fail (once).
    static bool FailThreadStart(const char* step);
};

} // namespace Fm3
