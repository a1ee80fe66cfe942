#pragma once

#include <string>

namespace Fm3
{

// What a run's race-data text proves of the result a client claims for it:
// the servers take a result only when the text decodes to a run record
// whose final time is the time claimed and whose player is the account that
// sends it. The record's input is not simulated here: whether the run was
// skied as recorded is the validation's to find.
class RunProof
{
public:
    enum class Fault
    {
        // The text proves the result.
        Proven,
        // The text is no run record (empty, not the text form, or not one
        // that decodes).
        NoRun,
        // The record's final time is not the time claimed.
        OtherTime,
        // The record's player is not the account that sends it.
        OtherPlayer,
    };

    // The first fault of the race-data text for the time in ms and the
    // account's nickname (UTF-8), Proven when it has none.
    static Fault Check(const std::string& data, int claimedTime, const std::string& nickname);
};

} // namespace Fm3
