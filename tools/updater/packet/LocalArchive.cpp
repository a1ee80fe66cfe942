#include "tools/updater/packet/LocalArchive.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketArchive.h"
#include "tools/updater/packet/DiskArchiveWriter.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cstdio>

namespace Fm3
{

namespace
{

// The whole file, or false when it cannot be opened, is empty, is larger
// than any archive may be or cannot be read whole.
bool ReadArchive(const std::string& path, std::string& data)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    bool read = size > 0 && static_cast<unsigned long>(size) <= MaxArchiveRawLength &&
                std::fseek(file, 0, SEEK_SET) == 0;
    if (read)
    {
        UpdaterLog("reading");
        data.resize(static_cast<std::size_t>(size));
        read = std::fread(data.data(), 1, data.size(), file) == data.size();
    }
    std::fclose(file);
    return read;
}

} // namespace

bool InstallLocalArchive(const std::string& path, const std::string& folder)
{
    UpdaterLog(("installing " + LogEscaped(path)).c_str());
    std::string data;
    std::string text;
    bool installed = ReadArchive(path, data);
    if (installed)
    {
        UpdaterLog("descramble");
        ScrambleData(String(path.c_str()), data.data(), static_cast<int>(data.size()));
        UpdaterLog("unpackage");
        UpdaterLog("save");
        DiskArchiveWriter writer(folder);
        installed = ExtractPacketArchive(data.data(), data.size(), text, nullptr, writer);
    }
    if (installed)
    {
        UpdaterLog("installed");
        return true;
    }
    UpdaterLog("install error");
    for (const char c : text + "\nArchive: " + path)
        Updater().errorText += static_cast<char16_t>(static_cast<unsigned char>(c));
    return false;
}

} // namespace Fm3
