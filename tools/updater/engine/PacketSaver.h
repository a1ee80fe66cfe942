#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Fm3
{

class UpdatePacket;

// Where the update worker hands every packet archive it downloaded and
// checked against its listed size: the installation unpacks it and writes its
// files.
class PacketSaver
{
public:
    virtual ~PacketSaver() = default;

    // Saves the archive archiveName (its size bytes at data, which may be
    // changed in place) of packet. False with errorText set when it could
    // not be saved.
    virtual bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, char* data,
                            std::size_t size, std::u16string& errorText) = 0;

    // The files the version files of the run list, before the first packet
    // is saved: files of the game that a packet may take away where it puts
    // a folder in their place.
    virtual void SetReleaseFiles(const std::vector<std::string>& paths) { (void)paths; }
};

} // namespace Fm3
