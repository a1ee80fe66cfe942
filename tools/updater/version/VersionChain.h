#pragma once

#include "tools/updater/version/UpdatePacket.h"
#include "tools/updater/version/VersionFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// The chain of version files one update check reads, newest first, and what
// the updater does next after each of them. The download worker owns the
// transfers; it hands every version text it gets (already opened: decrypted
// and unpacked, or the plain local file) to Evaluate, with the address it
// came from, and follows the decision:
//
//   Error         errorText says why; nothing more is fetched or written.
//   FetchUpdater  the running updater is outdated: download address; the
//                 body is accepted only when its SHA-256 equals expectedHash,
//                 and it is saved as fileName.
//   FetchPrevious the disk matches neither this release nor the newest:
//                 request address (the previous release's version file, in
//                 the same folder) and evaluate its text next.
//   Plan          GetPlan() holds the packets to download, in order (empty
//                 when the disk is up to date, and in a check-only run that
//                 found missing packets); missingCount is the packet count a
//                 check-only run reports.
//
// A local version file is read alone: when the disk is neither at its
// release nor at no release at all (which its install packets bring it to),
// reaching it would take the walk back, and the run ends in an error.
//
// The newest version file sets the version hash. Its update number must not
// be below the highest one this installation accepted before for the same
// version path (a replayed older file), every older file of the walk must
// carry exactly the number one below the file that named it (an older
// release served in its place would skip the releases between), and every
// packet address of every file must lie in the folder of the version path
// asked for (a genuine file of another branch, edition or module is no
// release of this one). Before anything downloaded is put in place, the
// newest release's packets are compared with what the disk will then hold
// (VerifyNewest), so that a chain put together from files of two releases
// changes nothing.
class VersionChain
{
public:
    struct Settings
    {
        std::string game;                  // first part of the version hash
        std::vector<std::string> modules;  // appended to the version hash, in order
        std::string ownHash;               // SHA-256 of the running updater, 64 lower-case hex digits
        bool nohash = false;               // never fetch a newer updater
        bool checkOnly = false;            // the headless check: count what is missing, walk nothing back
        bool local = false;                // the text is a local version file: walking back is an error
        std::int64_t highestAccepted = -1; // the highest update number accepted before; -1 when none
        std::string installFolder;         // the folder the packets' files lie in; empty: the current one
        std::string versionFolder;         // the version path up to its last '/'; empty: any address
    };

    enum class Next
    {
        Error,
        FetchUpdater,
        FetchPrevious,
        Plan,
    };

    struct Decision
    {
        Next next = Next::Error;
        std::string address;      // FetchUpdater, FetchPrevious
        std::string expectedHash; // FetchUpdater: 64 lower-case hex digits
        std::string fileName;     // FetchUpdater: the updater's file name
        int missingCount = 0;     // Plan
        std::string errorText;    // Error
    };

    explicit VersionChain(Settings settings);

    const Settings& GetSettings() const { return settings; }

    // Evaluates the next version text of the walk (the first call: the
    // newest). url is the address the text was fetched from (host, optional
    // ':' and port, path, optional query); cacheBuster the text that makes a
    // walk-back request unique.
    Decision Evaluate(const std::string& text, const std::string& url, const std::string& cacheBuster);

    // True when every packet of the newest version file matches the disk,
    // a file that locate names read in place of the installed one; else
    // false with errorText naming the first that does not.
    bool VerifyNewest(std::string& errorText,
                      const UpdatePacket::FileLocator& locate = UpdatePacket::FileLocator()) const;
    // Whether every packet of the newest version file matched the disk when
    // it was read: the disk holds the newest release.
    bool NewestMatched() const { return newestNumber >= 0 && newest.missing.empty(); }
    // Every file path the newest version file lists.
    std::vector<std::string> NewestFiles() const;
    // After a plan that installs the newest release whole (the disk matched
    // none of the walk): the files the older version files of the walk list
    // and the newest does not. Empty after any other plan.
    std::vector<std::string> UnlistedByNewest() const;

    // Every file path the version files of the walk list (the release the
    // disk matched and the newer ones): the files of the game an update may
    // replace.
    std::vector<std::string> ListedFiles() const;

    // True when the path of address (after its host and port, whichever
    // they are; before any query) lies under folder ("/game/live/edition/"):
    // percent-decoded, it begins with folder and holds no "." or ".."
    // component, no empty one and no backslash; a broken escape is refused.
    static bool IsUnderFolder(const std::string& address, const std::string& folder);

    // The packets to download after a Plan decision, in download order.
    const std::vector<UpdatePacket>& GetPlan() const { return plan; }
    std::vector<UpdatePacket>& GetPlan() { return plan; }

    // "<game>.<update number>" and ".<module>" per module, set by the newest
    // version file; empty before.
    const std::string& GetVersionHash() const { return versionHash; }
    // The newest version file's update number; -1 before it was read.
    std::int64_t GetNewestNumber() const { return newestNumber; }
    // The update number of the version file whose predecessor is being
    // fetched while walking back.
    std::int64_t GetChainNumber() const { return chainNumber; }
    // Version files evaluated so far.
    int GetFilesRead() const { return filesRead; }
    // The version files kept while walking back, newest first.
    const std::vector<VersionFile>& GetChain() const { return chain; }

    // The address of a previous version file: url cut after the last '/' of
    // its path (before any '?'), then previousFile, '?' and cacheBuster.
    // Empty when the path has no '/'.
    static std::string WalkBackAddress(const std::string& url, const std::string& previousFile,
                                       const std::string& cacheBuster);
    // "<game>.<number>" followed by ".<module>" for each module.
    static std::string MakeVersionHash(const std::string& game, std::int64_t number,
                                       const std::vector<std::string>& modules);

private:
    Decision Fail(std::string text);
    Decision PlanPatches();
    Decision PlanNewestMissing();

    Settings settings;
    std::vector<VersionFile> chain;
    VersionFile newest;
    std::vector<std::string> listed;
    std::vector<UpdatePacket> plan;
    std::string versionHash;
    std::int64_t newestNumber = -1;
    std::int64_t chainNumber = 0;
    int filesRead = 0;
    bool wholeInstall = false;
};

} // namespace Fm3
