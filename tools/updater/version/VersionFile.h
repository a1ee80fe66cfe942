#pragma once

#include "tools/updater/version/UpdatePacket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// A version file as parsed: which updater build is current, the release's
// update number, the previous release's version file and the packets of the
// release, sorted into those whose files match the disk and those that do
// not.
//
// Text form: lines end with CR LF. The text is split at CR, a run of CRs
// counting as one separator (no piece before a leading run or after a
// trailing one), and a LF that begins a piece is dropped; so an empty line
// is the CR LF right after another line's CR LF, and the CR LF ending the
// last line gives one more, empty line. Line numbers count from 0:
//   0  "MagicVersionFile"
//   1  updater hash, a blank, updater address (holding '/')
//   2  update number (decimal, begins with a digit)
//   3  the previous version file's name (empty for the first release)
//   4  ignored
//   5… packet blocks: a header line "hash address size [type]" (blanks
//      between, a run of blanks as one; a type "patch" in any case makes a
//      patch packet, anything else or none an install packet), one line per
//      file (a relative path under the install folder, '/' between folders),
//      and an empty line that closes the packet.
class VersionFile
{
public:
    std::string updaterHash;
    std::string updaterAddress;
    std::string updaterFileName; // the updater address after its last '/'
    std::int64_t updateNumber = 0;
    std::string previousFile;
    std::vector<UpdatePacket> missing;  // files differ from the packet hash, in file order
    std::vector<UpdatePacket> matching; // files match the packet hash, in file order
    bool failed = false;
    // "Bad VersionFile! (<what>) line <n>" on failure: what is one of no
    // magic, no space, no slash, update number, no paket hash, no paket url,
    // no paket size, bad path (also one not in its plain form: "./a",
    // "a/./b"), own file (a file the updater keeps for itself,
    // IsUpdaterOwnFile), path in two packets (of the same type: two install
    // packets, or two patches), short file (n: the lines read), end of file.
    std::string errorText;

    // Parses text, comparing every packet with the files under installFolder
    // (the current folder when empty). Returns !failed.
    bool Parse(const std::string& text, const std::string& installFolder = std::string());

    // The text split into lines as described above.
    static std::vector<std::string> SplitLines(const std::string& text);
};

// Parses text into file; the free form of VersionFile::Parse.
bool ParseVersionFile(const std::string& text, VersionFile& file,
                      const std::string& installFolder = std::string());

} // namespace Fm3
