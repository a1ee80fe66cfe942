#pragma once

#include "tools/updater/engine/PacketSaver.h"
#include "tools/updater/packet/DiskArchiveWriter.h"

#include <cstdint>
#include <string>

namespace Fm3
{

// Installs the packets the update worker downloads: an archive whose size is
// not the packet's listed size is refused; otherwise it is read from its
// file in pieces, descrambled with its archive name as key and checked
// against the packet with nothing written, its files kept in memory as they
// are unpacked (HeldPacketFiles, up to HeldBytesLimit); once it holds they
// are written into the install folder, those of a larger archive unpacked
// once more from its file as it is read. Its files are held in temporary
// files there until CommitSaved puts the files of all the run's packets in
// place at once. Failure texts end with "\nArchive: " and the archive name.
// The file a packet is downloaded into, in the install folder.
inline constexpr const char* DownloadFileName = "updater.download";

class PacketInstaller : public PacketSaver
{
public:
    // The most a packet's check keeps of its files to write them.
    static constexpr std::uint64_t HeldBytesLimit = 8u << 20;

    // folder: the install folder, the current folder when empty.
    explicit PacketInstaller(std::string folder = std::string());

    // DownloadFileName in the install folder.
    std::string DownloadPath() const override;
    bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, const std::string& file,
                    std::u16string& errorText) override;
    void SetReleaseFiles(const std::vector<std::string>& paths) override { writer.SetReleaseFiles(paths); }
    void SetRemovedFiles(const std::vector<std::string>& paths) override { writer.SetRemovedFiles(paths); }
    std::string SavedFile(const std::string& path) const override { return writer.HeldFile(path); }
    bool CommitSaved(const std::vector<std::string>& listed, std::u16string& errorText) override;
    void DropSaved() override { writer.DropHeld(); }
    // A packet that does not hold is damaged data; a full disk names the
    // install folder; a file that could not take its place has no kind.
    UpdateFailure GetFailure() const override { return failure; }
    bool IsHalfDone() const override { return writer.IsHalfDone(); }

private:
    std::string folder;
    DiskArchiveWriter writer;
    UpdateFailure failure;
};

} // namespace Fm3
