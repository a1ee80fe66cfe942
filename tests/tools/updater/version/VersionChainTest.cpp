/*
 * Drives VersionChain through the decisions an updater run makes: take a version text, compare it
 * with the installed files, ask for the previous release's text or finish with a plan of packets.
 * The fixture plays both sides, with an install folder on disk and a map of version texts in place
 * of the update host, and Walk passes each requested text back to Evaluate until the chain stops
 * asking. ReleaseFiles is the common source of the installed contents and of the hashes in the
 * version texts, so a release matches the disk exactly when its files were installed. The last
 * tests check the address and version hash helpers alone, without a folder or host.
 */
#include "tools/updater/version/VersionChain.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/version/VersionTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Fm3;
using VersionTest::PacketText;

namespace
{

// Ends with '/', so that file names can be appended directly. The packets of ReleaseText and
// NewestUrl share this folder.
const std::string HostFolder = "127.0.0.1:8080/alpha/live/de/";
// Becomes the whole query of each walk-back request, as in "41.txt.bin?1f2e3d".
const std::string WalkBuster = "1f2e3d";

// The files of release n: a data file and the game program change with
// every release, the map never does.
std::map<std::string, std::string> ReleaseFiles(int n)
{
    return {{"data/a.txt", "alpha " + std::to_string(n)},
            {"game.exe", "program " + std::to_string(n)},
            {"data/maps/m.map", "the map"}};
}

// Release n's version text: its patch packet first (the changed files), then
// the install packets of the program and of the map. Release first has no
// previous file.
std::string ReleaseText(int n, int first, const std::string& previous = std::string())
{
    // The previous name comes from the argument if one is given, is empty for release first, and
    // is otherwise the number below: release 42 names "41.txt.bin". Passing -1 as first makes no
    // release the first one, so that even release 1 names "0.txt.bin".
    const std::map<std::string, std::string> files = ReleaseFiles(n);
    const std::string number = std::to_string(n);
    // The patch and the program's install packet list the same files in the same order and so
    // share this hash: both match the disk or neither does. The map's hash is the same in every
    // release.
    const std::string changed = VersionTest::PacketHashHex(
        {{"data/a.txt", files.at("data/a.txt")}, {"game.exe", files.at("game.exe")}});
    return VersionTest::VersionText(
        VersionTest::UpdaterHashA(), HostFolder + "updater.exe", number,
        !previous.empty() ? previous
        : n == first      ? std::string()
                          : std::to_string(n - 1) + ".txt.bin",
        {{changed, HostFolder + "p" + number + ".gar", "100", "patch", {"data/a.txt", "game.exe"}},
         {changed, HostFolder + "i" + number + ".gar", "200", "", {"data/a.txt", "game.exe"}},
         {VersionTest::PacketHashHex({{"data/maps/m.map", files.at("data/maps/m.map")}}),
          HostFolder + "m" + number + ".gar",
          "300",
          "",
          {"data/maps/m.map"}}});
}

std::string FileNameOf(const std::string& address)
{
    // The query goes first, since it may hold a '/' that rfind would take for the end of the
    // folder. Without a '?' find gives npos and substr keeps the whole address.
    const std::string path = address.substr(0, address.find('?'));
    return path.substr(path.rfind('/') + 1);
}

std::string PlanNames(const VersionChain& chain)
{
    // Each name is followed by a blank, so expected texts end with one, and an empty plan gives an
    // empty text.
    std::string names;
    for (const UpdatePacket& packet : chain.GetPlan())
        names += packet.FileName() + " ";
    return names;
}

// An install folder and an update host of version texts by file name; Walk
// feeds the chain the way the download worker does.
class VersionChainWalk : public UpdaterTest::UpdaterFolder
{
protected:
    void SetUp() override
    {
        // The base class must set up first, because folder is used right after. The install folder
        // stays empty until a test calls Install, which is how the tests get a fresh installation.
        UpdaterFolder::SetUp();
        install = folder + "/game";
        ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
    }

    void Install(int n)
    {
        // Parents are made before their subfolders. mkdir fails on an existing folder, so Install
        // can run only once in a test. A failed ASSERT here leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(::mkdir((install + "/data").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((install + "/data/maps").c_str(), 0700), 0);
        for (const auto& [path, content] : ReleaseFiles(n))
            ASSERT_TRUE(WriteFileText(install + "/" + path, content));
    }

