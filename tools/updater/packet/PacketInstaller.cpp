#include "tools/updater/packet/PacketInstaller.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketArchive.h"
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

PacketInstaller::PacketInstaller(std::string folder) : writer(std::move(folder))
{
}

bool PacketInstaller::SavePacket(const UpdatePacket& packet, const std::string& archiveName,
                                 std::string& data, std::u16string& errorText)
{
    UpdaterLog(("paket " + archiveName).c_str());
    if (data.empty())
    {
        errorText = Widen("no data to save.\n" + archiveName);
        return false;
    }
    std::string text;
    if (packet.size < 0 || data.size() != static_cast<std::uint64_t>(packet.size) ||
        data.size() > static_cast<std::size_t>(MaxArchiveRawLength))
    {
        text = "Bad Packet Size";
    }
    else
    {
        ScrambleData(String(archiveName.c_str()), data.data(), static_cast<int>(data.size()));
        UpdaterLog("save");
        if (ExtractPacketArchive(data.data(), data.size(), text, &packet, writer))
            return true;
    }
    errorText = Widen(text + "\nArchive: " + archiveName);
    return false;
}

} // namespace Fm3
