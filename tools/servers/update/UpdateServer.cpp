/*
 * Serves a release folder over the loopback HTTP server, with the genuine files or with a wrong
 * answer chosen per path. Start fixes the folder's real path, against which Resolve checks each
 * file it finds. The planner set in the constructor passes the raw request to Plan, which parses
 * it, copies the path's mode under the lock and answers with the file, a 404 or the script from
 * PlanHostile. Scripts are lists of steps, so a mode can stall, cut or stretch an answer. Modes
 * that alter version text edit the plain file beside the stored one and store it again through the
 * publisher.
 */
#include "tools/servers/update/UpdateServer.h"

#include "tools/servers/update/HostileArchives.h"
#include "tools/servers/update/ReleaseWriter.h"
#include "tools/servers/update/UpdatePublisher.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace Fm3
{

namespace
{

using Step = LoopbackHttpServer::Step;
using Script = LoopbackHttpServer::Script;

const char* const VersionSuffix = ".txt.bin";

bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, read);
    // fread gives 0 both at the end and on an error, and only ferror tells them apart. An empty
    // file is a success; after an error bytes may hold the part read so far.
    const bool good = !std::ferror(file);
    std::fclose(file);
    return good;
}

// The length is given apart from the body, which lets the hostile modes promise one size and send
// another.
std::string Header(std::size_t length, const char* status = "200 OK")
{
    return std::string("HTTP/1.0 ") + status + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

Script Whole(const std::string& body, const char* status = "200 OK")
{
    return {Step::Send(Header(body.size(), status) + body), Step::Close()};
}

Script NotFound()
{
    return Whole("not found\n", "404 Not Found");
}

std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void PutLittle32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The raw data of an archive whose one entry is what the mode asks for.
std::string ForgedRawArchive(UpdateHostile mode)
{
    const char* name = nullptr;
    switch (mode)
    {
        case UpdateHostile::PathParent:
            name = "../x";
            break;
        case UpdateHostile::PathAbsolute:
            name = "/abs";
            break;
        case UpdateHostile::PathClimbing:
            name = "a/../../x";
            break;
        case UpdateHostile::PathBackslash:
            name = "a\\b";
            break;
        case UpdateHostile::PathDrive:
            name = "C:x";
            break;
        case UpdateHostile::PathEmptyComponent:
            name = "a//b";
            break;
        case UpdateHostile::OffsetBeyondData:
        {
            std::string raw = ReleaseWriter::RawArchive({{"data/a.txt", "content\n"}});
            std::string lie;
            // Overwrites the first four bytes with an offset 100 past the end of the raw data. The
            // data keeps its length, so only the offset is wrong.
            PutLittle32(lie, static_cast<std::uint32_t>(raw.size() + 100));
            return raw.replace(0, 4, lie);
        }
        case UpdateHostile::NameWithoutNul:
        {
            const std::string unterminated = "data/unterminated";
            std::string raw;
            // The offset is 4 + 17 = 21, exactly the end of the data: the name runs up to it with
            // no NUL and no content after it.
            PutLittle32(raw, static_cast<std::uint32_t>(4 + unterminated.size()));
            return raw + unterminated;
        }
        default:
            return {};
    }
    return ReleaseWriter::RawArchive({{name, "escaped\n"}});
}

// The CR LF lines of a version text; the last piece is what follows the last
// CR LF.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Undoes Lines exactly: "a\r\nb\r\n" splits into "a", "b" and "", and joining puts CR LF only
// between pieces. An edit to one line therefore leaves all other bytes as they were.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

// '0' becomes '1' and anything else becomes '0', so the line always differs, keeps its length and
// still starts with a hex digit.
void ChangeFirstDigit(std::string& line)
{
    if (!line.empty())
        line[0] = line[0] == '0' ? '1' : '0';
}

} // namespace

// Looks for "key=" at the start of each part between '&', so with "ab=2&a=1" the key "a" gives
// "1". The first match wins, nothing is percent-decoded, and a missing key looks the same as an
// empty value.
std::string UpdateServer::Request::Value(const std::string& key) const
{
    const std::string wanted = key + "=";
    for (std::size_t start = 0; start <= query.size();)
    {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        if (query.compare(start, wanted.size(), wanted) == 0 && end - start >= wanted.size())
            return query.substr(start + wanted.size(), end - start - wanted.size());
        // When no '&' is left, end is the query's size, so this steps past it and ends the loop.
        start = end + 1;
    }
    return {};
}

