/*
 * Feeds version texts to ParseVersionFile and checks what it makes of them: the header fields, the
 * packets, or an error naming the line at fault. The parser also sorts the packets by comparing
 * their hashes with the files under an install folder, into a matching and a missing list. Most
 * texts are built by VersionText or by OnePacket, which puts the file name under test on a known
 * line. The last test ties the parser to IsUpdaterOwnFile, which must give the same verdict on a
 * path.
 */
#include "tools/updater/version/VersionFile.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/version/VersionTestSupport.h"

#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/packet/PacketInstaller.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterState.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/stat.h>

using namespace Fm3;
using VersionTest::PacketText;
using VersionTest::VersionText;

namespace
{

// Has the length of a real hash text; the tests that use it are about parsing, not about files on
// disk.
const std::string PacketHash1(64, '1');
const std::string VersionHead =
    "MagicVersionFile\r\n" + std::string(64, 'a') + " up.example:8080/live/updater.exe\r\n";

std::string OnePacket(const std::string& fileLine)
{
    return VersionHead + "42\r\n41.txt.bin\r\n\r\n" + PacketHash1 + " h/p.gar 10\r\n" + fileLine + "\r\n\r\n";
}

class VersionFileText : public UpdaterTest::UpdaterFolder
{
};

} // namespace

