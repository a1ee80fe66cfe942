#pragma once

#include "tools/servers/LoopbackHttpServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Fm3
{

class UpdatePublisher;

// The hostile answers the update server gives for a path the test chose.
enum class UpdateHostile
{
    TamperedPacket,       // the file with one byte changed after publishing
    PacketHashMismatch,   // version file: the first packet's hash does not match its files
    UpdaterHashMismatch,  // version file: the updater hash does not match the updater served
    OversizedBody,        // the file's length announced, the file and 8 MiB more sent
    EndlessBody,          // the file's length announced, the file and then bytes until the client closes
    PathParent,           // archive holding "../x"
    PathAbsolute,         // archive holding "/abs"
    PathClimbing,         // archive holding "a/../../x"
    PathBackslash,        // archive holding "a\b"
    PathDrive,            // archive holding "C:x"
    PathEmptyComponent,   // archive holding "a//b"
    OffsetBeyondData,     // archive whose entry's offset lies beyond its data
    NameWithoutNul,       // archive whose entry's name runs to the end without a NUL
    ReplayedOlderVersion, // version file: properly stored, its update number one lower
    NotFound,             // status 404
    HtmlPage,             // status 200, a body beginning "<!DOCTYPE"
    DroppedConnection,    // the file's length announced, half the file, then a reset
    SelfNamedPrevious,    // version file: the previous-file line names the file itself
    SlowBody,             // the file in small pieces with pauses between
    ForgedXorPacket,      // archive: its program replaced, its XOR of digests and its size kept
    BombPacket,  // archive: a bzip2 stream of 512 MiB of zeros as its first listed file, padded to the file's
                 // size
    SilentHost,  // the connection accepted, the request read, and never an answer
    TrickleBody, // the file's length announced, then one byte a second
    SkippedRelease,       // version file: the genuine stored file its previous-file line names
    OtherBranch,          // version file: the genuine stored file of the test branch at the same place
    PathControlCharacter, // archive: an unlisted entry "fake\nforged log line" added
    EndlessTrickle,       // no length announced, then blanks at 600 bytes a second until the client closes
};

// What a hostile mode is set on.
enum class UpdateHostileTarget
{
    VersionFile, // the path of a stored version file "<name>.txt.bin" with its plain text "<name>" beside
    Packet,      // the path of a packet archive (the file itself need not exist)
    AnyFile,     // any path
};

struct UpdateHostileCase
{
    UpdateHostile mode;
    const char* name;
    UpdateHostileTarget target;
    const char* answer;
};

// Every hostile mode once, in the order of the enumeration: the table that
// tests of the updater walk.
inline constexpr UpdateHostileCase UpdateHostileTable[] = {
    {UpdateHostile::TamperedPacket, "TamperedPacket", UpdateHostileTarget::Packet,
     "the archive with the byte in its middle inverted"},
    {UpdateHostile::PacketHashMismatch, "PacketHashMismatch", UpdateHostileTarget::VersionFile,
     "the version text with the first packet's hash changed in its first digit, stored anew"},
    {UpdateHostile::UpdaterHashMismatch, "UpdaterHashMismatch", UpdateHostileTarget::VersionFile,
     "the version text with the updater hash changed in its first digit, stored anew"},
    {UpdateHostile::OversizedBody, "OversizedBody", UpdateHostileTarget::AnyFile,
     "Content-Length of the file, then the file and 8 MiB of blanks, then the close"},
    {UpdateHostile::EndlessBody, "EndlessBody", UpdateHostileTarget::AnyFile,
     "Content-Length of the file, then the file and blanks until the client closes"},
    {UpdateHostile::PathParent, "PathParent", UpdateHostileTarget::Packet, "an archive of one file \"../x\""},
    {UpdateHostile::PathAbsolute, "PathAbsolute", UpdateHostileTarget::Packet,
     "an archive of one file \"/abs\""},
    {UpdateHostile::PathClimbing, "PathClimbing", UpdateHostileTarget::Packet,
     "an archive of one file \"a/../../x\""},
    {UpdateHostile::PathBackslash, "PathBackslash", UpdateHostileTarget::Packet,
     "an archive of one file \"a\\b\""},
    {UpdateHostile::PathDrive, "PathDrive", UpdateHostileTarget::Packet, "an archive of one file \"C:x\""},
    {UpdateHostile::PathEmptyComponent, "PathEmptyComponent", UpdateHostileTarget::Packet,
     "an archive of one file \"a//b\""},
    {UpdateHostile::OffsetBeyondData, "OffsetBeyondData", UpdateHostileTarget::Packet,
     "an archive whose one entry's offset lies 100 bytes beyond the end of its data"},
    {UpdateHostile::NameWithoutNul, "NameWithoutNul", UpdateHostileTarget::Packet,
     "an archive of one entry whose name runs to the end of the data, without NUL or end marker"},
    {UpdateHostile::ReplayedOlderVersion, "ReplayedOlderVersion", UpdateHostileTarget::VersionFile,
     "the version text with its update number one lower, stored anew (404 at number 0)"},
    {UpdateHostile::NotFound, "NotFound", UpdateHostileTarget::AnyFile, "404 Not Found"},
    {UpdateHostile::HtmlPage, "HtmlPage", UpdateHostileTarget::AnyFile,
     "200 with a body beginning \"<!DOCTYPE html>\""},
    {UpdateHostile::DroppedConnection, "DroppedConnection", UpdateHostileTarget::AnyFile,
     "Content-Length of the file, its first half, then a reset"},
    {UpdateHostile::SelfNamedPrevious, "SelfNamedPrevious", UpdateHostileTarget::VersionFile,
     "the version text whose previous-file line names the file itself (number 0 made 1), stored anew"},
    {UpdateHostile::SlowBody, "SlowBody", UpdateHostileTarget::AnyFile,
     "Content-Length of the file, then the file in 64-byte pieces 100 ms apart"},
    {UpdateHostile::ForgedXorPacket, "ForgedXorPacket", UpdateHostileTarget::Packet,
     "the archive with its program replaced by a shell script and other files given a line end each, "
     "so that the XOR of its files' digests and its size stay (needs about 256 files)"},
    {UpdateHostile::BombPacket, "BombPacket", UpdateHostileTarget::Packet,
     "an archive stating 512 MiB whose few hundred bytes of bzip2 stream unpack to that, padded after the "
     "stream to the size of the file"},
    {UpdateHostile::SilentHost, "SilentHost", UpdateHostileTarget::AnyFile,
     "the request read, then nothing until the server stops"},
    {UpdateHostile::TrickleBody, "TrickleBody", UpdateHostileTarget::AnyFile,
     "Content-Length of the file, then the file one byte a second"},
    {UpdateHostile::SkippedRelease, "SkippedRelease", UpdateHostileTarget::VersionFile,
     "the genuine stored version file of the release before the one asked for (the file the asked one "
     "names as its previous), so that a walk back would skip a release (404 without a previous file)"},
    {UpdateHostile::OtherBranch, "OtherBranch", UpdateHostileTarget::VersionFile,
     "the genuine stored version file at the same place in the test branch (\"/live/\" in the path made "
     "\"/test/\"), whose number may be higher (404 when there is none)"},
    {UpdateHostile::PathControlCharacter, "PathControlCharacter", UpdateHostileTarget::Packet,
     "the archive with one more, unlisted entry named \"fake\\nforged log line\" (larger: a version file "
     "listing the size served lets the archive itself be checked)"},
    {UpdateHostile::EndlessTrickle, "EndlessTrickle", UpdateHostileTarget::AnyFile,
     "200 without Content-Length, then 60 blanks every 100 ms until the client closes (or 20 minutes)"},
};

// The update host on the loopback HTTP server: serves the files of a release
// folder by the request's path (GET only), the query recorded and otherwise
// ignored. Nothing outside the folder is ever served: a path with a "." or
// ".." component, an empty component, a backslash or a NUL, one that resolves
// (links followed) outside the folder, and anything but a regular file get
// 404. Paths the test chose get a hostile answer instead (SetHostile).
class UpdateServer
{
public:
    static constexpr int OversizeBytes = 8 * 1024 * 1024;
    static constexpr int SlowPieceBytes = 64;
    static constexpr int SlowPauseMilliseconds = 100;
    static constexpr int TricklePauseMilliseconds = 1000;
    // The endless trickle: this many blanks every so many milliseconds.
    static constexpr int EndlessTrickleBytes = 60;
    static constexpr int EndlessTricklePauseMilliseconds = 100;
    static constexpr int EndlessTrickleSeconds = 20 * 60;

    // One request as read: the method, the path (a proxy's "http://host"
    // taken away) and the query after the first '?', exactly as sent.
    struct Request
    {
        std::string method;
        std::string path;
        std::string query;
        bool hasQuery = false;

        // The raw value of a query key ("r", "i"), up to the next '&'; empty
        // when the key is missing.
        std::string Value(const std::string& key) const;
    };

    // A time limit of 0 or less runs until stopped.
    explicit UpdateServer(std::string releaseFolder, int timeLimitMilliseconds = 30000);
    ~UpdateServer();

    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // The publisher whose key stores the version files the hostile modes
    // change; without one those modes answer 404. Set before Start.
    void SetPublisher(const UpdatePublisher* publisher) { this->publisher = publisher; }
    // In place of 127.0.0.1 at a free port. Set before Start.
    void SetEndpoint(std::string address, int port) { http.SetEndpoint(std::move(address), port); }

    // False when the folder does not exist or no socket could be bound.
    bool Start();
    void Stop();
    int GetPort() const { return http.GetPort(); }
    // Its HTTP server, for the serving settings. Set them before Start.
    LoopbackHttpServer& GetHttpServer() { return http; }

    // Answers requests for the path (as in the request, query left out) in
    // the hostile mode; may be called while the server runs.
    void SetHostile(const std::string& path, UpdateHostile mode);
    void ClearHostile(const std::string& path);

    // Every request read so far, in order.
    std::vector<Request> GetRequests();
    bool WaitForRequests(int count, int timeoutMilliseconds)
    {
        return http.WaitForRequests(count, timeoutMilliseconds);
    }
    // Bytes sent by endless bodies so far.
    long long GetEndlessBytesSent() const { return http.GetEndlessBytesSent(); }

    // The request as recorded from its raw text.
    static Request ParseRequest(const std::string& raw);

private:
    LoopbackHttpServer::Script Plan(const std::string& raw);
    // The file's path on disk inside the folder; empty when there is none.
    std::string Resolve(const std::string& path) const;
    LoopbackHttpServer::Script PlanHostile(UpdateHostile mode, const std::string& path,
                                           const std::string& file);
    // The path of the genuine version file SkippedRelease or OtherBranch
    // serves for path; empty when there is none.
    std::string GenuineOtherVersion(UpdateHostile mode, const std::string& path);
    // The stored form of the changed plain text beside a stored version
    // file; empty when there is none.
    std::string ChangedVersion(UpdateHostile mode, const std::string& path);

    LoopbackHttpServer http;
    std::string folder;
    std::string realFolder;
    const UpdatePublisher* publisher = nullptr;
    std::mutex lock;
    std::map<std::string, UpdateHostile> hostile;
};

} // namespace Fm3
