// Fuzzes the version-file parser with the text it reads after decryption and
// unpacking, against an install folder holding one file, so that matching
// packets are reached too. Whatever the text, the parser either fails with
// one of its line texts or yields packets whose files all lie under the
// install folder.

#include "FuzzSeeds.h"

#include "tools/updater/digest/FileDigest.h"
#include "tools/updater/version/VersionFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;

namespace
{

// Stays empty until mkdtemp has made the folder, and RemoveInstallFolder takes empty as nothing to
// delete. Each input is parsed against this one folder.
std::string installFolder;
const char InstalledFile[] = "data/a.txt";
const char InstalledContent[] = "alpha";

// Works from the inside out, since rmdir takes only empty directories. Results are ignored, so a
// folder that was only partly built is removed as far as it exists.
void RemoveInstallFolder()
{
    if (installFolder.empty())
        return;
    ::unlink((installFolder + "/" + InstalledFile).c_str());
    ::rmdir((installFolder + "/data").c_str());
    ::rmdir(installFolder.c_str());
}

bool MakeInstallFolder()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp needs the six trailing X characters and overwrites them in place, so the string
    // holds the real folder name afterwards. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/version-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    installFolder = pattern;
    std::atexit(RemoveInstallFolder);
    if (::mkdir((installFolder + "/data").c_str(), 0700) != 0)
        return false;
    std::FILE* file = std::fopen((installFolder + "/" + InstalledFile).c_str(), "wb");
    if (!file)
        return false;
    std::fputs(InstalledContent, file);
    // Buffered text may reach the disk only on closing, so a late write error shows up here.
    return std::fclose(file) == 0;
}

std::string DictionaryEntry(const std::string& text)
{
    std::string line = "\"";
    for (const unsigned char c : text)
    {
        // Quotes, backslashes and bytes outside printable ASCII become hex escapes, so a carriage
        // return and line feed turn into \x0d\x0a. The unsigned loop variable keeps bytes from
        // 0x80 up from turning negative.
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
        {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            line += escaped;
        }
        else
            line += static_cast<char>(c);
    }
    return line + "\"\n";
}

void WriteSeedsAndDictionary()
{
    // The array's closing null is left out, as fputs leaves it out of the file, so this digest is
    // that of the installed file.
    const std::string alpha =
        DigestToHex(Sha256Buffer(InstalledContent, sizeof InstalledContent - 1)).GetText();
    const std::string updater = std::string(64, 'a') + " up.example:8080/alpha/live/de/updater.exe";
    const std::string head = "MagicVersionFile\r\n" + updater + "\r\n";
    // The first three name the installed file with its true digest, so mutation starts next to a
    // matching packet. The others vary line ends and length: bare line feeds, empty lines, and a
    // text that stops after its first line.
    const std::string seeds[] = {
        head + "42\r\n41.txt.bin\r\n\r\n" + alpha + " up.example/p42.gar 100 patch\r\n" + InstalledFile +
            "\r\n\r\n" + std::string(64, '1') +
            " up.example/i42.gar 200\r\ngame.exe\r\ndata/maps/m.map\r\n\r\n",
        head + "0\r\n\r\n\r\n" + alpha + " up.example/i0.gar 5 full\r\n" + InstalledFile + "\r\n",
        head + "7\r\r\n6.txt.bin\r\n\r\n\r\n" + alpha + "   up.example/p7.gar  1  PATCH\r\n" + InstalledFile,
        "MagicVersionFile\n" + updater + "\n1\n\n\n",
        "MagicVersionFile",
    };
    int n = 0;
    for (const std::string& seed : seeds)
        FuzzSeeds::Write("version" + std::to_string(n++) + ".txt", seed);

    const char* path = std::getenv("FM_FUZZ_DICT");
    if (!path || !*path)
        return;
    std::FILE* file = std::fopen(path, "w");
    if (!file)
        return;
    for (const std::string& entry :
         {std::string("MagicVersionFile"), std::string("\r\n"), std::string("\r\n\r\n"), std::string("patch"),
          std::string("PATCH"), std::string("../"), std::string(".txt.bin"), std::string("\\"),
          std::string(":"), std::string("//"), std::string(InstalledFile), alpha})
        std::fputs(DictionaryEntry(entry).c_str(), file);
    std::fclose(file);
}

void Check(bool condition)
{
    // Traps in every build, where an assert would vanish with NDEBUG.
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!MakeInstallFolder())
    {
        std::fprintf(stderr, "version_file_fuzz: no install folder\n");
        std::abort();
    }
    WriteSeedsAndDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Version files are refused above 1 MiB before they are opened.
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    VersionFile file;
    const bool parsed = ParseVersionFile(text, file, installFolder);
    // Exactly one of the two must hold: success with the flag clear, or failure with it set.
    Check(parsed != file.failed);
    if (!parsed)
    {
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        Check(file.errorText.rfind("Bad VersionFile! (", 0) == 0);
        return 0;
    }
    Check(file.errorText.empty());
    Check(file.updaterAddress.find('/') != std::string::npos);
    Check(file.updateNumber >= 0);
    for (const auto* list : {&file.missing, &file.matching})
    {
        for (const UpdatePacket& packet : *list)
        {
            Check(packet.size >= 0);
            for (const std::string& path : packet.files)
                Check(UpdatePacket::IsSafePath(path));
        }
    }
    return 0;
}
