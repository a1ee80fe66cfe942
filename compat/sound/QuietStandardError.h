#pragma once

namespace Fm3
{

// Points the process's standard error at /dev/null while it lives, and back
// at what it was afterwards: the audio libraries that a probe of the audio
// output loads write their failed attempts there (a machine without a
// sound card, no sound server), which a player must not see. Only for short
// stretches of the main thread's start; a line another thread writes to
// standard error meanwhile is lost.
class QuietStandardError
{
public:
    QuietStandardError();
    ~QuietStandardError();

    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};

} // namespace Fm3
