/*
 * Captures log output by installing its own LogWriter and storing each written line in a public
 * list that tests can search or print. The writer keeps a reference to that list, so the
 * destructor uninstalls it before the list goes away.
 */
#pragma once

// Test support: collects the log lines written while it lives, as narrow
// text without the time stamp and the line end ("|category|message").

#include "engine/foundation/log/LogWriter.h"

#include <string>
#include <vector>

class CapturedLog
{
public:
    CapturedLog() { Fm3::LogWriter::Install(new Writer(lines)); }
    ~CapturedLog() { Fm3::LogWriter::Install(nullptr); }

    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    bool Has(const std::string& message) const
    {
        for (const std::string& line : lines)
        {
            // Only a line with an empty category matches: Has("hello") finds "||hello" but not
            // "|net|hello".
            if (line == "||" + message)
                return true;
        }
        return false;
    }

    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

private:
    class Writer : public Fm3::LogWriter
    {
    public:
        explicit Writer(std::vector<std::string>& target) : out(target) {}
        void Write(const char16_t* line) override
        {
            std::string text;
            for (; *line; ++line)
                text += *line < 0x80 ? static_cast<char>(*line) : '?';
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // "12:00|net|hello" is stored as "|net|hello"; a line without a bar is kept whole.
            const std::string::size_type bar = text.find('|');
            out.push_back(bar == std::string::npos ? text : text.substr(bar));
        }

    private:
        std::vector<std::string>& out;
    };
};