TEST_F(VersionFileText, ParsesOrFailsWithTheLineThatBrokeIt)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* error; // "" for a file that parses
        const char* types; // per packet in file order: 'P' patch, 'I' install
    };
    const Case cases[] = {
        {"CR LF line ends, every kind of type",
         VersionText(std::string(64, 'a'), "up.example:8080/live/updater.exe", "42", "41.txt.bin",
                     {{PacketHash1, "h/a.gar", "10", "PATCH", {"data/a.txt", "data/b.txt"}},
                      {PacketHash1, "h/b.gar", "20", "", {"game.exe"}},
                      {PacketHash1, "h/c.gar", "30", "full", {"c"}},
                      {PacketHash1, "h/d.gar", "40", "patch", {"d"}},
                      {PacketHash1, "h/e.gar", "50", "install", {"e"}}}),
         "", "PIIPI"},
        {"the CR LF after the last file name closes the last packet",
         VersionHead + "42\r\n41.txt.bin\r\n\r\n" + PacketHash1 + " h/p.gar 10 patch\r\ndata/a.txt\r\n", "",
         "P"},
        {"a run of CRs and blanks between header fields count as one",
         VersionHead + "42\r\r\n41.txt.bin\r\n\r\n" + PacketHash1 +
             "   h/p.gar  10\r\r\r\ndata/a.txt\r\n\r\n",
         "", "I"},
        {"a first release without packets", VersionHead + "0\r\n\r\n\r\n", "", ""},
        {"the text ends right after a file name",
         VersionHead + "42\r\n41.txt.bin\r\n\r\n" + PacketHash1 + " h/p.gar 10\r\ndata/a.txt",
         "Bad VersionFile! (end of file) line 7", ""},
        {"LF line ends alone are one line", "MagicVersionFile\n" + std::string(64, 'a') + " h/u.exe\n1\n\n\n",
         "Bad VersionFile! (no magic) line 0", ""},
        {"exactly the magic", "MagicVersionFile", "Bad VersionFile! (short file) line 1", ""},
        {"the magic with a trailing blank",
         "MagicVersionFile \r\n" + std::string(64, 'a') + " h/u.exe\r\n1\r\n\r\n\r\n",
         "Bad VersionFile! (no magic) line 0", ""},
        {"no text", "", "Bad VersionFile! (short file) line 0", ""},
        {"four lines", VersionHead + "42\r\n41.txt.bin", "Bad VersionFile! (short file) line 4", ""},
        {"updater line without a blank", "MagicVersionFile\r\nabc\r\n1\r\n\r\n\r\n",
         "Bad VersionFile! (no space) line 1", ""},
        {"updater line with its only blank first", "MagicVersionFile\r\n h/u.exe\r\n1\r\n\r\n\r\n",
         "Bad VersionFile! (no space) line 1", ""},
        {"updater address without a slash", "MagicVersionFile\r\nabc updater.exe\r\n1\r\n\r\n\r\n",
         "Bad VersionFile! (no slash) line 1", ""},
        {"update number not beginning with a digit", VersionHead + "x42\r\n\r\n\r\n",
         "Bad VersionFile! (update number) line 2", ""},
        {"update number beyond 64 bits", VersionHead + "99999999999999999999\r\n\r\n\r\n",
         "Bad VersionFile! (update number) line 2", ""},
        {"packet header of blanks", VersionHead + "42\r\n\r\n\r\n   \r\nx\r\n\r\n",
         "Bad VersionFile! (no paket hash) line 5", ""},
        {"packet header without address", VersionHead + "42\r\n\r\n\r\n" + PacketHash1 + "\r\nx\r\n\r\n",
         "Bad VersionFile! (no paket url) line 5", ""},
        {"packet header without size", VersionHead + "42\r\n\r\n\r\n" + PacketHash1 + " h/p.gar\r\nx\r\n\r\n",
         "Bad VersionFile! (no paket size) line 5", ""},
        {"packet size not a number",
         VersionHead + "42\r\n\r\n\r\n" + PacketHash1 + " h/p.gar big\r\nx\r\n\r\n",
         "Bad VersionFile! (no paket size) line 5", ""},
        {"file above the folder", OnePacket("../x"), "Bad VersionFile! (bad path) line 6", ""},
        {"absolute file", OnePacket("/abs"), "Bad VersionFile! (bad path) line 6", ""},
        {"file climbing out", OnePacket("a/../../x"), "Bad VersionFile! (bad path) line 6", ""},
        {"file with a backslash", OnePacket("a\\b"), "Bad VersionFile! (bad path) line 6", ""},
        {"file with a drive", OnePacket("C:x"), "Bad VersionFile! (bad path) line 6", ""},
        {"file with an empty component", OnePacket("a//b"), "Bad VersionFile! (bad path) line 6", ""},
        {"file naming a folder", OnePacket("a/"), "Bad VersionFile! (bad path) line 6", ""},
        {"file with a NUL", OnePacket(std::string("a\0b", 3)), "Bad VersionFile! (bad path) line 6", ""},
        {"file with a line feed", OnePacket("fake\nforged"), "Bad VersionFile! (bad path) line 6", ""},
        {"file with a tab", OnePacket("a\tb"), "Bad VersionFile! (bad path) line 6", ""},
        // "./a.txt" and "gui/./gui.xml" are "a.txt" and "gui/gui.xml" under
        // a second name: two packets could then give one file two contents.
        {"file named with a leading dot part", OnePacket("./a.txt"), "Bad VersionFile! (bad path) line 6",
         ""},
        {"file named with an inner dot part", OnePacket("gui/./gui.xml"),
         "Bad VersionFile! (bad path) line 6", ""},
        {"packet address with an escape",
         VersionHead + "42\r\n\r\n\r\n" + PacketHash1 + " h/p\x1b.gar 10\r\nx\r\n\r\n",
         "Bad VersionFile! (bad path) line 5", ""},
        {"previous file with a line feed", VersionHead + "42\r\n41\n.txt.bin\r\n\r\n",
         "Bad VersionFile! (bad path) line 3", ""},
        {"updater address with a tab", "MagicVersionFile\r\nabc h/u\tpdater\r\n1\r\n\r\n\r\n",
         "Bad VersionFile! (bad path) line 1", ""},
        // A release lists each file in one install packet and at most one
        // patch: listed in two of a kind, its two packets could give it two
        // contents, and every run would put the other one in place.
        {"one path in a patch and an install packet",
         VersionText(std::string(64, 'a'), "h/updater.exe", "42", "41.txt.bin",
                     {{PacketHash1, "h/p.gar", "10", "patch", {"data/a.txt"}},
                      {PacketHash1, "h/i.gar", "20", "", {"data/a.txt", "data/b.txt"}}}),
         "", "PI"},
        {"one path twice in one packet (its archive cannot match)",
         VersionText(std::string(64, 'a'), "h/updater.exe", "42", "41.txt.bin",
                     {{PacketHash1, "h/i.gar", "20", "", {"data/a.txt", "data/a.txt"}}}),
         "", "I"},
        {"one path in two install packets",
         VersionText(std::string(64, 'a'), "h/updater.exe", "42", "41.txt.bin",
                     {{PacketHash1, "h/i1.gar", "10", "", {"data/a.txt", "data/b.txt"}},
                      {PacketHash1, "h/i2.gar", "20", "", {"data/c.txt", "data/a.txt"}}}),
         "Bad VersionFile! (path in two packets) line 11", ""},
        {"one path in two patch packets",
         VersionText(std::string(64, 'a'), "h/updater.exe", "42", "41.txt.bin",
                     {{PacketHash1, "h/p1.gar", "10", "patch", {"data/a.txt"}},
                      {PacketHash1, "h/p2.gar", "20", "patch", {"data/a.txt"}}}),
         "Bad VersionFile! (path in two packets) line 9", ""},
    };
    for (const Case& c : cases)
    {
        // A new object for each case, so that no error or packet of the case before can show up in
        // this one.
        VersionFile file;
        const bool parsed = ParseVersionFile(c.text, file);
        // An empty error text means that the case must parse. The return value and the failed flag
        // say the same thing in opposite senses, and both are checked.
        EXPECT_EQ(parsed, *c.error == 0) << c.name;
        EXPECT_EQ(file.failed, *c.error != 0) << c.name;
        EXPECT_EQ(file.errorText, c.error) << c.name;
        // The packets of a text that failed are not looked at, so those cases leave types empty.
        if (!parsed)
            continue;
        std::string types;
        // No install folder is given, and all packets are expected in missing, in the order of the
        // text; matching must stay empty.
        for (const UpdatePacket& packet : file.missing)
            types += packet.isInstall ? 'I' : 'P';
        EXPECT_EQ(types, c.types) << c.name;
        EXPECT_TRUE(file.matching.empty()) << c.name;
    }
}

