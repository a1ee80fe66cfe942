/*
 * Makes short clips with the project's encoder and reads headers back for the tests to compare.
 * Make runs a ClipEncoder, which steps into the encoder's set-up at two points: at the video
 * stream's config it may switch on variable bit rate, and at the audio input it adds attributes,
 * markers and scripts. ReadHeader opens a file through the synchronous reader. TextAttribute,
 * Markers and Scripts then ask the header for lengths first and for the content second.
 */
#include "engine/platform/video/WmvClips.h"

#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/FileStream.h"
#include "engine/platform/video/MediaTestSupport.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"

#include "compat/media/MediaText.h"
#include "tools/demodata/media/VideoFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Fm3;

namespace WmvClips
{

namespace
{

// The encoder with the clip's header and VBR flag put on its writer.
class ClipEncoder : public WmfMixedEncoder
{
public:
    // Keeps a reference and no copy, so the clip has to outlive the encoder, as it does in Make.
    explicit ClipEncoder(const Clip& wanted) : clip(wanted) {}

    IWMStreamConfig* CreateVideoStreamConfig() override
    {
        IWMStreamConfig* config = WmfMixedEncoder::CreateVideoStreamConfig();
        IWMPropertyVault* vault = nullptr;
        if (config != nullptr && clip.variableBitRate &&
            Succeeded(config->QueryInterface(InterfaceId::PropertyVault, reinterpret_cast<void**>(&vault))))
        {
            // The property is a BOOL of four bytes, so the value 1 is spelled out with its low
            // byte first.
            const std::uint8_t on[4] = {1, 0, 0, 0};
            vault->SetProperty(u"_VBRENABLED", WMT_ATTR_DATATYPE::BOOL, on, sizeof(on));
            vault->Release();
        }
        return config;
    }
    // The writer needs its header entries before writing begins, so they are added during set-up.
    // They go in even when the base step returned false, and that result is what the caller gets.
    bool ConfigureAudioInput() override
    {
        const bool configured = WmfMixedEncoder::ConfigureAudioInput();
        IWMHeaderInfo* header = nullptr;
        if (Failed(mpWriter->QueryInterface(InterfaceId::HeaderInfo, reinterpret_cast<void**>(&header))))
            return false;
        // Stream 0 stands for the whole file. The length counts bytes with the closing null:
        // "Intro" gives (5 + 1) * 2 = 12.
        for (const auto& [name, text] : clip.attributes)
            header->SetAttribute(0, name.c_str(), WMT_ATTR_DATATYPE::STRING,
                                 reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                 static_cast<std::uint16_t>((text.size() + 1) * 2));
        for (const Marker& marker : clip.markers)
            header->AddMarker(marker.name.c_str(), marker.time);
        for (const Script& script : clip.scripts)
            header->AddScript(script.type.c_str(), script.command.c_str(), script.time);
        header->Release();
        return configured;
    }

private:
    const Clip& clip;
};

} // namespace

std::vector<std::uint8_t> Make(const Clip& clip, const std::string& path)
{
    static const std::vector<std::uint8_t> music = DemoData::VideoFiles::MakeMusic(1.0);
    ClipEncoder encoder(clip);
    testing::internal::CaptureStdout();
    const bool written = DemoData::VideoFiles::Encode(encoder, path, 96, 64, clip.bitRate, clip.frames, music);
    // Ends the capture before the result is looked at, so a failed encode does not leave it open.
    testing::internal::GetCapturedStdout();
    if (!written)
        return {};
    const std::string text = ReadFileText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

IWMHeaderInfo3* ReadHeader(const std::string& path, IWMProfile** profile)
{
    const std::u16string name = MediaTextFromUtf8(path.c_str());
    IStream* stream = nullptr;
    if (Failed(CreateFileStream(name.c_str(), &stream)) || stream == nullptr)
        return nullptr;
    IWMSyncReader* reader = nullptr;
    WMCreateSyncReader(nullptr, 0, &reader);
    IWMHeaderInfo3* header = nullptr;
    // If the open fails, the header stays null and *profile is not written, so the caller has to
    // set it to null beforehand.
    if (Succeeded(reader->OpenStream(stream)))
    {
        reader->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&header));
        if (profile != nullptr)
            reader->QueryInterface(InterfaceId::Profile, reinterpret_cast<void**>(profile));
    }
    // The header and the profile hold references of their own and stay usable after this.
    reader->Release();
    stream->Release();
    return header;
}

std::u16string TextAttribute(IWMHeaderInfo* header, const char16_t* name)
{
    std::uint16_t stream = 0;
    WMT_ATTR_DATATYPE type = WMT_ATTR_DATATYPE::DWORD;
    std::uint16_t length = 0;
    if (Failed(header->GetAttributeByName(&stream, name, &type, nullptr, &length)))
        return u"<none>";
    // The length is in bytes here: "Race" comes as 10, makes five units and loses its closing null
    // below.
    std::u16string text(length / 2, u'\0');
    header->GetAttributeByName(&stream, name, &type, reinterpret_cast<std::uint8_t*>(text.data()), &length);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

std::vector<Marker> Markers(IWMHeaderInfo* header)
{
    std::vector<Marker> markers;
    std::uint16_t count = 0;
    header->GetMarkerCount(&count);
    for (std::uint16_t i = 0; i < count; ++i)
    {
        std::uint16_t length = 0;
        std::uint64_t time = 0;
        header->GetMarker(i, nullptr, &length, &time);
        std::u16string name(length, u'\0');
        header->GetMarker(i, name.data(), &length, &time);
        // Marker lengths count characters, closing null included: "one" comes as 4 and is cut to
        // 3. Zero is handled apart because 0 - 1u would wrap to a huge size.
        name.resize(length > 0 ? length - 1u : 0u);
        markers.push_back({name, time});
    }
    return markers;
}

std::vector<Script> Scripts(IWMHeaderInfo* header)
{
    std::vector<Script> scripts;
    std::uint16_t count = 0;
    header->GetScriptCount(&count);
    for (std::uint16_t i = 0; i < count; ++i)
    {
        std::uint16_t typeLength = 0, commandLength = 0;
        std::uint64_t time = 0;
        // Asks for both lengths at once, since the second call fills both buffers.
        header->GetScript(i, nullptr, &typeLength, nullptr, &commandLength, &time);
        std::u16string type(typeLength, u'\0'), command(commandLength, u'\0');
        header->GetScript(i, type.data(), &typeLength, command.data(), &commandLength, &time);
        type.resize(typeLength > 0 ? typeLength - 1u : 0u);
        command.resize(commandLength > 0 ? commandLength - 1u : 0u);
        scripts.push_back({type, command, time});
    }
    return scripts;
}

} // namespace WmvClips
