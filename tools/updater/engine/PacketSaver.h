#pragma once

#include "tools/updater/engine/UpdateFailure.h"

#include <string>
#include <vector>

namespace Fm3
{

class UpdatePacket;

// Where the update worker hands every packet archive it downloaded (into
// a file, as it arrived) and checked against its listed size: the
// installation unpacks it and writes its files.
class PacketSaver
{
public:
    virtual ~PacketSaver() = default;

    // The file a packet's download is written into before it is saved.
    virtual std::string DownloadPath() const = 0;

    // Saves the archive archiveName of packet, downloaded whole into file
    // (DownloadPath), read from there. False with errorText set when it could
    // not be saved.
    virtual bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, const std::string& file,
                            std::u16string& errorText) = 0;

    // The files the version files of the run list, before the first packet
    // is saved: files of the game that a packet may take away where it puts
    // a folder in their place.
    virtual void SetReleaseFiles(const std::vector<std::string>& paths) { (void)paths; }

    // The kind of the last failed SavePacket, where the saver knows it.
    virtual UpdateFailure GetFailure() const { return {}; }
};

} // namespace Fm3
