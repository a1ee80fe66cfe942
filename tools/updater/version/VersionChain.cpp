/*
 * Decides, one version text at a time, how an installation reaches the newest release. Evaluate
 * parses a text, checks its packet addresses and update number, then either settles on a plan or
 * asks for the release before it. Releases the disk does not match collect in chain, newest first,
 * and PlanPatches or PlanNewestMissing turns that chain into the download list. The query methods
 * read what Evaluate stored, so they are of use only after it has run. One object serves one walk,
 * as chain, listed and filesRead are not reset.
 */
#include "tools/updater/version/VersionChain.h"

#include "tools/updater/shell/UpdaterLog.h"

#include <set>
#include <utility>

namespace Fm3
{

VersionChain::VersionChain(Settings settings) : settings(std::move(settings))
{
}

std::string VersionChain::WalkBackAddress(const std::string& url, const std::string& previousFile,
                                          const std::string& cacheBuster)
{
    // The query (with the installation id, whose Base64 text may hold '/')
    // is not part of the folder.
    const std::size_t query = url.find('?');
    // Without a '?' the whole url is kept. For example, "host/live/v9?id=a/b" with previous file
    // "v8" and cache buster "77" becomes "host/live/v8?77".
    const std::string path = url.substr(0, query);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1) + previousFile + "?" + cacheBuster;
}

