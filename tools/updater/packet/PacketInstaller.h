#pragma once

#include "tools/updater/engine/PacketSaver.h"
#include "tools/updater/packet/DiskArchiveWriter.h"

#include <string>

namespace Fm3
{

// Installs the packets the update worker downloads: an archive whose size is
// not the packet's listed size is refused; otherwise it is read from its
// file in pieces, descrambled with its archive name as key and unpacked into
// the install folder as it is read (ExtractPacketArchive against the
// packet), its files taking their places only once the whole archive holds. Failure texts end
// with "\nArchive: " and the archive name.
// The file a packet is downloaded into, in the install folder.
inline constexpr const char* DownloadFileName = "updater.download";

class PacketInstaller : public PacketSaver
{
public:
    // folder: the install folder, the current folder when empty.
    explicit PacketInstaller(std::string folder = std::string());

    // DownloadFileName in the install folder.
    std::string DownloadPath() const override;
    bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, const std::string& file,
                    std::u16string& errorText) override;
    void SetReleaseFiles(const std::vector<std::string>& paths) override { writer.SetReleaseFiles(paths); }
    // A packet that does not hold is damaged data; a full disk names the
    // install folder; a file that could not take its place has no kind.
    UpdateFailure GetFailure() const override { return failure; }

private:
    std::string folder;
    DiskArchiveWriter writer;
    UpdateFailure failure;
};

} // namespace Fm3
