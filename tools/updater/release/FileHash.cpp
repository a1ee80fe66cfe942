/*
 * Hashes one file, prints the hex text and stores the same text in a file in the current folder.
 */
#include "tools/updater/release/FileHash.h"

#include "tools/updater/digest/FileDigest.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cstdio>

namespace Fm3
{

void WriteFileHash(const char* path)
{
    const String hex = DigestToHex(Sha256File(path));
    ConsolePrint("%s\n", hex.GetText());
    std::FILE* file = std::fopen("updater.hash", "wb");
    bool written = file && std::fwrite(hex.GetText(), 1, static_cast<std::size_t>(hex.GetLength()), file) ==
                               static_cast<std::size_t>(hex.GetLength());
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write.
    if (file && std::fclose(file) != 0)
        written = false;
    if (!written)
        Updater().errorText += u"File Error: could not write hash file\n";
}

} // namespace Fm3
