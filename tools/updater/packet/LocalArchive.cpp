/*
 * Installs one archive from the disk straight into a folder and logs its steps. A commit cut short
 * earlier is settled first, then the archive is streamed through the extractor into a disk writer.
 * Failure texts are widened byte by byte into the shared updater error text.
 */
#include "tools/updater/packet/LocalArchive.h"

#include "tools/packet/PacketArchive.h"
#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/packet/DiskArchiveWriter.h"
#include "tools/updater/packet/ScrambledArchiveFile.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

namespace Fm3
{

bool InstallLocalArchive(const std::string& path, const std::string& folder)
{
    UpdaterLog(("installing " + LogEscaped(path)).c_str());
    std::string text;
    // A commit an earlier run left cut short is finished or undone first.
    if (CommitJournal::Recover(folder) == CommitJournal::Recovery::Failed)
    {
        for (const char c : std::string("cannot undo the commit a run left in the install folder"))
            Updater().errorText += static_cast<char16_t>(static_cast<unsigned char>(c));
        return false;
    }
    // Read in pieces and descrambled as it is read: never held whole.
    ScrambledArchiveFile archive(path, path);
    // An archive refused here leaves text empty, so the error then holds just the archive line.
    bool installed = archive.IsOpen() && archive.Size() > 0 && archive.Size() <= MaxArchiveRawLength;
    if (installed)
    {
        UpdaterLog("reading");
        UpdaterLog("descramble");
        UpdaterLog("unpackage");
        UpdaterLog("save");
        // This writer does not hold its commit, so the files take their places once the archive is
        // through, with no packet to check them against.
        DiskArchiveWriter writer(folder);
        installed = ExtractPacketArchive(archive, text, nullptr, writer);
    }
    if (installed)
    {
        UpdaterLog("installed");
        return true;
    }
    UpdaterLog("install error");
    for (const char c : text + "\nArchive: " + path)
        Updater().errorText += static_cast<char16_t>(static_cast<unsigned char>(c));
    return false;
}

} // namespace Fm3
