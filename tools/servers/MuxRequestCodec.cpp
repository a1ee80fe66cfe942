/*
 * Translates between packet text and name=value pairs. Incoming text is split at newlines by
 * SplitBatch, then each line at '&' and '=' by DecodeLine. Outgoing packets get their kind digit
 * in front of lines built by EncodeLine.
 */
#include "tools/servers/MuxRequestCodec.h"

namespace Fm3
{

namespace
{

// Keeps empty pieces: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> SplitPieces(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

} // namespace

bool MuxRequestCodec::DecodeLine(const std::string& line, Pairs& pairs)
{
    pairs.clear();
    for (const std::string& piece : SplitPieces(line, '&'))
    {
        // Split before unescaping, so a separator that an escape stands for stays inside its name
        // or value. An empty line fails, as its single piece has no '='.
        const std::vector<std::string> halves = SplitPieces(piece, '=');
        std::pair<std::string, std::string> pair;
        if (halves.size() != 2 || !BatchCodec::Unescape(halves[0], pair.first) ||
            !BatchCodec::Unescape(halves[1], pair.second))
            return false;
        pairs.push_back(std::move(pair));
    }
    return true;
}

std::vector<std::string> MuxRequestCodec::SplitBatch(const std::string& payload)
{
    // Without this, an empty packet would count as one empty request.
    if (payload.empty())
        return {};
    return SplitPieces(payload, '\n');
}

std::string MuxRequestCodec::EncodeLine(const Pairs& pairs)
{
    std::string line;
    for (const auto& [name, value] : pairs)
    {
        // Works even for an empty name, since the first pair leaves at least "=" in the line.
        if (!line.empty())
            line += '&';
        line += BatchCodec::Escape(name) + "=" + BatchCodec::Escape(value);
    }
    return line;
}

std::string MuxRequestCodec::Answer(const std::vector<std::string>& lines)
{
    std::string packet = "1";
    for (std::size_t i = 0; i < lines.size(); ++i)
        packet += (i == 0 ? "" : "\n") + lines[i];
    return packet;
}

std::string MuxRequestCodec::Push(const Pairs& pairs)
{
    return "2" + EncodeLine(pairs);
}

std::string MuxRequestCodec::Reset()
{
    return "3";
}

// A pair with an empty value looks the same as none; Has tells them apart.
std::string MuxRequestCodec::Value(const Pairs& pairs, const std::string& name)
{
    for (const auto& pair : pairs)
    {
        if (pair.first == name)
            return pair.second;
    }
    return {};
}

bool MuxRequestCodec::Has(const Pairs& pairs, const std::string& name)
{
    for (const auto& pair : pairs)
    {
        if (pair.first == name)
            return true;
    }
    return false;
}

} // namespace Fm3
