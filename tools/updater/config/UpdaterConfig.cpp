/*
 * Reads and writes option text that lies scrambled on disk, with the path as key. Both directions
 * use the same ScrambleData call, because scrambling twice with one key restores the bytes.
 */
#include "tools/updater/config/UpdaterConfig.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/core/SystemCalls.h"
#include "tools/updater/shell/UpdaterFiles.h"

#include <string>

namespace Fm3
{

bool ReadUpdaterConfig(const char* path, String& text)
{
    char* buffer = nullptr;
    int size = 0;
    if (!path || !SystemCalls::Load(path, buffer, size))
        return false;
    ScrambleData(String(path), buffer, size);
    text = String(size, buffer);
    SystemCalls::Deallocate(buffer);
    return true;
}

bool WriteUpdaterConfig(const char* path, const String& text)
{
    if (!path || !*path)
        return false;
    // Scrambling works in place, so it is done on a copy and the caller's text stays plain.
    std::string scrambled(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
    ScrambleData(String(path), scrambled.data(), static_cast<int>(scrambled.size()));
    return ReplaceWithBytes(path, scrambled.data(), scrambled.size(), 0644);
}

} // namespace Fm3
