/*
 * Holds the attributes, codec list, markers, scripts and stream facts of a file's header and
 * carries them to and from an FFmpeg AVFormatContext. The getters and setters work on the vectors
 * in memory; ToFile and FromFile move data between these and the file. Text attributes travel as
 * metadata, markers as chapters, and scripts and stream facts as packed text under two metadata
 * keys of their own. Codec entries are not written, and FromFile leaves that list empty. FromFile
 * replaces what was held, while ToFile adds to the context and has to run before the container's
 * header is written.
 */
#include "compat/media/MediaHeader.h"

#include "compat/media/MediaText.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace Fm3
{

namespace
{

// Attribute names and the container's metadata keys for the same thing.
const struct
{
    const char16_t* attribute;
    const char* key;
} metadataNames[] = {
    {u"Title", "title"},
    {u"Author", "artist"}, // the container's name for it
    {u"Copyright", "copyright"},
    {u"Description", "comment"},
    {u"Rating", "rating"},
};

// Our entries among the file's metadata.
constexpr const char* scriptsKey = "Fm3/Scripts";
constexpr const char* streamsKey = "Fm3/Streams";
// The unit of marker times. Chapters are written with it as their time base, so marker times need
// no conversion on the way out; FromFile rescales to it on the way in.
constexpr AVRational hundredNanoseconds = {1, 10000000};

// UTF-16 text as hex digits, four per unit, so that any text survives.
std::string HexOf(const std::u16string& text)
{
    std::string hex;
    // A unit is at most ffff, so four digits and the terminating zero take five of these bytes.
    char digits[8];
    for (const char16_t unit : text)
    {
        std::snprintf(digits, sizeof(digits), "%04x", static_cast<unsigned>(unit));
        hex += digits;
    }
    return hex;
}

// Reverses HexOf: "00410062" gives "Ab". Text whose length is no multiple of four is refused
// before anything is changed; on a later failure the output holds the units read so far, so
// callers must drop it.
bool TextOfHex(const std::string& hex, std::u16string& text)
{
    if (hex.size() % 4 != 0)
        return false;
    text.clear();
    for (std::size_t i = 0; i < hex.size(); i += 4)
    {
        char digits[5] = {hex[i], hex[i + 1], hex[i + 2], hex[i + 3], '\0'};
        char* end = nullptr;
        const unsigned long unit = std::strtoul(digits, &end, 16);
        // strtoul stops at the first character it can't use, so a group such as "00g1" ends early
        // and is refused.
        if (end != digits + 4)
            return false;
        text += static_cast<char16_t>(unit);
    }
    return true;
}

// Splits text at a separator.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Succeeds only when the conversion reaches the end of the text, so "12x" fails. The value may
// have been changed even then.
bool NumberOf(const std::string& text, std::uint64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

// Turns an attribute's bytes into text without the terminating zeros. An odd last byte is dropped:
// 5 bytes give 2 units. The bytes are copied because a byte vector's data can't simply be read as
// char16_t objects.
std::u16string TextOfValue(const std::vector<std::uint8_t>& value)
{
    std::u16string text(value.size() / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), value.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

} // namespace

// Finds the entry with this stream number and exact name. With a null value it reports only type
// and size, so a caller can ask, allocate and call again. With a buffer, *length gives its size on
// entry and the size of the value on return.
HRESULT MediaHeader::GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                        std::uint8_t* value, std::uint16_t* length) const
{
    if (stream == nullptr || name == nullptr || type == nullptr || length == nullptr)
        return E_INVALIDARG;
    for (const Attribute& attribute : attributes)
    {
        if (attribute.stream != *stream || attribute.name != name)
            continue;
        *type = attribute.type;
        const auto size = static_cast<std::uint16_t>(attribute.value.size());
        if (value != nullptr)
        {
            if (*length < size)
                return E_INVALIDARG;
            if (size > 0)
                std::memcpy(value, attribute.value.data(), size);
        }
        *length = size;
        return S_OK;
    }
    *length = 0;
    return ASF_E_NOTFOUND;
}

HRESULT MediaHeader::SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                                  const std::uint8_t* value, std::uint16_t length)
{
    if (name == nullptr || *name == u'\0' || (length > 0 && value == nullptr))
        return E_INVALIDARG;
    // Copied before the search, so the caller's pointer may even lead into the value that is about
    // to be replaced.
    std::vector<std::uint8_t> bytes(value, value + length);
    for (Attribute& attribute : attributes)
    {
        // A second call with the same stream and name replaces type and value in place, so the
        // pair stays unique. FromFile relies on this for "Duration".
        if (attribute.stream == stream && attribute.name == name)
        {
            attribute.type = type;
            attribute.value = std::move(bytes);
            return S_OK;
        }
    }
    attributes.push_back({stream, name, type, std::move(bytes)});
    return S_OK;
}

HRESULT MediaHeader::GetCodecInfoCount(std::uint32_t* count) const
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(codecs.size());
    return S_OK;
}