TEST_F(VersionFileText, KeepsTheHeaderAndEveryPacketField)
{
    // The size does not fit in 32 bits, whose unsigned maximum is 4294967295, so storing it in a
    // narrower type on the way would show. The updater's file name is what follows the last '/' of
    // its address.
    VersionFile file;
    ASSERT_TRUE(ParseVersionFile(
        VersionText(
            std::string(64, 'b'), "up.example:8080/live/de/updater.exe", "42", "41.txt.bin",
            {{PacketHash1, "up.example/live/p42.gar", "123456789012", "patch", {"data/a.txt", "game.exe"}}}),
        file))
        << file.errorText;
    EXPECT_EQ(file.updaterHash, std::string(64, 'b'));
    EXPECT_EQ(file.updaterAddress, "up.example:8080/live/de/updater.exe");
    EXPECT_EQ(file.updaterFileName, "updater.exe");
    EXPECT_EQ(file.updateNumber, 42);
    EXPECT_EQ(file.previousFile, "41.txt.bin");
    ASSERT_EQ(file.missing.size(), 1u);
    const UpdatePacket& packet = file.missing[0];
    EXPECT_EQ(packet.hash, PacketHash1);
    EXPECT_EQ(packet.address, "up.example/live/p42.gar");
    EXPECT_EQ(packet.FileName(), "p42.gar");
    EXPECT_EQ(packet.size, 123456789012LL);
    EXPECT_FALSE(packet.isInstall);
    EXPECT_EQ(packet.files, (std::vector<std::string>{"data/a.txt", "game.exe"}));
}

