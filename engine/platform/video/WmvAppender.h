#pragma once

#include "compat/media/StreamInterfaces.h"

#include <string>

namespace Fm3
{

class WmvAppendEngine;

// Joins up to three Windows Media files, one after the other, into one
// without decoding them: the output takes the streams, header attributes,
// codec list and scripts of the first input and the markers of all. The
// inputs are added in playing order; bytes handed over with AddMemory must
// stay alive until the appender is gone.
class WmvAppender
{
public:
    static constexpr int MaxInputs = 3;
    // The name the log lines give an input held in memory.
    static constexpr const char16_t* MemoryInputName = u"(memory)";

    WmvAppender();
    virtual ~WmvAppender();

    WmvAppender(const WmvAppender&) = delete;
    WmvAppender& operator=(const WmvAppender&) = delete;

    // Counts the file as the next input, even when it cannot be opened (the
    // append then fails); nothing once three inputs are taken.
    void AddFile(const char16_t* fileName);
    void AddMemory(const void* data, std::int32_t size);
    void SetOutputFileName(const char16_t* name) { mOutputFileName = name != nullptr ? name : u""; }
    const std::u16string& GetOutputFileName() const { return mOutputFileName; }
    int GetInputCount() const { return mInputCount; }

    // Writes the joined file; returns when it is complete: true on success.
    bool Append();

protected:
    // The engine of one append (one reference, the caller's).
    virtual WmvAppendEngine* CreateEngine();

private:
    std::u16string mOutputFileName;
    int mInputCount = 0;
    IStream* mpInputs[MaxInputs] = {};
    std::u16string mInputNames[MaxInputs];
};

} // namespace Fm3