    VersionChain::Settings Settings() const
    {
        VersionChain::Settings settings;
        settings.game = "alpha";
        // The same hash that ReleaseText writes into the updater line, so the updater check passes
        // unless a test changes ownHash.
        settings.ownHash = VersionTest::UpdaterHashA();
        settings.installFolder = install;
        return settings;
    }

    // Evaluates the newest text, then every previous file the chain asks
    // for; returns the last decision.
    VersionChain::Decision Walk(VersionChain& chain, const std::string& newest, const std::string& url)
    {
        VersionChain::Decision decision = chain.Evaluate(newest, url, WalkBuster);
        // The guard ends a chain that never stops asking; the longest walk expected here takes 12
        // requests. Each text is evaluated with the address it was requested from, not with that
        // of the newest file.
        for (int guard = 0; decision.next == VersionChain::Next::FetchPrevious && guard < 100; ++guard)
        {
            // Recorded before the lookup, so a request for a file the host lacks still shows up.
            // In that case the pending FetchPrevious decision is returned, which a test expecting
            // Plan or Error then reports.
            requests.push_back(decision.address);
            const auto file = host.find(FileNameOf(decision.address));
            if (file == host.end())
                return decision;
            decision = chain.Evaluate(file->second, decision.address, WalkBuster);
        }
        return decision;
    }

    // The host maps plain file names to version texts, while requests keeps the full addresses
    // with their query, in the order asked.
    std::string install;
    std::map<std::string, std::string> host;
    std::vector<std::string> requests;
};

// The installation id is standard Base64 and here holds a '/'.
const std::string NewestUrl = HostFolder + "_main.txt.bin?r=9a8b7c&i=ab/cd+ef==";

} // namespace

TEST_F(VersionChainWalk, OlderInstallationFetchesBackToItsReleaseAndPlansThePatches)
{
    Install(40);
    // The host serves every older release, so a walk that went past release 40 would succeed and
    // be seen in requests.
    for (int n = 0; n <= 41; ++n)
        host[std::to_string(n) + ".txt.bin"] = ReleaseText(n, 0);

    VersionChain chain(Settings());
    const VersionChain::Decision decision = Walk(chain, ReleaseText(42, 0), NewestUrl);
    ASSERT_EQ(decision.next, VersionChain::Next::Plan) << decision.errorText;
    EXPECT_EQ(requests, (std::vector<std::string>{HostFolder + "41.txt.bin?" + WalkBuster,
                                                  HostFolder + "40.txt.bin?" + WalkBuster}));
    // Neither the patch of 42 nor that of 41 matches the disk, but that of 40 does and ends the
    // walk. The plan runs from old to new, opposite to the order of reading. Three files were
    // read: 42, 41 and 40.
    EXPECT_EQ(PlanNames(chain), "p41.gar p42.gar ");
    EXPECT_EQ(chain.GetFilesRead(), 3);
    EXPECT_EQ(chain.GetChainNumber(), 41);
    EXPECT_EQ(chain.GetNewestNumber(), 42);
    EXPECT_EQ(chain.GetVersionHash(), "alpha.42");
}

TEST_F(VersionChainWalk, UpToDateInstallationPlansNothing)
{
    Install(42);
    VersionChain chain(Settings());
    const VersionChain::Decision decision = Walk(chain, ReleaseText(42, 0), NewestUrl);
    ASSERT_EQ(decision.next, VersionChain::Next::Plan) << decision.errorText;
    // The host is empty here: the newest text alone must settle that all packets match.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(PlanNames(chain), "");
    EXPECT_EQ(decision.missingCount, 0);
}

TEST_F(VersionChainWalk, FreshInstallationWalksToTheFirstReleaseAndPlansEveryPacketOfTheNewest)
{
    for (int n = 30; n <= 41; ++n)
        host[std::to_string(n) + ".txt.bin"] = ReleaseText(n, 30);

    VersionChain chain(Settings());
    const VersionChain::Decision decision = Walk(chain, ReleaseText(42, 30), NewestUrl);
    ASSERT_EQ(decision.next, VersionChain::Next::Plan) << decision.errorText;
    // Nothing on disk matches, so the walk covers 41 down to 30, which are 12 requests, and stops
    // at 30 because it names no previous file. With the newest text that makes 13 files read. The
    // patches of the older releases are left out of the plan, as the install packets of 42 bring
    // every file.
    EXPECT_EQ(requests.size(), 12u);
    EXPECT_EQ(requests.back(), HostFolder + "30.txt.bin?" + WalkBuster);
    EXPECT_EQ(PlanNames(chain), "p42.gar i42.gar m42.gar ");
    EXPECT_EQ(decision.missingCount, 3);
    EXPECT_EQ(chain.GetFilesRead(), 13);
}

