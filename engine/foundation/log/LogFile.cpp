#include "engine/foundation/log/LogFile.h"

#include "compat/Clock.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/LogFileWriter.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Fm3
{

namespace
{

// The longest piece read at once, in UTF-16 units; a longer line arrives in
// several pieces.
constexpr std::size_t PieceUnits = 1023;

using Run = std::vector<std::u16string>;

void WriteByteOrderMark(std::FILE* file)
{
    const unsigned char bom[2] = {0xFF, 0xFE};
    std::fwrite(bom, 1, 2, file);
}

void WriteUnits(std::FILE* file, const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void WriteRun(std::FILE* file, const Run& run)
{
    for (const std::u16string& line : run)
        WriteUnits(file, line);
}

// Reads the next piece of UTF-16LE text: up to and including a line feed, or
// PieceUnits units. False at the end of the file with nothing read; an odd
// last byte is dropped.
bool ReadPiece(std::FILE* file, std::u16string& piece)
{
    piece.clear();
    while (piece.size() < PieceUnits)
    {
        const int low = std::getc(file);
        if (low == EOF)
            break;
        const int high = std::getc(file);
        if (high == EOF)
            break;
        const char16_t unit = static_cast<char16_t>(low | (high << 8));
        piece += unit;
        if (unit == u'\n')
            break;
    }
    return !piece.empty();
}

// i mod 2 with a result of 0 or 1 also for negative i.
int RunIndex(int i)
{
    return ((i % 2) + 2) % 2;
}

// The archive lies beside the log: its directory and "YYYYMMDD.log" with
// today's UTC date.
std::string ArchivePath(const std::string& logPath)
{
    const UtcTime today = ReadUtcTime();
    char name[64];
    std::snprintf(name, sizeof name, "%04i%02i%02i.log", today.year, today.month, today.day);
    const std::size_t slash = logPath.find_last_of('/');
    return slash == std::string::npos ? std::string(name) : logPath.substr(0, slash + 1) + name;
}

// Opens the archive for appending; an empty (new) archive first gets the
// byte-order mark.
std::FILE* OpenArchive(const std::string& path)
{
    std::FILE* archive = SystemCalls::Fopen(path.c_str(), "ab");
    if (!archive)
        return nullptr;
    if (std::fseek(archive, 0, SEEK_END) == 0 && std::ftell(archive) == 0)
        WriteByteOrderMark(archive);
    return archive;
}

} // namespace

bool OpenLogFile(const char* path)
{
    LogWriter::Install(nullptr);
    if (!path)
        return false;

    std::FILE* log = SystemCalls::Fopen(path, "rb");
    if (!log)
    {
        log = SystemCalls::Fopen(path, "wb");
        if (!log)
            return false;
        WriteByteOrderMark(log);
        std::fflush(log);
        LogWriter::Install(new LogFileWriter(log));
        return true;
    }

    Run runs[2];
    const std::string archivePath = ArchivePath(path);
    std::FILE* archive = nullptr;
    int i = -1;
    bool archiving = false;

    std::u16string piece;
    while (ReadPiece(log, piece))
    {
        const std::size_t marks = piece.find_first_not_of(u'\xFEFF');
        piece.erase(0, marks == std::u16string::npos ? piece.size() : marks);

        if (piece.find(u"Starting System") != std::u16string::npos)
        {
            ++i;
            if (i > 1)
            {
                archiving = true;
                i = 0;
            }
            if (archiving)
            {
                if (!archive)
                {
                    archive = OpenArchive(archivePath);
                    if (!archive)
                    {
                        SystemCalls::Fclose(log);
                        return false;
                    }
                }
                WriteRun(archive, runs[i]);
                runs[i].clear();
            }
        }
        if (i >= 0)
            runs[i].push_back(piece);
    }
    if (archive)
        SystemCalls::Fclose(archive);
    SystemCalls::Fclose(log);

    log = SystemCalls::Fopen(path, "wb");
    if (!log)
        return false;
    WriteByteOrderMark(log);
    WriteRun(log, runs[RunIndex(i + 1)]); // the older kept run
    WriteRun(log, runs[RunIndex(i)]);
    std::fflush(log);
    LogWriter::Install(new LogFileWriter(log));
    return true;
}

void CloseLogFile()
{
    LogWriter::Install(nullptr);
}

} // namespace Fm3
