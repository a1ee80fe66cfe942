/*
 * Builds a release out of a source folder: archives, a new hash list and a new version text. Build
 * first checks the places, then lists the files named in the old hash list and after them those a
 * folder scan finds, each path once. Changed files go into one patch archive, the others into
 * install archives of limited size, and each archive adds its block to the version text. The lists
 * are written last. Steps report failure through the shared errorText, which the folder scan,
 * having no result, uses alone.
 */
#include "tools/updater/release/ReleaseBuilder.h"

#include "engine/foundation/codec/Md5.h"
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketArchive.h"
#include "tools/packet/PacketArchiveWriter.h"
#include "tools/packet/PacketDigest.h"
#include "tools/updater/digest/FileDigest.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The most characters taken from a hash list in one read, line end included; the buffer has one
// more for the closing zero.
const std::size_t HashListLineBytes = 2048;

// The loop ends alike at the end of the file and at a read error, so the error flag decides the
// result. On failure bytes may hold a part of the file.
bool ReadWholeFile(const std::string& file, std::string& bytes)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        return false;
    bytes.clear();
    char piece[65536];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, stream)) > 0)
        bytes.append(piece, got);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    return !failed;
}

bool WriteWholeFile(const std::string& file, const std::string& bytes)
{
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (!stream)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The close comes first in the test so that it runs after a short write too, and because
    // buffered bytes can still fail there.
    return std::fclose(stream) == 0 && written;
}

