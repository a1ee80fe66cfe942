/*
 * Checks that a file's path decides its installed bytes: programs stay unchanged, while other
 * files are scrambled in place with the path as an input. Whole buffers are compared with a direct
 * scrambler call, then serve as the reference for a stream fed the same bytes in consecutive
 * pieces.
 */
#include "tools/packet/InstalledForm.h"
#include "engine/crypto/FileScrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

TEST(InstalledForm, ProgramsAreKnownByExtensionOrName)
{
    // Extensions match in any letter case but bare names do not, so "Game.Exe" is a program and
    // "Game" is not. Only the last path component counts: "data.exe/a.txt" is data.
    const struct
    {
        const char* path;
        bool program;
    } cases[] = {
        {"game.exe", true},   {"bin/x.DLL", true},    {"lib/libfm.so", true},
        {"game", true},       {"updater", true},      {"tools/updater", true},
        {"Game.Exe", true},   {"data/a.txt", false},  {"game.txt", false},
        {"data/game", true},  {"Game", false},        {"x.so.1", false},
        {"x.exe.txt", false}, {"exe", false},         {".so", true},
        {"mygame", false},    {"updater.log", false}, {"data.exe/a.txt", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Fm3::IsProgramFile(row.path), row.program) << row.path;
}

TEST(InstalledForm, DataFilesAreScrambledWithTheirPathProgramsKeptAsTheyAre)
{
    std::string data = "some data";
    Fm3::MakeInstalledForm("data/a.txt", data.data(), data.size());
    std::string expected = "some data";
    Fm3::ScrambleData(Fm3::String("data/a.txt"), expected.data(), static_cast<int>(expected.size()));
    EXPECT_EQ(data, expected);
    // Without this the test would also pass if neither call changed the bytes.
    EXPECT_NE(data, "some data");

    for (const char* program : {"game", "updater", "x.so", "game.exe", "x.dll"})
    {
        std::string bytes = "program bytes";
        Fm3::MakeInstalledForm(program, bytes.data(), bytes.size());
        EXPECT_EQ(bytes, "program bytes") << program;
    }
}

// Unpacked piece by piece, a file gets its installed form piece by piece:
// any cut gives what the whole does.
TEST(InstalledForm, AStreamInPiecesGivesTheWholeFilesForm)
{
    std::string bytes;
    // The i / 13 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 19.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7 + i / 13);
    for (const char* path : {"data/a.txt", "Data\\B.TXT", "game.exe"})
    {
        std::string whole = bytes;
        Fm3::MakeInstalledForm(path, whole.data(), whole.size());
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{333}, bytes.size()})
        {
            std::string pieces = bytes;
            Fm3::InstalledFormStream stream(path);
            for (std::size_t at = 0; at < pieces.size(); at += piece)
                stream.Apply(pieces.data() + at, std::min(piece, pieces.size() - at));
            // With pieces of 333 the last call gets the single byte left of 1000.
            EXPECT_EQ(pieces, whole) << path << " in pieces of " << piece;
        }
    }
}

} // namespace