UpdateServer::UpdateServer(std::string releaseFolder, int timeLimitMilliseconds)
    : http(timeLimitMilliseconds), folder(std::move(releaseFolder))
{
    http.AddScript({Step::Respond()});
    http.SetPlanner([this](const std::string& request) { return Plan(request); });
}

// The planner holds a bare pointer to this object and uses its map, lock and folder, so serving
// has to end before the members are destroyed.
UpdateServer::~UpdateServer()
{
    Stop();
}

bool UpdateServer::Start()
{
    char resolved[PATH_MAX];
    struct stat status
    {
    };
    // Links are resolved here because Resolve compares its own realpath results with this prefix;
    // an unresolved folder name might never match. realFolder is set before the HTTP server
    // starts, so no request is planned without it.
    if (!::realpath(folder.c_str(), resolved) || ::stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    realFolder = resolved;
    return http.Start();
}

void UpdateServer::Stop()
{
    http.Stop();
}

// The key must equal the parsed request path: leading '/', no host and no query. A second call for
// the same path replaces its mode, and Plan picks the change up at the next request.
void UpdateServer::SetHostile(const std::string& path, UpdateHostile mode)
{
    std::lock_guard<std::mutex> guard(lock);
    hostile[path] = mode;
}

void UpdateServer::ClearHostile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock);
    hostile.erase(path);
}

std::vector<UpdateServer::Request> UpdateServer::GetRequests()
{
    std::vector<Request> parsed;
    for (const std::string& raw : http.GetRequests())
        parsed.push_back(ParseRequest(raw));
    return parsed;
}

// Reads only the first line: "GET /a/b?x=1 HTTP/1.0" gives method "GET", path "/a/b" and query
// "x=1". A line without a space returns the Request unfilled; a line without a second space takes
// the rest as the target.
UpdateServer::Request UpdateServer::ParseRequest(const std::string& raw)
{
    Request request;
    const std::string line = raw.substr(0, raw.find("\r\n"));
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return request;
    request.method = line.substr(0, space);
    const std::size_t end = line.find(' ', space + 1);
    std::string target =
        line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    // A request through a proxy names the host.
    if (target.compare(0, 7, "http://") == 0)
    {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos)
    {
        request.hasQuery = true;
        request.query = target.substr(question + 1);
    }
    return request;
}

// Maps a request path to a regular file under realFolder, or to an empty string. The path is
// checked twice: its components as text before the file system is touched, then the real path
// after links are followed.
std::string UpdateServer::Resolve(const std::string& path) const
{
    if (path.size() < 2 || path[0] != '/')
        return {};
    for (std::size_t start = 1; start <= path.size();)
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        // "/a/" and "/a//b" both yield an empty component and are refused. The explicit length 2
        // keeps the NUL in the search set; a NUL in the path would otherwise cut the name short at
        // c_str().
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of(std::string("\\\0", 2)) != std::string::npos)
            return {};
        start = end + 1;
    }
    char resolved[PATH_MAX];
    if (!::realpath((realFolder + path).c_str(), resolved))
        return {};
    const std::string inside = resolved;
    struct stat status
    {
    };
    // Comparing with the '/' included keeps a sibling out: "/srv/release-old/x" begins with
    // "/srv/release" but not with "/srv/release/". Folders and other non-regular files are refused
    // too.
    if (inside.compare(0, realFolder.size() + 1, realFolder + "/") != 0 || ::stat(resolved, &status) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    return inside;
}

LoopbackHttpServer::Script UpdateServer::Plan(const std::string& raw)
{
    const Request request = ParseRequest(raw);
    if (request.method != "GET")
        return NotFound();
    bool chosen = false;
    UpdateHostile mode{};
    {
        // The lock covers only the lookup; the mode is copied out so that reading files and
        // building archives does not hold up SetHostile or ClearHostile.
        std::lock_guard<std::mutex> guard(lock);
        const auto found = hostile.find(request.path);
        if (found != hostile.end())
        {
            chosen = true;
            mode = found->second;
        }
    }
    // May be empty even for a chosen path: some modes, such as HtmlPage, answer without a file, so
    // PlanHostile decides whether that matters.
    const std::string file = Resolve(request.path);
    if (chosen)
        return PlanHostile(mode, request.path, file);
    std::string bytes;
    if (file.empty() || !ReadWhole(file, bytes))
        return NotFound();
    return Whole(bytes);
}