// Packets are sorted by the files under the install folder: an exact,
// case-sensitive comparison of the hash text, a packet with a missing file
// never matching, file order kept in both lists.
TEST_F(VersionFileText, SortsPacketsByTheFilesOnDisk)
{
    const std::string install = folder + "/game";
    ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((install + "/data").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(install + "/data/a.txt", "alpha"));
    ASSERT_TRUE(WriteFileText(install + "/data/b.txt", "beta"));
    ASSERT_TRUE(WriteFileText(install + "/data/c.txt", "gamma"));
    ASSERT_TRUE(WriteFileText(install + "/data/d.txt", "delta"));

    // Hashed in the order in which the packet lists the files, since the order is part of the
    // hash.
    const std::string ab = VersionTest::PacketHashHex({{"data/a.txt", "alpha"}, {"data/b.txt", "beta"}});
    const std::string c = VersionTest::PacketHashHex({{"data/c.txt", "gamma"}});
    // The right hash with its letters in capitals: the file on disk is correct, and only the case
    // of the text keeps the packet from matching.
    std::string dUpper = VersionTest::PacketHashHex({{"data/d.txt", "delta"}});
    for (char& digit : dUpper)
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    // Only the first packet matches. The second has the hash of another content of a.txt, and the
    // fourth the hash in capitals. The third has the correct hash of c.txt alone but also lists a
    // file that is not there, which must not be passed over as if it were not listed.
    const std::string text =
        VersionText(std::string(64, 'a'), "h/updater.exe", "3", "2.txt.bin",
                    {{ab, "h/1.gar", "1", "", {"data/a.txt", "data/b.txt"}},
                     {VersionTest::PacketHashHex({{"data/a.txt", "old alpha"}}), "h/2.gar", "1", "patch", {"data/a.txt"}},
                     {c, "h/3.gar", "1", "", {"data/c.txt", "data/not-there.txt"}},
                     {dUpper, "h/4.gar", "1", "", {"data/d.txt"}}});

    VersionFile file;
    ASSERT_TRUE(ParseVersionFile(text, file, install)) << file.errorText;
    std::string matching, missing;
    for (const UpdatePacket& packet : file.matching)
        matching += packet.FileName() + " ";
    for (const UpdatePacket& packet : file.missing)
        missing += packet.FileName() + " ";
    // Both lists keep the order of the text, so 2, 3 and 4 follow one another although they are
    // missing for different reasons.
    EXPECT_EQ(matching, "1.gar ");
    EXPECT_EQ(missing, "2.gar 3.gar 4.gar ");

    // The same text read from another folder matches nothing there.
    ASSERT_TRUE(ParseVersionFile(text, file, folder));
    // The files lie one level deeper, under "game", so none is found from here. The same object
    // was parsed into twice: the first result must be replaced, or 1.gar would still be in
    // matching and missing would hold 3 + 4 = 7 packets.
    EXPECT_TRUE(file.matching.empty());
    EXPECT_EQ(file.missing.size(), 4u);
}

// No packet may name a file the updater keeps for itself: the version file
// that lists one is refused at its line, before anything is fetched. A file
// of such a name that is not the updater's is the game's.
TEST_F(VersionFileText, RefusesAPacketNamingAFileTheUpdaterKeepsForItself)
{
    // The leading "./" is deliberate: a packet lists the plain form "settings/my.cfg", and the two
    // must be taken for the same file.
    Updater().configFile = String("./settings/my.cfg");
    // The fixed names count only at the top of the install folder, so "data/config.bin" and
    // "data/updater" belong to the game. They count as a folder too, as in "updater.log/x", and
    // "Updater" is caught in spite of its capital. Names like "x.Ab12cD.updating" are caught in
    // any part of a path, but "a.txt.updating", without the middle part, is not. The configured
    // file is matched by its whole path, so its neighbour "settings/other.cfg" stays free.
    const struct
    {
        std::string path;
        bool own;
    } cases[] = {
        {"config.bin", true},
        {"updater.log", true},
        {"watchdog.log", true},
        {CommitJournal::FileName, true},
        {DownloadFileName, true},
        {"updater", true},
        {"Updater", true},
        {"updater.log/x", true},
        {"0a1b2c_updater", true},
        {"a.txt.Ab12cD.updating", true},
        {"data/x.Ab12cD.updating/y.txt", true},
        {"settings/my.cfg", true},
        {"data/config.bin", false},
        {"data/updater", false},
        {"updater.bmp", false},
        {"updaters/a.txt", false},
        {"game.log", false},
        {"x_updater", false},
        {"a.txt.updating", false},
        {"settings/other.cfg", false},
    };
    for (const auto& row : cases)
    {
        // Adds the path to the message of each failing check in this round, as the checks
        // themselves do not name it.
        SCOPED_TRACE(row.path);
        EXPECT_EQ(IsUpdaterOwnFile(row.path), row.own);
        VersionFile file;
        EXPECT_EQ(ParseVersionFile(OnePacket(row.path), file), !row.own);
        EXPECT_EQ(file.errorText, row.own ? "Bad VersionFile! (own file) line 6" : "");
    }
}
