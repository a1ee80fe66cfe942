#pragma once

namespace Fm3
{

// What kind of failure ended an update, for the text the player is shown:
// the technical line stays in the log.
enum class UpdateFailure
{
    None,
    DamagedData,  // the host sent what does not hold: a refused version file, a bad packet
    NoDiskSpace,  // the disk was full (the worker's GetFailureFolder says where)
    NoConnection, // the host could not be reached, or gave up answering
    Other,        // any other (a file that could not be written, a host's refusal)
};

} // namespace Fm3