std::string VersionChain::MakeVersionHash(const std::string& game, std::int64_t number,
                                          const std::vector<std::string>& modules)
{
    std::string hash = game + "." + std::to_string(number);
    for (const std::string& module : modules)
        hash += "." + module;
    return hash;
}

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path with its percent escapes decoded, as the host reads it; false for
// an escape that is not '%' and two hex digits.
bool PercentDecoded(const std::string& path, std::string& decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] != '%')
        {
            decoded += path[i];
            continue;
        }
        // Both digits must exist before they are read: "%2e" at the very end still passes, while
        // "%2" leaves high at -1 and is refused.
        const int high = i + 2 < path.size() ? HexValue(path[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(path[i + 2]) : -1;
        if (low < 0)
            return false;
        // For "%2e" this is 2 * 16 + 14 = 46, the character '.'.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace

bool VersionChain::IsUnderFolder(const std::string& address, const std::string& folder)
{
    // The first '/' ends the host and port; an address without one has no path to check.
    const std::size_t slash = address.find('/');
    if (slash == std::string::npos)
        return false;
    // The host decodes the path before it looks for the file: "%2e%2e" is a
    // ".." as much as ".." is. The host and port may be any.
    std::string path;
    // Without a '?' the computed length is larger than the rest of the address, and substr stops
    // at its end.
    if (!PercentDecoded(address.substr(slash, address.find('?', slash) - slash), path))
        return false;
    // The folder itself is refused, as something must follow it. The prefix test relies on folder
    // ending in '/': "/game/live/" does not accept "/game/live2/x".
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // Starts behind the leading '/', which would otherwise count as an empty component. A path
    // that ends in '/' fails in the last round, where the component is empty.
    std::size_t start = 1;
    for (;;)
    {
        const std::size_t end = path.find('/', start);
        const std::string component =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\\') != std::string::npos)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Checks the packets that matched at parse time as well, since an update may have replaced files
// they share with others. No map of known hashes is passed, so each file is read again and the
// answer reflects the present disk.
bool VersionChain::VerifyNewest(std::string& errorText, const UpdatePacket::FileLocator& locate) const
{
    for (const std::vector<UpdatePacket>* packets : {&newest.missing, &newest.matching})
    {
        for (const UpdatePacket& packet : *packets)
        {
            if (!packet.MatchesDisk(settings.installFolder, locate))
            {
                errorText = "The installed files do not match update " + std::to_string(newest.updateNumber) +
                            ": packet " + packet.FileName();
                return false;
            }
        }
    }
    return true;
}

std::vector<std::string> VersionChain::ListedFiles() const
{
    // In the order the files were read, with repeats where several packets or releases list the
    // same path.
    return listed;
}

std::vector<std::string> VersionChain::NewestFiles() const
{
    // The set drops paths that several packets share and returns them sorted.
    std::set<std::string> files;
    for (const std::vector<UpdatePacket>* packets : {&newest.missing, &newest.matching})
        for (const UpdatePacket& packet : *packets)
            files.insert(packet.files.begin(), packet.files.end());
    return std::vector<std::string>(files.begin(), files.end());
}

std::vector<std::string> VersionChain::UnlistedByNewest() const
{
    // After a patch plan the older files of the walk say nothing about what is left over, so the
    // answer is empty.
    if (!wholeInstall)
        return {};
    const std::vector<std::string> listedByNewest = NewestFiles();
    const std::set<std::string> newestFiles(listedByNewest.begin(), listedByNewest.end());
    std::set<std::string> unlisted;
    for (const std::string& path : listed)
    {
        if (newestFiles.count(path) == 0)
            unlisted.insert(path);
    }
    return std::vector<std::string>(unlisted.begin(), unlisted.end());
}

VersionChain::Decision VersionChain::Fail(std::string text)
{
    Decision decision;
    decision.next = Next::Error;
    decision.errorText = std::move(text);
    return decision;
}

VersionChain::Decision VersionChain::Evaluate(const std::string& text, const std::string& url,
                                              const std::string& cacheBuster)
{
    // Only FetchPrevious asks for another call, and it leaves in chain the entry whose number that
    // call is compared with.
    const bool first = filesRead == 0;
    ++filesRead;
    // Cleared before any check, so that an error cannot leave the plan of an earlier call behind.
    plan.clear();
    wholeInstall = false;

    VersionFile file;
    const bool parsed = file.Parse(text, settings.installFolder);
    UpdaterLog(("version " + std::to_string(file.updateNumber)).c_str());
    if (!parsed)
        return Fail(file.errorText);
    // Runs before any packet of the file can enter a plan, and covers matching packets too because
    // PlanPatches may pick one of those.
    if (!settings.versionFolder.empty())
    {
        for (const std::vector<UpdatePacket>* packets : {&file.missing, &file.matching})
        {
            for (const UpdatePacket& packet : *packets)
            {
                if (!IsUnderFolder(packet.address, settings.versionFolder))
                    return Fail("Refused version file: packet " + packet.FileName() + " of update " +
                                std::to_string(file.updateNumber) + " lies outside " + settings.versionFolder);
            }
        }
    }
    for (const std::vector<UpdatePacket>* packets : {&file.missing, &file.matching})
        for (const UpdatePacket& packet : *packets)
            listed.insert(listed.end(), packet.files.begin(), packet.files.end());

    if (first)
    {
        // A properly stored but older release must not take the
        // installation back.
        if (settings.highestAccepted >= 0 && file.updateNumber < settings.highestAccepted)
            return Fail("Refused version file: update " + std::to_string(file.updateNumber) +
                        " is older than update " + std::to_string(settings.highestAccepted) +
                        " accepted before");
        newestNumber = file.updateNumber;
        // A copy, because file itself is moved into chain further down, or dropped when the disk
        // already matches it.
        newest = file;
        versionHash = MakeVersionHash(settings.game, file.updateNumber, settings.modules);
        // Comes before any look at the packets: an outdated updater is replaced first, even when
        // the game files are up to date.
        if (!settings.nohash && file.updaterHash != settings.ownHash)
        {
            Decision decision;
            decision.next = Next::FetchUpdater;
            decision.address = file.updaterAddress;
            decision.expectedHash = file.updaterHash;
            decision.fileName = file.updaterFileName;
            return decision;
        }
    }
    else if (file.updateNumber != chain.back().updateNumber - 1)
    {
        // Walking back must reach the release right before: a file naming
        // itself, or any loop, would be fetched for ever, and an older one
        // would skip the releases between.
        return Fail("Bad version chain: update " + std::to_string(chain.back().updateNumber - 1) +
                    " was asked for, update " + std::to_string(file.updateNumber) + " came");
    }

    // No missing packet means the disk is at this release, so the walk ends here and the newer
    // releases in chain supply the patches.
    if (file.missing.empty())
        return PlanPatches();

    // A file that names no predecessor, or has number 0, is the end of the walk; the disk then
    // matches none of the releases read.
    const bool older = !file.previousFile.empty() && file.updateNumber != 0;
    const int missingHere = static_cast<int>(file.missing.size());
    // Taken out before the move below, after which file must no longer be read.
    const std::string previous = file.previousFile;
    const std::int64_t number = file.updateNumber;
    chain.push_back(std::move(file));
    if (!older)
        return PlanNewestMissing();

    Decision decision;
    if (settings.checkOnly)
    {
        // The plan stays empty here: only the number of packets missing from this release is
        // reported.
        decision.next = Next::Plan;
        decision.missingCount = missingHere;
        return decision;
    }
    // A local version file is read alone: what it cannot bring the disk to
    // from here is no success.
    if (settings.local)
        return Fail("The local version file names update " + std::to_string(number) +
                    ", which the installed files do not match (packet " +
                    chain.back().missing.front().FileName() +
                    "), and a local run fetches no older version file to patch them from");
    decision.address = WalkBackAddress(url, previous, cacheBuster);
    if (decision.address.empty())
        return Fail("Couldn't download URL: bad format.\n" + url);
    // If this is 12, the next call accepts only update 11.
    chainNumber = number;
    decision.next = Next::FetchPrevious;
    return decision;
}

VersionChain::Decision VersionChain::PlanPatches()
{
    // The disk matches this release: each newer release's patch packet, from
    // the oldest to the newest.
    for (const VersionFile& newer : chain)
    {
        // The first missing packet is used when it is a patch, otherwise the first matching one; a
        // release that offers neither adds nothing.
        const UpdatePacket* patch = nullptr;
        if (!newer.missing.empty() && !newer.missing.front().isInstall)
            patch = &newer.missing.front();
        else if (!newer.matching.empty())
            patch = &newer.matching.front();
        // chain runs from newest to oldest, so inserting at the front turns the order round: with
        // the disk at 10 and chain 12, 11, the plan becomes 11, 12. An empty chain gives an empty
        // plan, the up-to-date case.
        if (patch)
            plan.insert(plan.begin(), *patch);
    }
    Decision decision;
    decision.next = Next::Plan;
    decision.missingCount = static_cast<int>(plan.size());
    return decision;
}

VersionChain::Decision VersionChain::PlanNewestMissing()
{
    // The disk matches no known release: every missing packet of the newest.
    plan = chain.front().missing;
    // Lets UnlistedByNewest report files that only the older releases list. Evaluate has put at
    // least the current file into chain before it calls this, so front() is valid and is the
    // newest release however far the walk went.
    wholeInstall = true;
    Decision decision;
    decision.next = Next::Plan;
    decision.missingCount = static_cast<int>(plan.size());
    return decision;
}

} // namespace Fm3
