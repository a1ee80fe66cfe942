#pragma once

#include "engine/foundation/LogWriter.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace XmlTestSupport
{

// Collects the messages of the log lines written while it is installed
// (the time stamp and category columns stripped).
class CapturedLog : public Fm3::LogWriter
{
public:
    explicit CapturedLog(bool& deleted) : deleted(deleted) { deleted = false; }
    ~CapturedLog() override { deleted = true; }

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
        lines.push_back(text);
    }

    std::vector<std::string> lines;

private:
    bool& deleted;
};

// Installs a CapturedLog for the duration of each test.
class XmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log = new CapturedLog(logDeleted);
        Fm3::LogWriter::Install(log);
    }

    void TearDown() override
    {
        Fm3::LogWriter::Install(nullptr);
        if (!logDeleted)
            delete log;
    }

    const std::vector<std::string>& Lines() const { return log->lines; }
    void ClearLog() { log->lines.clear(); }

    // Parses text into a document named fileName; fails the test on a
    // parse error.
    static std::unique_ptr<TiXmlDocument> Parse(const char* text, const char* fileName = "test.xml")
    {
        auto document = std::make_unique<TiXmlDocument>(fileName);
        document->Parse(text, nullptr, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(document->Error()) << document->ErrorDesc();
        return document;
    }

    // The document as it would be saved.
    static std::string Print(const TiXmlNode& node)
    {
        TiXmlPrinter printer;
        node.Accept(&printer);
        return printer.Str();
    }

private:
    CapturedLog* log = nullptr;
    bool logDeleted = false;
};

} // namespace XmlTestSupport
