#include "tools/updater/version/VersionFile.h"

#include "tools/updater/shell/UpdaterFiles.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Fm3
{

namespace
{

const char VersionMagic[] = "MagicVersionFile";
// Update numbers and packet sizes: at most this many decimal digits, so that
// every value fits 64 bits.
constexpr std::size_t VersionNumberMaxDigits = 18;

bool IsVersionDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The leading decimal digits of text; false when it does not begin with a
// digit or has too many of them.
bool ReadVersionNumber(const std::string& text, std::int64_t& value)
{
    std::size_t digits = 0;
    while (digits < text.size() && IsVersionDigit(text[digits]))
        ++digits;
    if (digits == 0 || digits > VersionNumberMaxDigits)
        return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 10 + (text[i] - '0');
    return true;
}

// The blank-separated fields of a packet header, a run of blanks counting
// as one.
std::vector<std::string> PacketHeaderFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t position = 0;
    while (position < line.size())
    {
        while (position < line.size() && line[position] == ' ')
            ++position;
        if (position == line.size())
            break;
        const std::size_t end = line.find(' ', position);
        fields.push_back(
            line.substr(position, end == std::string::npos ? std::string::npos : end - position));
        position = end == std::string::npos ? line.size() : end;
    }
    return fields;
}

// True when text holds a control character (below 0x20, or 0x7f): no
// address or file name of a version file may, since each is written into
// the log and into messages.
bool HasControlCharacter(const std::string& text)
{
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

bool IsPatchTypeName(const std::string& type)
{
    static const char Patch[] = "patch";
    if (type.size() != sizeof Patch - 1)
        return false;
    for (std::size_t i = 0; i < type.size(); ++i)
    {
        char c = type[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != Patch[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> VersionFile::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position < text.size())
    {
        while (position < text.size() && text[position] == '\r')
            ++position;
        if (position == text.size())
            break;
        std::size_t end = text.find('\r', position);
        if (end == std::string::npos)
            end = text.size();
        std::size_t start = position;
        if (text[start] == '\n')
            ++start;
        lines.push_back(text.substr(start, end - start));
        position = end;
    }
    return lines;
}

bool VersionFile::Parse(const std::string& text, const std::string& installFolder)
{
    *this = VersionFile();
    const std::vector<std::string> lines = SplitLines(text);

    auto fail = [this](const char* what, std::size_t line)
    {
        failed = true;
        errorText = std::string("Bad VersionFile! (") + what + ") line " + std::to_string(line);
        return false;
    };

    UpdatePacket packet;
    bool open = false;
    // The paths of the install packets, and of the patch packets: a release
    // lists each in one install packet and at most one patch; listed twice,
    // its two packets could give it two contents, and every run would put
    // the other one in place.
    std::set<std::string> installPaths;
    std::set<std::string> patchPaths;
    UpdatePacket::HashedFiles hashed;
    for (std::size_t number = 0; number < lines.size(); ++number)
    {
        const std::string& line = lines[number];
        if (number == 0)
        {
            if (line != VersionMagic)
                return fail("no magic", number);
        }
        else if (number == 1)
        {
            const std::size_t blank = line.size() > 1 ? line.find(' ', 1) : std::string::npos;
            if (blank == std::string::npos)
                return fail("no space", number);
            updaterHash = line.substr(0, blank);
            updaterAddress = line.substr(blank + 1);
            const std::size_t slash = updaterAddress.rfind('/');
            if (slash == std::string::npos)
                return fail("no slash", number);
            updaterFileName = updaterAddress.substr(slash + 1);
            if (HasControlCharacter(line))
                return fail("bad path", number);
        }
        else if (number == 2)
        {
            if (!ReadVersionNumber(line, updateNumber))
                return fail("update number", number);
        }
        else if (number == 3)
        {
            if (HasControlCharacter(line))
                return fail("bad path", number);
            previousFile = line;
        }
        else if (number == 4)
            continue;
        else if (line.empty())
        {
            if (!open)
                continue;
            if (packet.MatchesDisk(installFolder, UpdatePacket::FileLocator(), &hashed))
                matching.push_back(std::move(packet));
            else
                missing.push_back(std::move(packet));
            packet = UpdatePacket();
            open = false;
        }
        else if (open)
        {
            if (!UpdatePacket::IsSafePath(line))
                return fail("bad path", number);
            // The updater's own files are no packet's: an installed one
            // would break the updater, or be installed again at every start.
            if (IsUpdaterOwnFile(line))
                return fail("own file", number);
            std::set<std::string>& paths = packet.isInstall ? installPaths : patchPaths;
            const bool inThisPacket =
                std::find(packet.files.begin(), packet.files.end(), line) != packet.files.end();
            // Twice in one packet its archive cannot match (it refuses the
            // packet); in two packets the file itself is refused.
            if (!paths.insert(line).second && !inThisPacket)
                return fail("path in two packets", number);
            packet.files.push_back(line);
        }
        else
        {
            const std::vector<std::string> fields = PacketHeaderFields(line);
            if (fields.empty())
                return fail("no paket hash", number);
            if (fields.size() < 2)
                return fail("no paket url", number);
            if (fields.size() < 3 || !ReadVersionNumber(fields[2], packet.size))
                return fail("no paket size", number);
            if (HasControlCharacter(line))
                return fail("bad path", number);
            packet.hash = fields[0];
            packet.address = fields[1];
            packet.isInstall = fields.size() < 4 || !IsPatchTypeName(fields[3]);
            packet.updateNumber = updateNumber;
            open = true;
        }
    }
    if (lines.size() < 5)
        return fail("short file", lines.size());
    if (open)
        return fail("end of file", lines.size());
    return true;
}

bool ParseVersionFile(const std::string& text, VersionFile& file, const std::string& installFolder)
{
    return file.Parse(text, installFolder);
}

} // namespace Fm3
