/*
 * Turns downloaded packets into held files and then into installed ones. SavePacket runs for each
 * packet: it checks the archive with nothing written, then feeds the files to the one shared
 * writer, which holds them. CommitSaved comes after the last packet and puts the held files in
 * place together. Both leave the kind of their failure in one field, which the next call
 * overwrites.
 */
#include "tools/updater/packet/PacketInstaller.h"

#include "tools/packet/PacketArchive.h"
#include "tools/updater/packet/HeldPacketFiles.h"
#include "tools/updater/packet/ScrambledArchiveFile.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/version/UpdatePacket.h"

namespace Fm3
{

namespace
{

// Each byte becomes one unit of its own value. The step through unsigned char matters where char
// is signed: the byte E9 gives 00E9, not FFE9.
std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    for (const char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

} // namespace

// folder is declared before writer and so is set first; the writer must be built from the member,
// since the parameter was moved from.
PacketInstaller::PacketInstaller(std::string given) : folder(std::move(given)), writer(folder)
{
    writer.SetHeldCommit(true);
}

std::string PacketInstaller::DownloadPath() const
{
    if (folder.empty())
        return DownloadFileName;
    return folder + (folder.back() == '/' ? "" : "/") + DownloadFileName;
}

bool PacketInstaller::SavePacket(const UpdatePacket& packet, const std::string& archiveName,
                                 const std::string& file, std::u16string& errorText)
{
    UpdaterLog(("paket " + LogEscaped(archiveName)).c_str());
    // Damaged data is assumed from the start, so that a failed check needs no kind of its own;
    // success and a full disk replace it.
    failure = {UpdateFailureKind::DamagedData, std::string()};
    ScrambledArchiveFile archive(file, archiveName);
    if (!archive.IsOpen() || archive.Size() == 0)
    {
        errorText = Widen("no data to save.\n" + LogEscaped(archiveName));
        return false;
    }
    std::string text;
    // A negative size is ruled out before the cast, which would turn it into a huge number.
    if (packet.size < 0 || archive.Size() != static_cast<std::uint64_t>(packet.size) ||
        archive.Size() > MaxArchiveRawLength)
    {
        text = "Bad Packet Size";
    }
    else
    {
        // Checked whole with nothing written; its files kept as they are
        // unpacked, where they are not too large to keep.
        HeldPacketFiles checked(HeldBytesLimit);
        if (ExtractPacketArchive(archive, text, &packet, checked))
        {
            UpdaterLog("save");
            writer.SetSourceNumber(packet.updateNumber);
            bool saved = false;
            if (checked.HoldsEverything())
            {
                saved = checked.HandTo(writer, text);
            }
            else
            {
                // Read again from its start, now into the install folder:
                // only what was checked is written.
                ScrambledArchiveFile again(file, archiveName);
                saved = again.IsOpen() && again.Size() == archive.Size() &&
                        ExtractPacketArchive(again, text, &packet, writer);
            }
            if (saved)
            {
                failure = UpdateFailure();
                return true;
            }
            if (writer.WasDiskFull())
                failure = {UpdateFailureKind::DiskFull, writer.GetFolder()};
        }
    }
    // A chain is installed whole or not at all.
    writer.DropHeld();
    errorText = Widen(text + "\nArchive: " + LogEscaped(archiveName));
    return false;
}

bool PacketInstaller::CommitSaved(const std::vector<std::string>& listed, std::u16string& errorText)
{
    writer.KeepOnly(listed);
    std::string text;
    if (writer.CommitHeld(text))
    {
        failure = UpdateFailure();
        return true;
    }
    // A full disk goes first; otherwise the writer's own reason counts, which may be no failure
    // kind at all.
    failure = writer.WasDiskFull() ? UpdateFailure{UpdateFailureKind::DiskFull, writer.GetFolder()}
                                   : writer.GetPlaceFailure();
    errorText = Widen(text);
    return false;
}

} // namespace Fm3