TEST_F(VersionChainWalk, ReleaseZeroEndsTheWalkEvenWithAPreviousName)
{
    // Release 0 names a previous file that the host does not have. Following that name would add a
    // third request and leave the decision at FetchPrevious instead of Plan.
    host["0.txt.bin"] = ReleaseText(0, -1, "minus.txt.bin");
    host["1.txt.bin"] = ReleaseText(1, -1);
    VersionChain chain(Settings());
    const VersionChain::Decision decision = Walk(chain, ReleaseText(2, -1), NewestUrl);
    ASSERT_EQ(decision.next, VersionChain::Next::Plan) << decision.errorText;
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(PlanNames(chain), "p2.gar i2.gar m2.gar ");
}

// A chain must step down one release at a time: one naming itself, or one
// whose numbers do not fall, ends with an error instead of walking for
// ever, and one that falls by more (an older release served for the one
// asked for) with an error instead of skipping the releases between.
TEST_F(VersionChainWalk, ChainsThatDoNotStepDownByOneEnd)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> host;
        const char* error;
    };
    // The number asked for is counted down from the newest release and not read from the file
    // name: in the first case the request goes to "42.txt.bin", yet the error says that update 41
    // was asked for. In the loop, 41 arrives as expected and names "42.txt.bin", so the second
    // request expects 40 and gets 42.
    const Case cases[] = {
        {"names itself",
         {{"42.txt.bin", ReleaseText(42, 0, "42.txt.bin")}},
         "Bad version chain: update 41 was asked for, update 42 came"},
        {"rises",
         {{"41.txt.bin", ReleaseText(43, 0)}},
         "Bad version chain: update 41 was asked for, update 43 came"},
        {"loops",
         {{"41.txt.bin", ReleaseText(41, 0, "42.txt.bin")}, {"42.txt.bin", ReleaseText(42, 0)}},
         "Bad version chain: update 40 was asked for, update 42 came"},
        {"skips a release",
         {{"41.txt.bin", ReleaseText(40, 0)}},
         "Bad version chain: update 41 was asked for, update 40 came"},
    };
    for (const Case& c : cases)
    {
        // The cases share one fixture, so the host is replaced and the old requests are dropped.
        // Nothing is installed, so no release matches the disk and ends the walk early.
        host = c.host;
        requests.clear();
        VersionChain chain(Settings());
        const std::string newest =
            std::string(c.name) == "names itself" ? ReleaseText(42, 0, "42.txt.bin") : ReleaseText(42, 0);
        const VersionChain::Decision decision = Walk(chain, newest, NewestUrl);
        EXPECT_EQ(decision.next, VersionChain::Next::Error) << c.name;
        EXPECT_EQ(decision.errorText, c.error) << c.name;
        // The loop is found at its second request, the other chains at their first.
        EXPECT_LE(requests.size(), 2u) << c.name;
    }
}

