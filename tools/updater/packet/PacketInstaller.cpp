#include "tools/updater/packet/PacketInstaller.h"

#include "tools/packet/PacketArchive.h"
#include "tools/updater/packet/ScrambledArchiveFile.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/version/UpdatePacket.h"

namespace Fm3
{

namespace
{

std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    for (const char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

} // namespace

PacketInstaller::PacketInstaller(std::string given) : folder(std::move(given)), writer(folder)
{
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
    failure = {};
    bool diskFull = false;
    writer.TakeFailure(diskFull);
    ScrambledArchiveFile archive(file, archiveName);
    if (!archive.IsOpen() || archive.Size() == 0)
    {
        errorText = Widen("no data to save.\n" + LogEscaped(archiveName));
        return false;
    }
    std::string text;
    if (packet.size < 0 || archive.Size() != static_cast<std::uint64_t>(packet.size) ||
        archive.Size() > MaxArchiveRawLength)
    {
        text = "Bad Packet Size";
    }
    else
    {
        UpdaterLog("save");
        if (ExtractPacketArchive(archive, text, &packet, writer))
            return true;
    }
    errorText = Widen(text + "\nArchive: " + LogEscaped(archiveName));
    if (!writer.TakeFailure(diskFull))
        failure.kind = UpdateFailureKind::DamagedData;
    else if (diskFull)
        failure = {UpdateFailureKind::DiskFull, RealFolderOf(DownloadPath())};
    return false;
}

} // namespace Fm3