// Builds a version file that is stored under the publisher's key like a real one but has changed
// lines. It needs the publisher and the plain text that ReleaseWriter::Write leaves beside the
// stored file: "/live/42.txt.bin" is made from "/live/42". An empty result makes PlanHostile
// answer 404.
std::string UpdateServer::ChangedVersion(UpdateHostile mode, const std::string& path)
{
    if (!publisher || !EndsWith(path, VersionSuffix))
        return {};
    const std::string plainFile = Resolve(path.substr(0, path.size() - std::string(VersionSuffix).size()));
    std::string text;
    if (plainFile.empty() || !ReadWhole(plainFile, text))
        return {};
    std::vector<std::string> lines = Lines(text);
    if (lines.size() < 5)
        return {};
    switch (mode)
    {
        case UpdateHostile::PacketHashMismatch:
            if (lines.size() < 6 || lines[5].empty())
                return {};
            ChangeFirstDigit(lines[5]);
            break;
        case UpdateHostile::UpdaterHashMismatch:
            ChangeFirstDigit(lines[1]);
            break;
        case UpdateHostile::ReplayedOlderVersion:
        {
            const long number = std::strtol(lines[2].c_str(), nullptr, 10);
            // Number 1 is sent as 0, the lowest this mode gives. Text that strtol cannot read
            // counts as 0 and is refused as well.
            if (number < 1)
                return {};
            lines[2] = std::to_string(number - 1);
            break;
        }
        case UpdateHostile::SelfNamedPrevious:
            // The previous-file line now names the requested file itself, so following it leads
            // back to the same answer. A number below 1 is sent as 1.
            lines[3] = LastComponent(path);
            if (std::strtol(lines[2].c_str(), nullptr, 10) < 1)
                lines[2].assign(1, '1');
            break;
        default:
            return {};
    }
    return publisher->Store(Joined(lines));
}

// Gives the request path of another version file, not its bytes; PlanHostile resolves that path
// and sends the file unchanged. An empty result, such as for a release with no previous file,
// resolves to nothing and ends in a 404.
std::string UpdateServer::GenuineOtherVersion(UpdateHostile mode, const std::string& path)
{
    if (mode == UpdateHostile::OtherBranch)
    {
        const std::size_t live = path.find("/live/");
        // The 6 is the length of "/live/": "/x/live/42.txt.bin" becomes "/x/test/42.txt.bin".
        return live == std::string::npos ? std::string()
                                         : path.substr(0, live) + "/test/" + path.substr(live + 6);
    }
    // The previous-file line of the plain text beside the stored file.
    if (!EndsWith(path, VersionSuffix))
        return {};
    const std::string plainFile = Resolve(path.substr(0, path.size() - std::string(VersionSuffix).size()));
    std::string text;
    if (plainFile.empty() || !ReadWhole(plainFile, text))
        return {};
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 4 || lines[3].empty())
        return {};
    // Keeps the folder with its '/': "/live/42.txt.bin" whose previous line is "41.txt.bin" gives
    // "/live/41.txt.bin".
    return path.substr(0, path.rfind('/') + 1) + lines[3];
}