// What the newest version file decides before any walking: the updater
// check, the refusal of a replayed older release, and the runs that walk
// nothing back.
TEST_F(VersionChainWalk, NewestFileDecidesUpdaterReplayAndCheckOnlyRuns)
{
    // Against release 42 the installed program and data file are old while the map matches. That
    // leaves p42.gar and i42.gar missing, the 2 that the check-only case counts.
    Install(40);
    const std::string otherHash(64, 'c');
    struct Case
    {
        const char* name;
        std::string ownHash;
        bool nohash;
        bool checkOnly;
        bool local;
        // The highest release accepted so far; -1 lies below every release number, 0 included, and
        // so refuses none. A newest release equal to it is accepted, a lower one refused.
        std::int64_t highestAccepted;
        VersionChain::Next next;
        int missingCount;
        const char* error;
    };
    // The order of the checks shows where two conditions meet: with a differing hash and a
    // replayed release, the refusal wins over FetchUpdater. With nohash the differing hash is
    // passed over and the walk back begins.
    const Case cases[] = {
        {"own hash differs", otherHash, false, false, false, -1, VersionChain::Next::FetchUpdater, 0, ""},
        {"own hash differs, nohash", otherHash, true, false, false, -1, VersionChain::Next::FetchPrevious, 0,
         ""},
        {"replayed older release", VersionTest::UpdaterHashA(), false, false, false, 43,
         VersionChain::Next::Error, 0,
         "Refused version file: update 42 is older than update 43 accepted before"},
        {"replay refused before the updater check", otherHash, false, false, false, 43,
         VersionChain::Next::Error, 0,
         "Refused version file: update 42 is older than update 43 accepted before"},
        {"the same release again", VersionTest::UpdaterHashA(), false, false, false, 42,
         VersionChain::Next::FetchPrevious, 0, ""},
        {"check only counts the missing packets", VersionTest::UpdaterHashA(), false, true, false, -1,
         VersionChain::Next::Plan, 2, ""},
        {"a local file that would need the walk back", VersionTest::UpdaterHashA(), false, false, true, -1,
         VersionChain::Next::Error, 0,
         "The local version file names update 42, which the installed files do not match (packet "
         "p42.gar), and a local run fetches no older version file to patch them from"},
    };
    for (const Case& c : cases)
    {
        VersionChain::Settings settings = Settings();
        settings.ownHash = c.ownHash;
        settings.nohash = c.nohash;
        settings.checkOnly = c.checkOnly;
        settings.local = c.local;
        settings.highestAccepted = c.highestAccepted;
        VersionChain chain(settings);
        // Evaluate is called once, without Walk, because only the first decision counts here and
        // the host is empty.
        const VersionChain::Decision decision = chain.Evaluate(ReleaseText(42, 0), NewestUrl, WalkBuster);
        EXPECT_EQ(decision.next, c.next) << c.name;
        EXPECT_EQ(decision.errorText, c.error) << c.name;
        EXPECT_EQ(decision.missingCount, c.missingCount) << c.name;
        // This holds for the check-only run too: it answers Plan with a count, but puts no packets
        // in the plan.
        EXPECT_EQ(chain.GetPlan().size(), 0u) << c.name;
        if (c.next == VersionChain::Next::FetchUpdater)
        {
            // Address and hash are those of the version text's updater line; the hash is the one
            // the fetched program is expected to have, not the differing one of the running
            // updater.
            EXPECT_EQ(decision.address, HostFolder + "updater.exe") << c.name;
            EXPECT_EQ(decision.expectedHash, VersionTest::UpdaterHashA()) << c.name;
            EXPECT_EQ(decision.fileName, "updater.exe") << c.name;
        }
        if (c.next != VersionChain::Next::Error)
        {
            EXPECT_EQ(chain.GetVersionHash(), "alpha.42") << c.name;
            EXPECT_EQ(chain.GetNewestNumber(), 42) << c.name;
        }
    }
}

TEST_F(VersionChainWalk, ParseErrorsEndTheCheck)
{
    VersionChain chain(Settings());
    // The blank behind the magic is enough to break the exact comparison. The parser's message is
    // passed on unchanged, and no version hash is set.
    const VersionChain::Decision decision = chain.Evaluate("MagicVersionFile ", NewestUrl, WalkBuster);
    EXPECT_EQ(decision.next, VersionChain::Next::Error);
    EXPECT_EQ(decision.errorText, "Bad VersionFile! (no magic) line 0");
    EXPECT_EQ(chain.GetVersionHash(), "");
}

