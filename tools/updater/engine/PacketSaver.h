#pragma once

#include <string>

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

    // Saves the archive archiveName (its bytes in data, which may be changed
    // in place) of packet. False with errorText set when it could not be
    // saved.
    virtual bool SavePacket(const UpdatePacket& packet, const std::string& archiveName, std::string& data,
                            std::u16string& errorText) = 0;
};

} // namespace Fm3
