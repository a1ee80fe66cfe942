/*
 * Checks WmvHeaderCopy piece by piece: attributes, codec entries, scripts and markers. FakeHeader
 * serves as source or target; it hands calls on to a MediaHeader and refuses those a test has
 * named, while CapturedLog shows what was logged. The codec test copies into the header of a real
 * writer, and the marker test changes an encoded file by its name and reads it back. In the
 * failure cases the copy ends at the failing step, and what went in before it stays.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/WmvClips.h"
#include "engine/platform/video/WmvHeaderCopy.h"

#include "compat/media/MediaHeader.h"
#include "compat/media/MediaText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace Fm3;

namespace
{

constexpr std::uint64_t Second = 10000000;

// A header held in memory whose named operations fail with E_FAIL.
class FakeHeader final : public IWMHeaderInfo3
{
public:
    // Follows the COM rules: a successful query adds a reference, and a failed one sets the result
    // to null.
    HRESULT QueryInterface(InterfaceId id, void** object) override
    {
        if (id != InterfaceId::HeaderInfo && id != InterfaceId::HeaderInfo3)
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IWMHeaderInfo3*>(this);
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Nothing is deleted at zero, because the tests keep their fakes on the stack.
    std::uint32_t Release() override { return --references; }

    HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                               std::uint8_t* value, std::uint16_t* length) override
    {
        // A refused name gives E_FAIL, which ends a copy. A name the header simply lacks is
        // answered by the MediaHeader and gets skipped.
        if (failingAttribute == name)
            return E_FAIL;
        return header.GetAttributeByName(stream, name, type, value, length);
    }
    HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                         const std::uint8_t* value, std::uint16_t length) override
    {
        return header.SetAttribute(stream, name, type, value, length);
    }
    HRESULT GetMarkerCount(std::uint16_t* count) override
    {
        // Looks itself up in the failing set by name, as AddScript does. Other names put into the
        // set have no effect.
        return Fails("GetMarkerCount") ? E_FAIL : header.GetMarkerCount(count);
    }
    HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time) override
    {
        return header.GetMarker(index, name, nameLength, time);
    }
    HRESULT AddMarker(const char16_t* name, std::uint64_t time) override { return header.AddMarker(name, time); }
    HRESULT GetScriptCount(std::uint16_t* count) override { return header.GetScriptCount(count); }
    HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time) override
    {
        return header.GetScript(index, type, typeLength, command, commandLength, time);
    }
    HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time) override
    {
        return Fails("AddScript") ? E_FAIL : header.AddScript(type, command, time);
    }
    HRESULT GetCodecInfoCount(std::uint32_t* count) override { return header.GetCodecInfoCount(count); }
    HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                         std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                         std::uint16_t* dataLength, std::uint8_t* data) override
    {
        return header.GetCodecInfo(index, nameLength, name, descriptionLength, description, type, dataLength, data);
    }
    HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                         std::uint16_t dataLength, const std::uint8_t* data) override
    {
        return header.AddCodecInfo(name, description, type, dataLength, data);
    }

    // Stores the text with its closing null, the length in bytes, which is the form TextAttribute
    // reads back.
    void SetText(std::uint16_t stream, const char16_t* name, const std::u16string& text)
    {
        header.SetAttribute(stream, name, WMT_ATTR_DATATYPE::STRING, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                            static_cast<std::uint16_t>((text.size() + 1) * 2));
    }
    bool Fails(const char* operation) const { return failing.count(operation) != 0; }

    // Open to the tests, which fill it directly and so do not pass through the failure switches.
    MediaHeader header;
    std::u16string failingAttribute;
    std::set<std::string> failing;
    // Starts at one for the test that owns the fake.
    std::uint32_t references = 1;
};

bool HasVideoLine(const CapturedLog& log, const std::string& message)
{
    for (const std::string& line : log.lines)
    {
        // The whole line has to match: nothing before the first bar, then the category, then the
        // message.
        if (line == "|video|" + message)
            return true;
    }
    return false;
}

TEST(WmvHeaderCopyTest, AttributesAreCopiedWithTheirTypesAndMissingOnesQuietlySkipped)
{
    FakeHeader source, target;
    source.SetText(0, u"Title", u"Race");
    const std::uint32_t track = 7;
    source.header.SetAttribute(0, u"WM/Track", WMT_ATTR_DATATYPE::DWORD, reinterpret_cast<const std::uint8_t*>(&track),
                               sizeof(track));
    source.SetText(2, u"_MyAttribute", u"of stream two");
    source.SetText(0, u"Unlisted", u"stays behind");
    // Stream 1 of the first input maps to 2 of the other, 2 to 1.
    const std::uint16_t map[4] = {1, 2, 2, 1};
    CapturedLog log;
    // The first half of the map lists the source's streams, the second half their partners in the
    // target, and 2 is the length of one half. Stream 2 stands at index 1, so its partner is at
    // index 1 + 2 = 3, which holds 1.
    EXPECT_EQ(WmvHeaderCopy::CopyAttributes(&source, &target, map, 2), S_OK);
    // The source has no "Rating", for one, and that must not leave a line in the log.
    EXPECT_TRUE(log.lines.empty()) << log.All();
    EXPECT_EQ(WmvClips::TextAttribute(&target, u"Title"), u"Race");
    EXPECT_EQ(WmvClips::TextAttribute(&target, u"Rating"), u"<none>");
    EXPECT_EQ(WmvClips::TextAttribute(&target, u"Unlisted"), u"<none>");
    std::uint16_t stream = 0;
    WMT_ATTR_DATATYPE type = WMT_ATTR_DATATYPE::STRING;
    std::uint32_t value = 0;
    // Goes in as the size of the buffer in bytes and comes back as the size of the value.
    std::uint16_t length = sizeof(value);
    ASSERT_EQ(target.GetAttributeByName(&stream, u"WM/Track", &type, reinterpret_cast<std::uint8_t*>(&value), &length),
              S_OK);
    EXPECT_EQ(type, WMT_ATTR_DATATYPE::DWORD);
    EXPECT_EQ(value, 7u);
    // The attribute was set on stream 2 of the source and has to turn up on stream 1 of the
    // target. With a null value the call reports just the length.
    stream = 1;
    length = 0;
    EXPECT_EQ(target.GetAttributeByName(&stream, u"_MyAttribute", &type, nullptr, &length), S_OK);
    // "of stream two" has 13 characters, 14 with the closing null, at two bytes each.
    EXPECT_EQ(length, 2 * 14);
}

TEST(WmvHeaderCopyTest, AFailingAttributeReadIsLoggedAndEndsTheCopy)
{
    FakeHeader source, target;
    source.SetText(0, u"Title", u"Race");
    source.SetText(0, u"Copyright", u"later");
    source.failingAttribute = u"Rating";
    CapturedLog log;
    // The map may be null when the stream count is 0.
    EXPECT_EQ(WmvHeaderCopy::CopyAttributes(&source, &target, nullptr, 0), E_FAIL);
    EXPECT_TRUE(HasVideoLine(log, "GetAttributeByName failed for Attribute name Rating (hr=0x80004005).")) << log.All();
    EXPECT_EQ(WmvClips::TextAttribute(&target, u"Title"), u"Race");
    EXPECT_EQ(WmvClips::TextAttribute(&target, u"Copyright"), u"<none>");
}

TEST(WmvHeaderCopyTest, TheCodecEntriesAreCopiedIntoTheWritersHeader)
{
    FakeHeader source;
    const std::uint8_t tag[2] = {0x61, 0x01};
    source.header.AddCodecInfo(u"Windows Media Audio", u"64 kbit/s", WMT_CODEC_INFO_TYPE::Audio, sizeof(tag), tag);
    // An empty description and null data make sure that lengths of zero pass through the copy.
    source.header.AddCodecInfo(u"Windows Media Video V7", u"", WMT_CODEC_INFO_TYPE::Video, 0, nullptr);
    IWMWriter* writer = nullptr;
    ASSERT_EQ(WMCreateWriter(nullptr, &writer), S_OK);
    IWMHeaderInfo3* target = nullptr;
    ASSERT_EQ(writer->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&target)), S_OK);
    EXPECT_EQ(WmvHeaderCopy::CopyCodecInfo(&source, target), S_OK);
    std::uint32_t count = 0;
    ASSERT_EQ(target->GetCodecInfoCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        char16_t name[64], description[64];
        std::uint8_t data[8] = {};
        // Set afresh in each round, because the call takes them as capacities and returns the
        // actual lengths in them.
        std::uint16_t nameLength = 64, descriptionLength = 64, dataLength = 8;
        WMT_CODEC_INFO_TYPE type = WMT_CODEC_INFO_TYPE::Unknown;
        ASSERT_EQ(target->GetCodecInfo(i, &nameLength, name, &descriptionLength, description, &type, &dataLength, data),
                  S_OK);
        EXPECT_EQ(std::u16string(name), i == 0 ? u"Windows Media Audio" : u"Windows Media Video V7");
        EXPECT_EQ(std::u16string(description), i == 0 ? u"64 kbit/s" : u"");
        EXPECT_EQ(type, i == 0 ? WMT_CODEC_INFO_TYPE::Audio : WMT_CODEC_INFO_TYPE::Video);
        EXPECT_EQ(dataLength, i == 0 ? 2 : 0);
        if (i == 0)
        {
            EXPECT_EQ(std::memcmp(data, tag, 2), 0);
        }
    }
    target->Release();
    writer->Release();
}

TEST(WmvHeaderCopyTest, ScriptsAreMovedByTheOffsetAndAFailedAddIsLogged)
{
    FakeHeader source, target;
    source.header.AddScript(u"URL", u"http://example.invalid/", 25000000);
    source.header.AddScript(u"TEXT", u"hello", 0);
    // The target comes first here and the source second, the reverse of CopyAttributes and
    // CopyCodecInfo. The offset of 10 s moves 2.5 s to 12.5 s and 0 to 10 s, and the scripts keep
    // their order though their times fall.
    EXPECT_EQ(WmvHeaderCopy::CopyScripts(&target, &source, 100000000), S_OK);
    const std::vector<WmvClips::Script> scripts = WmvClips::Scripts(&target);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].time, 125000000u);
    EXPECT_EQ(scripts[0].command, u"http://example.invalid/");
    EXPECT_EQ(scripts[1].time, 100000000u);

    FakeHeader refusing;
    refusing.failing.insert("AddScript");
    CapturedLog log;
    // The very first script is refused, so the message names number 0 and the error of the add is
    // returned.
    EXPECT_EQ(WmvHeaderCopy::CopyScripts(&refusing, &source, 0), E_FAIL);
    EXPECT_TRUE(HasVideoLine(log, "AddScript failed for Script no 0 (hr=0x80004005).")) << log.All();
}

TEST(WmvHeaderCopyTest, MarkersOfEveryInputAreMovedByTheClocksBeforeThem)
{
    const std::string directory = MakeTempDirectory("markers");
    const std::string path = directory + "/joined.wmv";
    // CopyMarkers works on a finished file, so one has to exist first. The default clip has no
    // markers, so those found later come from the copy.
    ASSERT_FALSE(WmvClips::Make(WmvClips::Clip{}, path).empty());
    const std::u16string name = MediaTextFromUtf8(path.c_str());
    FakeHeader first, none, third;
    first.header.AddMarker(u"a", 5000000);
    third.header.AddMarker(u"b", 0);
    third.header.AddMarker(u"c", 2 * Second);
    IWMHeaderInfo* headers[3] = {&first, &none, &third};
    const std::uint64_t clocks[3] = {6 * Second, 10 * Second, 3 * Second};
    // A header's markers move by the sum of the clocks before it: 0 for the first, 6 s for the
    // second, 6 + 10 = 16 s for the third. The second has no markers, but its clock still counts.
    // Marker "c" at 2 s lands at 18 s, and the last clock moves nothing.
    EXPECT_EQ(WmvHeaderCopy::CopyMarkers(name.c_str(), headers, clocks, 3), S_OK);

    IWMHeaderInfo3* written = WmvClips::ReadHeader(path);
    ASSERT_NE(written, nullptr);
    const std::vector<WmvClips::Marker> markers = WmvClips::Markers(written);
    written->Release();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].name, u"a");
    EXPECT_EQ(markers[0].time, 5000000u);
    EXPECT_EQ(markers[1].time, 16 * Second);
    EXPECT_EQ(markers[2].name, u"c");
    EXPECT_EQ(markers[2].time, 18 * Second);

    // A header that cannot count its markers ends the copy; the editor is
    // closed all the same and what was added before stays.
    FakeHeader broken;
    broken.failing.insert("GetMarkerCount");
    IWMHeaderInfo* failing[2] = {&first, &broken};
    CapturedLog log;
    // The first header is handled before the broken one, so its marker "a" is added to the file a
    // second time.
    EXPECT_EQ(WmvHeaderCopy::CopyMarkers(name.c_str(), failing, clocks, 2), E_FAIL);
    EXPECT_TRUE(HasVideoLine(log, "GetMarkerCount failed (hr=0x80004005).")) << log.All();
    written = WmvClips::ReadHeader(path);
    ASSERT_NE(written, nullptr);
    // Three markers from the first copy plus the repeated "a". The file is opened anew, so this is
    // what was really saved.
    EXPECT_EQ(WmvClips::Markers(written).size(), 4u);
    written->Release();

    const std::string missing = directory + "/missing.wmv";
    EXPECT_NE(WmvHeaderCopy::CopyMarkers(MediaTextFromUtf8(missing.c_str()).c_str(), headers, clocks, 3), S_OK);
    // The code in the message is the Windows error for a file that was not found.
    EXPECT_TRUE(HasVideoLine(log, "Could not open outfile " + missing + " (hr=0x80070002).")) << log.All();
}

} // namespace