// The folder of a walk-back request ends at the last '/' of the path: the
// installation id in the query is standard Base64 and may hold '/'.
TEST(VersionChainAddress, WalkBackCutsThePathBeforeTheQuery)
{
    struct Case
    {
        std::string url;
        std::string expected;
    };
    // The old query is dropped and the new one put in its place, whether or not the address had
    // one. An address without a '/' before its query has no folder to go back to and gives an
    // empty text.
    const Case cases[] = {
        {"127.0.0.1:8080/alpha/live/de/_main.txt.bin?r=1a2b&i=ab/cd+ef==",
         "127.0.0.1:8080/alpha/live/de/41.txt.bin?1f2e3d"},
        {"127.0.0.1:8080/alpha/live/de/_main.txt.bin?r=1a2b&i=ab+cdef==",
         "127.0.0.1:8080/alpha/live/de/41.txt.bin?1f2e3d"},
        {"up.example/alpha/live/de/42.txt.bin?77aa", "up.example/alpha/live/de/41.txt.bin?1f2e3d"},
        {"up.example/alpha/live/de/42.txt.bin", "up.example/alpha/live/de/41.txt.bin?1f2e3d"},
        {"up.example/_main.txt.bin?i=/x/y/", "up.example/41.txt.bin?1f2e3d"},
        {"up.example?i=a/b", ""},
        {"up.example", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionChain::WalkBackAddress(c.url, "41.txt.bin", "1f2e3d"), c.expected) << c.url;
}

// Every packet address must lie in the folder of the version path asked
// for: a ".." or "." part, an empty one or a backslash, written as it is or
// percent-escaped, would leave it while its text still begins with the
// folder.
TEST(VersionChainAddress, APacketAddressMustLieInTheVersionFolder)
{
    const std::string folder = "/alpha/live/de/";
    // Host and port are passed over and the query is not judged; only the path between them
    // counts. It is decoded before it is compared: "%2f" is a '/', so "alpha%2flive" is in the
    // folder, while "%2e%2e%2ftest" becomes "../test" and is not. An escape without two hex digits
    // is refused, and so is the folder itself without a file name. The '/' at the end of folder
    // keeps "/alpha/live/derived/" out.
    const struct
    {
        const char* address;
        bool under;
    } cases[] = {
        {"h:80/alpha/live/de/r42_patch.gar", true},
        {"h/alpha/live/de/sub/r42_patch.gar", true},
        {"h:80/alpha/live/de/r42_patch.gar?q=/../x", true},
        {"h:80/alpha/live/de/../test/de/r50_patch.gar", false},
        {"h:80/alpha/live/de/sub/../../../test/de/r50_patch.gar", false},
        {"h:80/alpha/live/de/./r42_patch.gar", false},
        {"h:80/alpha/live/de//r42_patch.gar", false},
        {"h:80/alpha/live/de/sub\\..\\r42_patch.gar", false},
        {"h:80/alpha/test/de/r50_patch.gar", false},
        // Percent-decoded as the host reads it; any host and port.
        {"h:80/alpha/live/de/%2e%2e/%2e%2e/beta/live/de/r9_patch.gar", false},
        {"h:80/alpha/live/de/%2E%2e/test/de/r50_patch.gar", false},
        {"h:80/alpha/live/de/.%2e/test/de/r50_patch.gar", false},
        {"h:80/alpha/live/de/%2e%2e%2ftest/de/r50_patch.gar", false},
        {"h:80/alpha/live/de/sub/%2e/r42_patch.gar", false},
        {"h:80/alpha/live/de/%2e%2e%5cr50_patch.gar", false},
        {"h:80/alpha/live/de/r42%2", false},
        {"h:80/alpha/live/de/r42%zz_patch.gar", false},
        {"h:80/alpha%2flive/de/r42_patch.gar", true},
        {"h:80/alpha/live/de/r%34%32_patch.gar", true},
        {"h:80/alpha/live/de/r42_patch.gar?x=%2e%2e", true},
        {"mirror.example:8080/alpha/live/de/r42_patch.gar", true},
        {"h:80/alpha/live/de/", false},
        {"h:80/alpha/live/derived/r42_patch.gar", false},
        {"127.0.0.1", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(VersionChain::IsUnderFolder(row.address, folder), row.under) << row.address;
}

TEST(VersionChainAddress, VersionHashNamesGameReleaseAndModules)
{
    // The parts are joined with dots, modules in the order given and not sorted; without modules
    // no dot follows the number.
    EXPECT_EQ(VersionChain::MakeVersionHash("alpha", 42, {}), "alpha.42");
    EXPECT_EQ(VersionChain::MakeVersionHash("alpha", 42, {"maps"}), "alpha.42.maps");
    EXPECT_EQ(VersionChain::MakeVersionHash("alpha", 0, {"maps", "cars"}), "alpha.0.maps.cars");
}
