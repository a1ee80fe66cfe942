#pragma once

#include <cstddef>
#include <string>

class TiXmlDocument;

namespace Fm3
{

// The most a document file may hold for the loaders to read it again.
constexpr std::size_t MaxXmlFileBytes = std::size_t{16} << 20;

// Writes document to path so that a crash, a kill or a full disk never
// leaves less than the old file: the text goes to a new file beside it
// ("<path>.XXXXXX"), is flushed to the disk and then renamed over the old
// one. The text is indented, or without indentation when only that fits
// within maxBytes. ownerOnly makes the file readable and writable by its
// owner alone; otherwise it keeps the old file's permissions (0644 for a new
// one). A path that is a symbolic link is followed: the file it leads to is
// replaced (its new file lies beside it) and the link stays. False, with
// why in problem, when the text does not fit or the file
// cannot be written: the old file is then kept as it was and the new one
// removed.
bool SaveXmlFile(const TiXmlDocument& document, const std::string& path, bool ownerOnly, std::string& problem,
                 std::size_t maxBytes = MaxXmlFileBytes);

// Removes the new files that saves of path cut short by a kill left beside
// it (path, or the file its link leads to, a dot and six letters or
// digits); the number removed.
int RemoveUnfinishedXmlSaves(const std::string& path);

} // namespace Fm3