// Name, description and data are handled in that order, and the first failure ends the call.
// Lengths set by then stay changed, while *type is written only on success.
HRESULT MediaHeader::GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                  std::uint16_t* descriptionLength, char16_t* description,
                                  WMT_CODEC_INFO_TYPE* type, std::uint16_t* dataLength, std::uint8_t* data) const
{
    if (index >= codecs.size() || nameLength == nullptr || descriptionLength == nullptr || type == nullptr ||
        dataLength == nullptr)
        return E_INVALIDARG;
    const CodecEntry& entry = codecs[index];
    HRESULT hr = CopyMediaText(entry.name, name, nameLength);
    if (Succeeded(hr))
        hr = CopyMediaText(entry.description, description, descriptionLength);
    if (Failed(hr))
        return hr;
    const auto size = static_cast<std::uint16_t>(entry.data.size());
    if (data != nullptr)
    {
        if (*dataLength < size)
            return E_INVALIDARG;
        if (size > 0)
            std::memcpy(data, entry.data.data(), size);
    }
    *dataLength = size;
    *type = entry.type;
    return S_OK;
}

HRESULT MediaHeader::AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                                  std::uint16_t dataLength, const std::uint8_t* data)
{
    if (name == nullptr || description == nullptr || (dataLength > 0 && data == nullptr))
        return E_INVALIDARG;
    codecs.push_back({name, description, type, std::vector<std::uint8_t>(data, data + dataLength)});
    return S_OK;
}

HRESULT MediaHeader::GetMarkerCount(std::uint16_t* count) const
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint16_t>(markers.size());
    return S_OK;
}

HRESULT MediaHeader::GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength,
                               std::uint64_t* time) const
{
    if (index >= markers.size() || time == nullptr)
        return E_INVALIDARG;
    const HRESULT hr = CopyMediaText(markers[index].name, name, nameLength);
    if (Succeeded(hr))
        *time = markers[index].time;
    return hr;
}

HRESULT MediaHeader::AddMarker(const char16_t* name, std::uint64_t time)
{
    // Refuses a marker once 65535 are held, since GetMarkerCount reports the number in 16 bits.
    if (name == nullptr || markers.size() >= std::numeric_limits<std::uint16_t>::max())
        return E_INVALIDARG;
    markers.push_back({name, time});
    return S_OK;
}

HRESULT MediaHeader::GetScriptCount(std::uint16_t* count) const
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint16_t>(scripts.size());
    return S_OK;
}

HRESULT MediaHeader::GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                               std::uint16_t* commandLength, std::uint64_t* time) const
{
    if (index >= scripts.size() || time == nullptr)
        return E_INVALIDARG;
    HRESULT hr = CopyMediaText(scripts[index].type, type, typeLength);
    if (Succeeded(hr))
        hr = CopyMediaText(scripts[index].command, command, commandLength);
    // The time is written only when both texts succeeded; after a failure on the command, the type
    // may already have been copied.
    if (Succeeded(hr))
        *time = scripts[index].time;
    return hr;
}