// Both kinds of slash separate: "old/v41" and "old\v41" give "v41", a name without one stays
// whole, and a path that ends in one gives an empty text.
std::string NameAfterFolders(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A line of a hash list, "hash path" with its line end: the hash up to the
// first blank, the path whole after that blank (a name may hold blanks) up
// to the line end. Empty parts when the line has none.
void SplitHashListLine(const std::string& line, std::string& hash, std::string& path)
{
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    std::size_t start = 0;
    while (start < end && line[start] == ' ')
        ++start;
    // For "ab12 data/my file.txt" with its line end cut, end is 21 and blank is 4: the hash is the
    // 4 characters before it, the path the 16 after it, with the blank in its name.
    const std::size_t blank = line.find(' ', start);
    const std::size_t hashEnd = blank == std::string::npos || blank > end ? end : blank;
    hash = line.substr(start, hashEnd - start);
    path = hashEnd < end ? line.substr(hashEnd + 1, end - hashEnd - 1) : std::string();
}

// The packet hash of the files (PacketDigest of their paths, sizes and
// digests, in the order listed).
std::string PacketHashOf(const std::vector<const ReleaseEntry*>& files)
{
    PacketDigest digest;
    for (const ReleaseEntry* entry : files)
    {
        std::uint8_t bytes[PacketDigest::DigestSize] = {};
        // Two hex digits make one byte: for i = 1 the digits 2 and 3 are read, and "a3" gives 163.
        // Bytes for which the hash has no digits stay zero.
        for (std::size_t i = 0; i < sizeof bytes && 2 * i + 1 < entry->hash.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(std::strtoul(entry->hash.substr(2 * i, 2).c_str(), nullptr, 16));
        digest.Add(entry->path, static_cast<std::uint64_t>(entry->size), bytes);
    }
    return digest.Hex();
}

// The lines of a text with their line ends.
std::vector<std::string> LinesWithEnds(const std::string& text)
{
    // Joined again, the lines give the text unchanged: "a\r\nb" becomes "a\r\n" and "b". The last
    // line need not have an end, and an empty text has no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// A folder new files can be made in.
bool IsWritableFolder(const std::string& folder)
{
    struct stat status
    {
    };
    // Making a file in a folder needs the right to enter it as well as to write to it.
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

// source and target are put before relative names with no separator added, so both must end with
// their slash.
ReleaseBuilder::ReleaseBuilder(std::string source, std::string target, std::string tag, std::string url,
                               std::string module)
    : source(std::move(source)), target(std::move(target)), tag(std::move(tag)), url(std::move(url)),
      module(std::move(module))
{
}

// The hash is of the installed form, which MakeInstalledForm makes in place, so the size stays
// that of the source file. WritePacketArchive packs the source bytes without that change.
bool ReleaseBuilder::InstalledHash(const std::string& file, const std::string& relativePath,
                                   std::string& hash, std::uint64_t& size)
{
    std::string bytes;
    if (!ReadWholeFile(file, bytes))
        return false;
    size = bytes.size();
    MakeInstalledForm(relativePath, bytes.data(), bytes.size());
    hash = DigestToHex(Sha256Buffer(bytes.data(), bytes.size())).GetText();
    return true;
}

// The first entry of a path wins. listed and entries grow together here, so a path in listed has
// exactly one entry.
void ReleaseBuilder::Add(ReleaseEntry entry)
{
    if (!listed.insert(entry.path).second)
        return;
    entries.push_back(std::move(entry));
}

bool ReleaseBuilder::LeaveOut(const std::string& path)
{
    if (!IsUpdaterOwnFile(path))
        return false;
    // The old hash list and the folder scan can both meet the same path; the set keeps it to one
    // note.
    if (leftOut.insert(path).second)
        notes.push_back("left out " + path + ": the updater keeps it for itself");
    return true;
}

bool ReleaseBuilder::ReadOldHashes(const std::string& file)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    // A list that cannot be opened counts as an empty one: the scan then finds no file listed and
    // marks what it adds as changed.
    if (!stream)
        return true;
    char buffer[HashListLineBytes + 1];
    bool good = true;
    for (int number = 1; std::fgets(buffer, sizeof buffer, stream); ++number)
    {
        const std::string line = buffer;
        std::string oldHash, path;
        SplitHashListLine(line, oldHash, path);
        // A blank line has no hash either and stops the release like any other bad line.
        if (oldHash.empty())
        {
            errorText =
                "Syntax Error: no hash found in old_hashes '" + file + "' at line " + std::to_string(number);
            good = false;
            break;
        }
        if (path.empty())
        {
            errorText = "Syntax Error: no filename found in old_hashes '" + file + "' at line " +
                        std::to_string(number);
            good = false;
            break;
        }
        // A path named twice keeps its first line. MayRelease comes last since it may set
        // errorText, which must not happen for a path that is left out anyway.
        if (listed.count(path) || LeaveOut(path) || !MayRelease(path))
            continue;
        ReleaseEntry entry;
        entry.path = path;
        // A file of the old release that is gone from the source folder cannot be read and so
        // drops out of the new one.
        if (!InstalledHash(source + path, path, entry.hash, entry.size))
            continue;
        // The hashes are compared as text, so the old list must use the same lower-case digits to
        // count as unchanged.
        entry.changed = entry.hash != oldHash;
        Add(std::move(entry));
    }
    std::fclose(stream);
    return good;
}

// prefix is empty for the source folder itself and ends with '/' below it, so that prefix + name
// is the path in the release. The old hash list must be read before, as a file not listed by then
// counts as new.
void ReleaseBuilder::ScanSourceFolder(const std::string& prefix)
{
    const std::string folder = source + prefix;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(directory))
    {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.push_back(item->d_name);
    }
    ::closedir(directory);
    // The same folder gives the same release wherever it lies.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        const std::string path = prefix + name;
        struct stat status
        {
        };
        if (::lstat((folder + name).c_str(), &status) != 0)
            continue;
        // Kept now, because the stat below overwrites status with what the link leads to. A link
        // that leads nowhere is passed over.
        const bool link = S_ISLNK(status.st_mode);
        if (link && (!MayRelease(path) || ::stat((folder + name).c_str(), &status) != 0))
            continue;
        // A folder whose name starts with a dot is passed over, while a file with such a name is
        // released.
        if (S_ISDIR(status.st_mode))
        {
            // A link to a folder is not followed even when links are: it
            // could lead back up.
            if (name[0] != '.' && !link)
                ScanSourceFolder(path + "/");
            continue;
        }
        if (!S_ISREG(status.st_mode) || listed.count(path) || LeaveOut(path))
            continue;
        ReleaseEntry entry;
        entry.path = path;
        entry.changed = true;
        if (InstalledHash(folder + name, path, entry.hash, entry.size))
            Add(std::move(entry));
    }
}

// A path that does not exist passes here; reading it fails later. Refusing a link only records the
// first error and skips the path, and Build stops once the scan is over.
bool ReleaseBuilder::MayRelease(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat((source + path).c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || followLinks)
        return true;
    // What a link leads to may lie anywhere on this machine: it is released
    // only when asked for.
    if (errorText.empty())
        errorText = "File Error: '" + path + "' is a symbolic link; -follow_links 1 releases what it leads to";
    return false;
}

bool ReleaseBuilder::CheckPlaces(const std::string& oldVersion, const std::string& newHashes,
                                 const std::string& newVersion, std::string& oldText)
{
    struct stat status
    {
    };
    if (::stat(source.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        ::access(source.c_str(), R_OK | X_OK) != 0)
    {
        errorText = "File Error: the source folder '" + source + "' cannot be read";
        return false;
    }
    if (!IsWritableFolder(target))
    {
        errorText = "File Error: the target folder '" + target + "' cannot be written";
        return false;
    }
    struct stat newStatus
    {
    };
    // Device and inode are compared, not names, so two spellings of one path are caught too. If
    // the new version file does not exist yet, there is no clash.
    if (::stat(oldVersion.c_str(), &status) == 0 && ::stat(newVersion.c_str(), &newStatus) == 0 &&
        status.st_dev == newStatus.st_dev && status.st_ino == newStatus.st_ino)
    {
        // Both calls before succeeded, so an errno left from earlier would give a false reason.
        errno = 0;
        errorText = "File Error: old_version and new_version are the same file '" + newVersion + "'";
        return false;
    }
    // An output that does not exist yet needs just a writable folder; one that exists must be a
    // regular file open to writing. A name without a folder is looked for in the current one.
    for (const std::string* file : {&newHashes, &newVersion})
    {
        if (!IsWritableFolder(FolderOf(*file).empty() ? "." : FolderOf(*file)) ||
            (::stat(file->c_str(), &status) == 0 &&
             (!S_ISREG(status.st_mode) || ::access(file->c_str(), W_OK) != 0)))
        {
            // stat succeeds on a folder and sets no errno, so the reason is put there by hand.
            if (::stat(file->c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                errno = EISDIR;
            errorText = std::string("File Error: Could not write to ") +
                        (file == &newHashes ? "new_hashes '" : "new_version '") + *file;
            return false;
        }
    }
    // The old version file is needed for a first release too, as its first two lines are carried
    // over.
    if (!ReadWholeFile(oldVersion, oldText))
    {
        errorText = "File Error: Could not read old_version '" + oldVersion;
        return false;
    }
    return true;
}

// The lines have the form ReadOldHashes takes, and their order decides the order of the files in
// the next release.
bool ReleaseBuilder::WriteHashList(const std::string& file)
{
    std::string text;
    for (const ReleaseEntry& entry : entries)
        text += entry.hash + " " + entry.path + "\r\n";
    if (WriteWholeFile(file, text))
        return true;
    errorText = "File Error: Could not write to new_hashes '" + file;
    return false;
}

// Returns the bytes of the stored archive, with 0 for a failure. The raw archive is the directory
// followed by the bytes of the files in the same order, with nothing between them.
std::uint64_t ReleaseBuilder::WritePacketArchive(const std::string& archiveName,
                                                 const std::vector<const ReleaseEntry*>& files)
{
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    for (const ReleaseEntry* entry : files)
    {
        paths.push_back(entry->path);
        sizes.push_back(entry->size);
    }
    std::string raw;
    if (!PacketArchiveWriter::Directory(paths, sizes, raw, errorText))
        return 0;
    for (const ReleaseEntry* entry : files)
    {
        std::FILE* stream = std::fopen((source + entry->path).c_str(), "rb");
        if (!stream)
        {
            errorText = "File Error: could not open file '" + entry->path + "'";
            return 0;
        }
        const std::size_t start = raw.size();
        // The directory already states the size found when the file was hashed, so the file must
        // still have it. If 100 was recorded, a file now of 80 gives a short read, and one of 120
        // has a byte left for fgetc; both are refused.
        raw.resize(start + entry->size);
        const std::size_t got = std::fread(raw.data() + start, 1, entry->size, stream);
        const bool failed = std::ferror(stream) != 0;
        const bool longer = std::fgetc(stream) != EOF;
        std::fclose(stream);
        if (failed)
        {
            errorText = "File Error: could not read from file '" + entry->path + "'";
            return 0;
        }
        if (got != entry->size || longer)
        {
            errorText =
                "File Error: could not copy file '" + entry->path + "' to archive '" + archiveName + "'";
            return 0;
        }
    }
    std::string stored;
    int bzip2Error = 0;
    // Store gets the bare archive name, not the path in the target folder, because the installer
    // descrambles with that name.
    if (!PacketArchiveWriter::Store(archiveName, raw, stored, bzip2Error))
    {
        errorText = "File Error: could not compress file '" + archiveName + "'\ncompression error " +
                    std::to_string(bzip2Error);
        return 0;
    }
    if (!WriteWholeFile(target + archiveName, stored))
    {
        errorText = "File Error: could not write scrambled file '" + target + archiveName;
        return 0;
    }
    return stored.size();
}

// Adds a block to the version text: a line with packet hash, address, size and type, then a line
// for each path, then an empty line. With tag "fm" and module "en" the patch is "fm_en_patch.gar",
// without a module "fm_patch.gar".
bool ReleaseBuilder::WritePacket(const std::string& packetName, const char* type,
                                 const std::vector<const ReleaseEntry*>& files, std::string& versionText)
{
    const std::string prefix = module.empty() ? tag + "_" : tag + "_" + module + "_";
    const std::uint64_t size = WritePacketArchive(prefix + packetName, files);
    if (size == 0)
        return false;
    versionText += PacketHashOf(files) + " " + url + "/" + prefix + packetName + " " + std::to_string(size) +
                   " " + type + "\r\n";
    for (const ReleaseEntry* entry : files)
        versionText += entry->path + "\r\n";
    versionText += "\r\n";
    return true;
}

bool ReleaseBuilder::Build(const std::string& oldHashes, const std::string& oldVersion,
                           const std::string& newHashes, const std::string& newVersion,
                           std::string& versionHash)
{
    entries.clear();
    listed.clear();
    leftOut.clear();
    notes.clear();
    errorText.clear();
    // Everything that would stop the release half way is checked before
    // anything is written.
    std::string oldText;
    if (!CheckPlaces(oldVersion, newHashes, newVersion, oldText))
        return false;
    const bool firstRelease = oldHashes.empty();
    // This must come before the scan, which marks as changed whatever is not yet listed; the other
    // way round, every file would land in the patch.
    if (!firstRelease && !ReadOldHashes(oldHashes))
        return false;
    ScanSourceFolder(std::string());
    // The scan returns nothing, so a refused link shows only here, as does one met in the old hash
    // list.
    if (!errorText.empty())
        return false;
    if (firstRelease)
    {
        // With no release to compare with, nothing counts as changed: the patch gets no files and
        // the install archives get them all.
        for (ReleaseEntry& entry : entries)
            entry.changed = false;
    }
    // An archive holds no longer path, and no path that could leave the
    // install folder ("..", '\\', ':', ...: the old hash list may name one,
    // a file name may hold one): the installer would refuse the archive.
    // Refused before anything is written.
    for (const ReleaseEntry& entry : entries)
    {
        if (entry.path.size() > MaxArchivePathLength)
        {
            errorText = "File Error: the path '" + entry.path + "' is longer than " +
                        std::to_string(MaxArchivePathLength) + " characters";
            return false;
        }
        if (!IsSafeArchivePath(entry.path))
        {
            errorText = "File Error: the path '" + entry.path + "' is not a safe relative path";
            return false;
        }
    }

    const std::vector<std::string> oldLines = LinesWithEnds(oldText);
    std::string text;
    // The first two lines of the old version text are carried over with their own line ends.
    for (std::size_t i = 0; i < 2 && i < oldLines.size(); ++i)
        text += oldLines[i];
    // A first release gets number 0 and an empty line for the version before it. Otherwise an old
    // third line "41" gives "42", and "old/v41" as the old version file gives "v41.txt.bin". An
    // old text of fewer than three lines counts as 0 and gives 1.
    if (firstRelease)
        text += "0\r\n\r\n";
    else
        text += std::to_string(std::atoi(oldLines.size() > 2 ? oldLines[2].c_str() : "0") + 1) + "\r\n" +
                NameAfterFolders(oldVersion) + ".txt.bin\r\n";
    text += "\r\n";

    // The lists point into entries, which must not grow or be sorted from here on.
    std::vector<const ReleaseEntry*> patch;
    for (const ReleaseEntry& entry : entries)
    {
        if (entry.changed)
            patch.push_back(&entry);
    }
    bool good = WritePacket("patch.gar", "patch", patch, text);

    std::vector<const ReleaseEntry*> chunk;
    std::uint64_t chunkBytes = 0;
    int chunkNumber = 0;
    for (std::size_t i = 0; good && i < entries.size(); ++i)
    {
        if (entries[i].changed)
            continue;
        chunk.push_back(&entries[i]);
        chunkBytes += entries[i].size;
        // The file that reaches the limit still belongs to the chunk, so a chunk may exceed it by
        // nearly a whole file. With a limit of 100, sizes 60, 30, 50 and 10 make one chunk of 140
        // and a last one of 10.
        if (chunkBytes < InstallChunkBytes)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "install_%02d.gar", ++chunkNumber);
        good = WritePacket(name, "install", chunk, text);
        chunk.clear();
        chunkBytes = 0;
    }
    // The files after the last full chunk are still to be written; when the last file filled its
    // chunk, none are left.
    if (good && !chunk.empty())
    {
        char name[32];
        std::snprintf(name, sizeof name, "install_%02d.gar", ++chunkNumber);
        good = WritePacket(name, "install", chunk, text);
    }

    // The hash list and the version text only once every archive is
    // written: a release that failed leaves no list the next one would be
    // compared with.
    if (!good || !WriteHashList(newHashes))
        return false;
    if (!WriteWholeFile(newVersion, text))
    {
        errorText = "File Error: Could not write to new_version '" + newVersion;
        return false;
    }
    // The hash is taken of the same text that was written, line ends included.
    versionHash = ComputeKeyedMd5Hex(text.data(), text.size()).GetText();
    return true;
}

void BuildRelease()
{
    UpdaterState& state = Updater();
    // Only the first module name counts; without one the archive names have no module part.
    const std::string module =
        state.moduleNames.empty() ? std::string() : state.moduleNames.front().GetText();
    ReleaseBuilder builder(state.source.GetText(), state.target.GetText(), state.tag.GetText(),
                           state.url.GetText(), module);
    builder.SetFollowLinks(state.followLinks);
    std::string versionHash;
    const bool built = builder.Build(state.oldHashes.GetText(), state.oldVersion.GetText(),
                                     state.newHashes.GetText(), state.newVersion.GetText(), versionHash);
    // The notes are printed before the result is looked at, so they show for a failed release too.
    for (const std::string& note : builder.GetNotes())
        ConsolePrint("%s\n", note.c_str());
    if (!built)
    {
        for (char c : builder.GetErrorText())
            state.errorText += static_cast<char16_t>(static_cast<unsigned char>(c));
        return;
    }
    ConsolePrint("versionhash %s %s\n", state.newVersion.GetText(), versionHash.c_str());
}

} // namespace Fm3
