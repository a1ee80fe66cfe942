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

bool PacketInstaller::SavePacket(const UpdatePacket& packet, const std::string& archiveName, char* data,
                                 std::size_t size, std::u16string& errorText)
{
    UpdaterLog(("paket " + LogEscaped(archiveName)).c_str());
    if (!data || size == 0)
    {
        errorText = Widen("no data to save.\n" + archiveName);
        return false;
    }
    std::string text;
    if (packet.size < 0 || size != static_cast<std::uint64_t>(packet.size) ||
        size > static_cast<std::size_t>(MaxArchiveRawLength))
    {
        text = "Bad Packet Size";
    }
    else
    {
        ScrambleData(String(archiveName.c_str()), data, static_cast<int>(size));
        UpdaterLog("save");
        if (ExtractPacketArchive(data, size, text, &packet, writer))
            return true;
    }
    errorText = Widen(text + "\nArchive: " + LogEscaped(archiveName));
    return false;
}

} // namespace Fm3