HRESULT MediaHeader::AddScript(const char16_t* type, const char16_t* command, std::uint64_t time)
{
    if (type == nullptr || command == nullptr || scripts.size() >= std::numeric_limits<std::uint16_t>::max())
        return E_INVALIDARG;
    scripts.push_back({type, command, time});
    return S_OK;
}

// The pointer leads into the vector, so it holds only until SetStreamFacts, FromFile or Clear
// changes the list.
const MediaHeader::StreamFacts* MediaHeader::FactsOf(std::uint16_t number) const
{
    for (const StreamFacts& facts : streams)
    {
        if (facts.number == number)
            return &facts;
    }
    return nullptr;
}

void MediaHeader::ToFile(AVFormatContext* file) const
{
    ToMetadata(&file->metadata);
    if (!scripts.empty())
    {
        std::string text;
        for (const Script& script : scripts)
        {
            if (!text.empty())
                text += ';';
            // A script at 10000000 with type "URL" and command "a" becomes
            // "10000000:00550052004c:0061". Hex digits keep any ':' or ';' in the texts from being
            // taken for separators.
            text += std::to_string(script.time) + ':' + HexOf(script.type) + ':' + HexOf(script.command);
        }
        av_dict_set(&file->metadata, scriptsKey, text.c_str(), 0);
    }
    if (!streams.empty())
    {
        std::string text;
        for (const StreamFacts& facts : streams)
        {
            if (!text.empty())
                text += ';';
            // Stream 1 with 64000 bit/s, a 3000 ms window and a constant rate becomes
            // "1:64000:3000:0". FromFile expects these four fields in this order.
            text += std::to_string(facts.number) + ':' + std::to_string(facts.bitrate) + ':' +
                    std::to_string(facts.bufferWindow) + ':' + std::to_string(facts.variableBitrate);
        }
        av_dict_set(&file->metadata, streamsKey, text.c_str(), 0);
    }
    // Each marker a chapter that lasts until the next one.
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        // Chapters and their array must come from FFmpeg's allocator, because the format context
        // frees them with its own functions.
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr)
            return;
        // A failed av_realloc_array leaves the old array as it was, so only the new chapter has to
        // be freed and the chapters already added stay valid.
        void* grown = av_realloc_array(file->chapters, file->nb_chapters + 1, sizeof(AVChapter*));
        if (grown == nullptr)
        {
            av_free(chapter);
            return;
        }
        file->chapters = static_cast<AVChapter**>(grown);
        file->chapters[file->nb_chapters++] = chapter;
        chapter->id = static_cast<std::int64_t>(i);
        chapter->time_base = hundredNanoseconds;
        chapter->start = static_cast<std::int64_t>(markers[i].time);
        // Markers needn't be in time order. With times 0, 50 and 30, the first chapter runs from 0
        // to 50; the second and the last get their own start as their end, so no chapter ends
        // before it starts.
        chapter->end = i + 1 < markers.size() && markers[i + 1].time > markers[i].time
                           ? static_cast<std::int64_t>(markers[i + 1].time)
                           : chapter->start;
        av_dict_set(&chapter->metadata, "title", MediaTextToUtf8(markers[i].name.c_str()).c_str(), 0);
    }
}