LoopbackHttpServer::Script UpdateServer::PlanHostile(UpdateHostile mode, const std::string& path,
                                                     const std::string& file)
{
    // Two switches in turn: the modes here build their answer without the bytes of the requested
    // file, and the others fall through to the second switch, which needs them. A new mode belongs
    // in the first only if it should work for a path with no file.
    switch (mode)
    {
        case UpdateHostile::NotFound:
            return NotFound();
        case UpdateHostile::SilentHost:
            return {Step::StaySilent()};
        case UpdateHostile::HtmlPage:
            return Whole("<!DOCTYPE html>\r\n<html><head><title>Sign in</title></head>"
                         "<body>Sign in to use this network.</body></html>\r\n");
        case UpdateHostile::PathParent:
        case UpdateHostile::PathAbsolute:
        case UpdateHostile::PathClimbing:
        case UpdateHostile::PathBackslash:
        case UpdateHostile::PathDrive:
        case UpdateHostile::PathEmptyComponent:
        case UpdateHostile::OffsetBeyondData:
        case UpdateHostile::NameWithoutNul:
            return Whole(ReleaseWriter::StoreArchive(LastComponent(path), ForgedRawArchive(mode)));
        case UpdateHostile::PacketHashMismatch:
        case UpdateHostile::UpdaterHashMismatch:
        case UpdateHostile::ReplayedOlderVersion:
        case UpdateHostile::SelfNamedPrevious:
        {
            const std::string stored = ChangedVersion(mode, path);
            return stored.empty() ? NotFound() : Whole(stored);
        }
        case UpdateHostile::SkippedRelease:
        case UpdateHostile::OtherBranch:
        {
            std::string bytes;
            const std::string other = Resolve(GenuineOtherVersion(mode, path));
            return other.empty() || !ReadWhole(other, bytes) ? NotFound() : Whole(bytes);
        }
        default:
            break;
    }
    // The rest change how the file itself is sent.
    std::string bytes;
    if (file.empty() || !ReadWhole(file, bytes))
        return NotFound();
    switch (mode)
    {
        case UpdateHostile::TamperedPacket:
            // Flips every bit of the middle byte, so the body always differs while its length
            // still matches: 0x0f becomes 0xf0. An empty file has no such byte and is sent as it
            // is.
            if (!bytes.empty())
                bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
            return Whole(bytes);
        case UpdateHostile::OversizedBody:
            // The header states the file's true length and the whole file follows, so the blanks
            // are all beyond what was promised. EndlessBody does the same with a step that does
            // not stop.
            return {Step::Send(Header(bytes.size()) + bytes), Step::Send(std::string(OversizeBytes, ' ')),
                    Step::Close()};
        case UpdateHostile::EndlessBody:
            return {Step::Send(Header(bytes.size()) + bytes), Step::SendEndless({})};
        case UpdateHostile::DroppedConnection:
            // Promises the full length but sends half, rounded down: 5 bytes of 11. The reset then
            // takes the place of an orderly close.
            return {Step::Send(Header(bytes.size()) + bytes.substr(0, bytes.size() / 2)), Step::Reset()};
        case UpdateHostile::ForgedXorPacket:
        {
            const std::string forged = HostileArchives::ForgedXorPacket(bytes, LastComponent(path));
            return forged.empty() ? NotFound() : Whole(forged);
        }
        case UpdateHostile::PathControlCharacter:
        {
            const std::string forged =
                HostileArchives::WithUnlistedEntry(bytes, LastComponent(path), "fake\nforged log line");
            return forged.empty() ? NotFound() : Whole(forged);
        }
        case UpdateHostile::BombPacket:
        {
            // Named as the packet's first file: a file it lists.
            const std::string listed = HostileArchives::FirstPath(bytes, LastComponent(path));
            // Padding to the real archive's size makes the body as long as the genuine file, so a
            // size check against the version text does not tell them apart. The fallback name is
            // used when the archive does not open or holds no file.
            return Whole(HostileArchives::Bomb(LastComponent(path), bytes.size(),
                                               listed.empty() ? std::string("data/bomb.bin") : listed));
        }
        case UpdateHostile::TrickleBody:
        {
            Script script{Step::Send(Header(bytes.size()))};
            // Each byte gets its own pause and send, so N bytes make 2N steps between header and
            // close and take at least N pauses. The script grows with the file.
            for (std::size_t at = 0; at < bytes.size(); ++at)
            {
                script.push_back(Step::Pause(TricklePauseMilliseconds));
                script.push_back(Step::Send(bytes.substr(at, 1)));
            }
            script.push_back(Step::Close());
            return script;
        }
        case UpdateHostile::EndlessTrickle:
        {
            // Has no Content-Length, so nothing tells the client how much to expect; in HTTP/1.0
            // such a body ends when the connection closes.
            Script script{Step::Send("HTTP/1.0 200 OK\r\n\r\n")};
            const std::string blanks(EndlessTrickleBytes, ' ');
            // Multiplying by 1000 first keeps the seconds in milliseconds before the division,
            // which rounds down; the pauses together last at most EndlessTrickleSeconds.
            for (int i = 0; i < EndlessTrickleSeconds * 1000 / EndlessTricklePauseMilliseconds; ++i)
            {
                script.push_back(Step::Pause(EndlessTricklePauseMilliseconds));
                script.push_back(Step::Send(blanks));
            }
            script.push_back(Step::Close());
            return script;
        }
        case UpdateHostile::SlowBody:
        {
            Script script{Step::Send(Header(bytes.size()))};
            for (std::size_t at = 0; at < bytes.size(); at += SlowPieceBytes)
            {
                // Pauses fall only between pieces, so three pieces have two pauses; substr
                // shortens the last piece to what is left.
                if (at > 0)
                    script.push_back(Step::Pause(SlowPauseMilliseconds));
                script.push_back(Step::Send(bytes.substr(at, SlowPieceBytes)));
            }
            script.push_back(Step::Close());
            return script;
        }
        default:
            return NotFound();
    }
}

} // namespace Fm3
