#pragma once

// Test support: collects the messages of the log lines written while it is
// installed (time stamp and category columns stripped). Safe to write from
// several threads.

#include "engine/foundation/log/LogWriter.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LineCapture
{
    struct Shared
    {
        std::mutex mutex;
        std::vector<std::string> lines;
        bool writerDeleted = false;
    };

    // The installed writer; whether Install frees the writer it replaces or
    // leaves that to the caller, the capture frees it exactly once.
    class Writer : public Fm3::LogWriter
    {
    public:
        explicit Writer(std::shared_ptr<Shared> target) : target(std::move(target)) {}
        ~Writer() override { target->writerDeleted = true; }

        void Write(const char16_t* line) override
        {
            std::string text;
            for (const char16_t* p = line; *p; ++p)
                text += *p < 0x80 ? static_cast<char>(*p) : '?';
            const std::size_t first = text.find('|');
            const std::size_t second = first == std::string::npos ? first : text.find('|', first + 1);
            if (second != std::string::npos)
                text.erase(0, second + 1);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            std::lock_guard<std::mutex> guard(target->mutex);
            target->lines.push_back(text);
        }

    private:
        std::shared_ptr<Shared> target;
    };

public:
    LineCapture() : state(std::make_shared<Shared>()), writer(new Writer(state))
    {
        Fm3::LogWriter::Install(writer);
    }
    ~LineCapture()
    {
        Fm3::LogWriter::Install(nullptr);
        if (!state->writerDeleted)
            delete writer;
    }

    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        return state->lines;
    }

    bool Contains(const std::string& message)
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        return std::find(state->lines.begin(), state->lines.end(), message) != state->lines.end();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->lines.clear();
    }

private:
    std::shared_ptr<Shared> state;
    Writer* writer;
};
