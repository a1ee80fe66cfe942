/*
 * Turns the batch wire format's requests and replies into text and back, without keeping state
 * between calls. On the way in, a request is cut to its body, the body into command lines and a
 * digest line, and a line into pairs; escapes are undone last, so an escaped '&' or '=' cannot
 * split a pair. On the way out, parameters and columns are escaped before the separators go
 * between them. Nothing here compares a received digest line with the computed digest; that is
 * left to the caller.
 */
#include "tools/servers/BatchCodec.h"

#include "engine/foundation/codec/Md5.h"

namespace Fm3
{

namespace
{

// The five escaped characters and their codes.
constexpr struct
{
    char character;
    int code;
} Escaped[] = {{'\n', 10}, {'&', 38}, {';', 59}, {'=', 61}, {'\\', 92}};

} // namespace

// "a&b" becomes "a\38b". The backslash is in the table too, so one already in the text becomes
// "\92" and cannot be read back as the start of a code.
std::string BatchCodec::Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        bool replaced = false;
        for (const auto& e : Escaped)
        {
            if (c == e.character)
            {
                out += '\\';
                out += std::to_string(e.code);
                replaced = true;
            }
        }
        if (!replaced)
            out += c;
    }
    return out;
}

// On false, out holds what was decoded up to the bad escape, so a caller must not use it.
bool BatchCodec::Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        // Both digits must be there before they are read: in "a\1" the backslash is at 1, and 1 +
        // 2 reaches the size 3, so the text is refused.
        if (i + 2 >= text.size())
            return false;
        const char tens = text[i + 1];
        const char ones = text[i + 2];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return false;
        const int code = (tens - '0') * 10 + (ones - '0');
        bool known = false;
        for (const auto& e : Escaped)
        {
            if (code == e.code)
            {
                out += e.character;
                known = true;
            }
        }
        if (!known)
            return false;
        // Stands on the second digit now; the loop's own step moves past it.
        i += 2;
    }
    return true;
}

std::string BatchCodec::BodyOf(const std::string& request)
{
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::vector<std::string> BatchCodec::CommandLines(const std::string& body)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only ended pieces count: "a\nb\nd" gives "a" and "b", and "d" is left for DigestLine.
    for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(body.substr(start, end - start));
    return lines;
}

std::string BatchCodec::DigestLine(const std::string& body)
{
    const std::size_t last = body.rfind('\n');
    return last == std::string::npos ? body : body.substr(last + 1);
}

std::string BatchCodec::Digest(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line;
    unsigned char digest[16];
    ComputeKeyedMd5(digest, joined.data(), joined.size());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest)
    {
        // High half first: the byte 0xa7 becomes "a7".
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string BatchCodec::SignedBody(const std::vector<std::string>& lines)
{
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i)
        body += (i ? "\n" : "") + lines[i];
    return body + "\n" + Digest(lines);
}

BatchCodec::Pairs BatchCodec::SplitPairs(const std::string& line)
{
    Pairs pairs;
    std::size_t start = 0;
    // Runs at least once, so even an empty line gives one pair of empty texts; CommandName and
    // DecodeCommandLine rely on this when they take the front pair.
    for (;;)
    {
        const std::size_t end = line.find('&', start);
        const std::string pair = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t equals = pair.find('=');
        // Splits at the first '=' only: "a=b=c" gives "a" and "b=c". Without one, the whole piece
        // is the name and the value is empty.
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        if (end == std::string::npos)
            return pairs;
        start = end + 1;
    }
}

std::map<std::string, std::string> BatchCodec::ParameterMap(const std::string& line)
{
    std::map<std::string, std::string> map;
    // A name that comes twice keeps its last value, and names and values stay escaped.
    for (const auto& pair : SplitPairs(line))
        map[pair.first] = pair.second;
    return map;
}

std::string BatchCodec::CommandName(const std::string& line)
{
    return SplitPairs(line).front().second;
}

bool BatchCodec::DecodeCommandLine(const std::string& line, std::string& name, Pairs& parameters)
{
    parameters.clear();
    const Pairs pairs = SplitPairs(line);
    if (pairs.front().first != "command" || !Unescape(pairs.front().second, name))
        return false;
    // The parameters start at 1, after the command's own pair. A bad escape leaves those already
    // decoded in the list, although the result is false.
    for (std::size_t i = 1; i < pairs.size(); ++i)
    {
        std::pair<std::string, std::string> decoded;
        if (!Unescape(pairs[i].first, decoded.first) || !Unescape(pairs[i].second, decoded.second))
            return false;
        parameters.push_back(std::move(decoded));
    }
    return true;
}

std::string BatchCodec::CommandLine(const std::string& name, const Pairs& parameters)
{
    std::string line = "command=" + Escape(name);
    for (const auto& pair : parameters)
        line += "&" + Escape(pair.first) + "=" + Escape(pair.second);
    return line;
}

std::string BatchCodec::ReplyLine(const std::string& name, int code, const std::vector<std::string>& columns)
{
    std::string line = name + ";" + std::to_string(code);
    for (const std::string& column : columns)
        line += ";" + Escape(column);
    return line + "\n";
}

std::string BatchCodec::Answer(const std::string& body, const std::string& status)
{
    return LoopbackHttpServer::MakeAnswer(body, status);
}

LoopbackHttpServer::Script BatchCodec::Reply(const std::string& body, const std::string& status)
{
    return LoopbackHttpServer::Answer(Answer(body, status));
}

} // namespace Fm3
