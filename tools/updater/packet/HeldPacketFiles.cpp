/*
 * Collects unpacked files in memory and can replay them to another sink later. BeginFile opens an
 * entry and WriteFile appends to the last one, so the calls of two files must not mix. Once the
 * sizes pass the limit, the calls still succeed but keep nothing.
 */
#include "tools/updater/packet/HeldPacketFiles.h"

namespace Fm3
{

bool HeldPacketFiles::BeginFile(const std::string& path, std::uint64_t size, std::string&)
{
    // kept never exceeds limit, so the subtraction cannot wrap, where kept + size could. With a
    // limit of 100 and 70 kept, a file of 30 still fits and one of 31 does not.
    if (!overflowed && size <= limit - kept)
    {
        kept += size;
        files.push_back({path, std::string()});
        // The directory gives the exact size: the bytes never move.
        files.back().bytes.reserve(static_cast<std::size_t>(size));
        return true;
    }
    // Too much to keep: the check goes on with nothing kept.
    overflowed = true;
    files = std::vector<File>();
    return true;
}

bool HeldPacketFiles::WriteFile(const char* data, std::size_t size, std::string&)
{
    if (!overflowed && !files.empty())
        files.back().bytes.append(data, size);
    return true;
}

bool HeldPacketFiles::EndFile(std::string&)
{
    return true;
}

bool HeldPacketFiles::Commit(std::string&)
{
    committed = true;
    return true;
}

void HeldPacketFiles::Discard()
{
    files = std::vector<File>();
    skipped.clear();
    kept = 0;
    committed = false;
}

void HeldPacketFiles::Skip(const std::string& path)
{
    skipped.push_back(path);
}

bool HeldPacketFiles::HandTo(ArchiveFileSink& sink, std::string& errorText) const
{
    for (const File& file : files)
    {
        if (!sink.BeginFile(file.path, file.bytes.size(), errorText) ||
            !sink.WriteFile(file.bytes.data(), file.bytes.size(), errorText) || !sink.EndFile(errorText))
        {
            sink.Discard();
            return false;
        }
    }
    for (const std::string& path : skipped)
        sink.Skip(path);
    if (!sink.Commit(errorText))
    {
        sink.Discard();
        return false;
    }
    return true;
}

} // namespace Fm3
