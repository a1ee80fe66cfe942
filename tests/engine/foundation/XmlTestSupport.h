#pragma once

#include "engine/foundation/LineCapture.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace XmlTestSupport
{

// Captures the log lines of each test and builds documents from text.
class XmlTest : public ::testing::Test
{
protected:
    std::vector<std::string> Lines() { return capture.Lines(); }
    void ClearLog() { capture.Clear(); }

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
    LineCapture capture;
};

} // namespace XmlTestSupport
