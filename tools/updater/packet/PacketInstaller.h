#pragma once

#include "tools/updater/engine/PacketSaver.h"
#include "tools/updater/packet/DiskArchiveWriter.h"

#include <string>

namespace Fm3
{

// Installs the packets the update worker downloads: an archive whose size is
// not the packet's listed size is refused; otherwise it is descrambled with
// its archive name as key, checked whole (ExtractPacketArchive against the
// packet) and only then written into the install folder. Failure texts end
// with "\nArchive: " and the archive name.
class PacketInstaller : public PacketSaver
{
public:
    // folder: the install folder, the current folder when empty.
    explicit PacketInstaller(std::string folder = std::string());

    bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, std::string& data,
                    std::u16string& errorText) override;

private:
    DiskArchiveWriter writer;
};

} // namespace Fm3