void MediaHeader::FromFile(const AVFormatContext* file)
{
    Clear();
    // Comes before the duration is set, so that the measured value replaces a metadata entry named
    // "Duration".
    FromMetadata(file->metadata);
    if (file->duration > 0)
    {
        // FFmpeg counts the duration in microseconds: 2500000 (2.5 s) becomes 25000000.
        const auto duration = static_cast<std::uint64_t>(av_rescale_q(file->duration, AV_TIME_BASE_Q, hundredNanoseconds));
        std::uint8_t bytes[8];
        std::memcpy(bytes, &duration, sizeof(bytes));
        SetAttribute(0, u"Duration", WMT_ATTR_DATATYPE::QWORD, bytes, sizeof(bytes));
    }
    for (unsigned i = 0; i < file->nb_chapters; ++i)
    {
        const AVChapter* chapter = file->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        // Each chapter has its own time base: a start of 1500 at 1/1000 s becomes 15000000.
        // Negative starts are set to 0 below, as marker times are unsigned.
        const std::int64_t start = av_rescale_q(chapter->start, chapter->time_base, hundredNanoseconds);
        markers.push_back({MediaTextFromUtf8(title != nullptr ? title->value : ""),
                           static_cast<std::uint64_t>(start > 0 ? start : 0)});
    }
    if (const AVDictionaryEntry* entry = av_dict_get(file->metadata, scriptsKey, nullptr, 0))
    {
        for (const std::string& part : Split(entry->value, ';'))
        {
            const std::vector<std::string> fields = Split(part, ':');
            Script script;
            // The field count is checked first, which keeps the indexing in range. A part that
            // fails is skipped and the others are still read.
            if (fields.size() == 3 && NumberOf(fields[0], script.time) && TextOfHex(fields[1], script.type) &&
                TextOfHex(fields[2], script.command))
                scripts.push_back(std::move(script));
        }
    }
    if (const AVDictionaryEntry* entry = av_dict_get(file->metadata, streamsKey, nullptr, 0))
    {
        for (const std::string& part : Split(entry->value, ';'))
        {
            const std::vector<std::string> fields = Split(part, ':');
            std::uint64_t values[4] = {};
            bool good = fields.size() == 4;
            // The limit is checked here because the values are narrowed to 32 bits below; a larger
            // one drops the whole entry.
            for (std::size_t f = 0; good && f < 4; ++f)
                good = NumberOf(fields[f], values[f]) && values[f] <= 0xFFFFFFFFu;
            // Only stream numbers 1 to 127 are taken, which also makes the cast to 16 bits
            // lossless.
            if (good && values[0] > 0 && values[0] < 128)
                streams.push_back({static_cast<std::uint16_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                                   static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])});
        }
    }
}

void MediaHeader::ToMetadata(AVDictionary** metadata) const
{
    for (const Attribute& attribute : attributes)
    {
        // Leaves out attributes of single streams and those that aren't text, among them the QWORD
        // "Duration", which FromFile works out anew.
        if (attribute.stream != 0 || attribute.type != WMT_ATTR_DATATYPE::STRING)
            continue;
        // A name missing from the table serves as its own key; "Author" is written as "artist".
        std::string key = MediaTextToUtf8(attribute.name.c_str());
        for (const auto& known : metadataNames)
        {
            if (attribute.name == known.attribute)
                key = known.key;
        }
        const std::u16string text = TextOfValue(attribute.value);
        av_dict_set(metadata, key.c_str(), MediaTextToUtf8(text.c_str()).c_str(), 0);
    }
}

void MediaHeader::FromMetadata(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = nullptr;
    // Handing the previous entry back makes av_dict_get continue after it, until null ends the
    // walk.
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    {
        // As ordinary attributes these would be written back by ToMetadata, and old scripts or
        // facts would return to the file even when the lists are empty.
        if (std::strcmp(entry->key, scriptsKey) == 0 || std::strcmp(entry->key, streamsKey) == 0)
            continue;
        std::u16string name = MediaTextFromUtf8(entry->key);
        for (const auto& known : metadataNames)
        {
            if (std::strcmp(entry->key, known.key) == 0)
                name = known.attribute;
        }
        const std::u16string text = MediaTextFromUtf8(entry->value);
        // The length is in bytes and counts the terminating zero, as STRING attributes require:
        // "Hi" is stored as 6 bytes.
        SetAttribute(0, name.c_str(), WMT_ATTR_DATATYPE::STRING, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                     static_cast<std::uint16_t>((text.size() + 1) * 2));
    }
}

void MediaHeader::Clear()
{
    attributes.clear();
    codecs.clear();
    markers.clear();
    scripts.clear();
    streams.clear();
}

} // namespace Fm3
