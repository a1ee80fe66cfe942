#include "engine/runtime/system/XmlLoading.h"

#include "compat/os/TerminationSignals.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/xml/XmlFileSaving.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/XmlSalvage.h"
#include "engine/services/files/FileIO.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Fm3
{

namespace
{

// One document and everything it includes may load at most this many
// files: includes repeated on every level would otherwise multiply the work
// and the document without bound. The bytes and elements of all of them
// together have a budget of their own (MaxXmlDocumentBytes,
// MaxXmlDocumentElements): a few includes of one large file would
// otherwise multiply its cost.
constexpr int MaxLoadsPerDocument = 1000;

// The largest XML file read: far above any configuration, text or layout
// file of the game, while the parsed tree (some ten times the text) stays
// within reach of the memory.
// The savers write no more than this either.
constexpr int MaxXmlBytes = static_cast<int>(MaxXmlFileBytes);

// A load that has run this long stops, between its files, once the program
// is asked to end. A shorter one finishes and the request is seen right
// after it, as at every other step of the start, which then ends cleanly.
constexpr std::chrono::seconds LongLoad{2};

// The deepest nesting of elements a document may reach with everything it
// includes. The parser, the include expansion and the tree's copies and
// walks recurse once per level, and a deep chain takes them time that grows
// with the square of its depth: a few hundred levels are far more than any
// file of the game holds and far from the end of a thread's stack.
constexpr int MaxElementDepth = MaxXmlElementDepth;

// The files whose includes are being expanded, outermost first (a file that
// includes itself, directly or through others, finds its name here), and the
// files, bytes and elements the outermost load has read so far. Per thread:
// loaders on workers read documents of their own.
struct Expansion
{
    std::vector<std::string> files;
    int loads = 0;
    // The depth, within the outermost document, above the top-level
    // elements of the file being loaded.
    int baseDepth = 0;
    std::int64_t bytes = 0;
    std::int64_t elements = 0;
    // Set when the outermost document is to be refused as a whole (budget
    // spent, or the program asked to end), with the line that said why.
    bool refused = false;
    std::string problem;
    // When the outermost load began.
    std::chrono::steady_clock::time_point began;
};

Expansion& CurrentExpansion()
{
    thread_local Expansion expansion;
    return expansion;
}

std::vector<std::string>& FilesBeingExpanded()
{
    return CurrentExpansion().files;
}

class ExpansionScope
{
public:
    explicit ExpansionScope(const String& fileName) { FilesBeingExpanded().push_back(fileName.GetText()); }
    ~ExpansionScope() { FilesBeingExpanded().pop_back(); }
};

bool IsBeingExpanded(const String& fileName)
{
    for (const std::string& file : FilesBeingExpanded())
    {
        if (file == fileName.GetText())
            return true;
    }
    return false;
}

// Edition and language values end up in file paths: only letters, digits,
// '_' and '-' may reach them.
bool IsSafePathValue(const String& value)
{
    for (int i = 0; i < value.GetLength(); ++i)
    {
        const char c = value.GetText()[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Whether a path token of the include would carry an unsafe value into the
// file name; logs the refusal.
bool RefusesPathTokens(const String& source, ParameterList* parameters)
{
    if (!parameters)
        return false;
    static const char* const guarded[] = {"edition", "language"};
    for (const char* name : guarded)
    {
        if (source.ToLower().Find(String("[") + String(name) + String("]")) < 0 || !parameters->Has(name))
            continue;
        const String value = parameters->GetValue(name);
        if (!IsSafePathValue(value))
        {
            Log::Error("include '%s' refused: %s '%s' is not a valid path part", source.GetText(), name,
                       value.GetText());
            return true;
        }
    }
    return false;
}

// Whether every attribute of the include that names an application
// parameter has that parameter's value, compared without case.
bool ConditionsHold(const TiXmlElement* include, ParameterList* parameters)
{
    if (!parameters)
        return true;
    for (const TiXmlAttribute* attribute = include->FirstAttribute(); attribute;
         attribute = attribute->Next())
    {
        const String name(attribute->Name());
        if (!parameters->Has(name))
            continue;
        if (parameters->GetValue(name).ToLower() != String(attribute->Value()).ToLower())
            return false;
    }
    return true;
}

// Whether the text nests no deeper than the document has room for below
// the place it is loaded at; logs the refusal.
bool DepthFits(const String& fileName, const std::string& text, int baseDepth)
{
    if (XmlNestingDepth(text) <= MaxElementDepth - baseDepth)
        return true;
    Log::Error("could not load '%s': elements nested deeper than %i", fileName.GetText(), MaxElementDepth);
    return false;
}

// Damaged files are kept aside under names of their own, "<name>.bad-1",
// "<name>.bad-2" and so on (older games kept one as "<name>.bad"); at most
// this many of them stay, the oldest dropped first.
constexpr int MaxDamagedFilesKept = 8;

// The number of a kept copy's name, "<base>.bad-<n>", 0 for "<base>.bad";
// negative for every other name.
long KeptNumber(const std::string& candidate, const std::string& base)
{
    const std::string stem = base + ".bad";
    if (candidate.compare(0, stem.size(), stem) != 0)
        return -1;
    if (candidate.size() == stem.size())
        return 0;
    if (candidate[stem.size()] != '-' || candidate.size() == stem.size() + 1 ||
        candidate.size() > stem.size() + 10)
        return -1;
    long number = 0;
    for (std::size_t i = stem.size() + 1; i < candidate.size(); ++i)
    {
        if (candidate[i] < '0' || candidate[i] > '9')
            return -1;
        number = number * 10 + (candidate[i] - '0');
    }
    return number > 0 ? number : -1;
}

// The kept copies of a file beside it, oldest first.
std::vector<std::pair<long, std::string>> KeptCopies(const std::string& folder, const std::string& base)
{
    std::vector<std::pair<long, std::string>> kept;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return kept;
    while (const dirent* entry = ::readdir(listing))
    {
        const long number = KeptNumber(entry->d_name, base);
        if (number >= 0)
            kept.emplace_back(number, (folder == "/" ? "/" : folder + "/") + entry->d_name);
    }
    ::closedir(listing);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Renames without replacing what has the new name already.
bool RenameToFreeName(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot tell: the name was free a moment ago.
    struct stat status;
    if (::lstat(to, &status) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

// Moves a file that is there but gives no document (or one the loader had
// to mend) aside under a new name, so that the new one written in its place
// loses nothing, and drops the oldest copies past the limit. Tells the
// move in the log and on standard error, with what was read of the file.
void MoveAside(const String& fileName, const char* reason, const std::string& read)
{
    const std::string path = fileName.GetText();
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    auto kept = KeptCopies(folder, base);
    long next = kept.empty() ? 1 : std::max(1L, kept.back().first + 1);
    std::string backup;
    bool moved = false;
    for (int attempt = 0; attempt < 100; ++attempt, ++next)
    {
        backup = path + ".bad-" + std::to_string(next);
        moved = RenameToFreeName(path.c_str(), backup.c_str());
        if (moved || errno != EEXIST)
            break;
    }
    std::string line = "'" + path + "' " + reason;
    if (!moved)
    {
        line += "; could not move it aside to '" + backup + "': " + std::strerror(errno);
        Log::Error("%s", line.c_str());
        ReportStartupProblem("%s", line.c_str());
        return;
    }
    line += "; moved aside to '" + backup + "'" + read;
    Log::Error("%s", line.c_str());
    ReportStartupProblem("%s", line.c_str());
    // The oldest copies go, so that a file damaged at every start does not
    // fill the folder.
    kept.emplace_back(next, backup);
    for (std::size_t i = 0; i + MaxDamagedFilesKept < kept.size(); ++i)
    {
        struct stat status;
        const char* old = kept[i].second.c_str();
        if (::lstat(old, &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode) ? ::rmdir(old) == 0 : ::unlink(old) == 0)
            Log::Info("removed the oldest kept copy '%s'", old);
    }
}

// Parses text held in a copy with NUL bytes after its end: the parser steps
// over a whole multi-byte UTF-8 sequence once it has seen its first byte, so
// a sequence cut off by the end of the text would carry it past the
// terminator into memory that is not the text's. For the same reason bytes
// that are not UTF-8 are first replaced by U+FFFD where they stand: a
// sequence cut off by a quote or a '<' would carry the parser over it, and
// the rest of the file would read wrongly or not at all.
// Why a document did not parse. The parser calls a text without a start
// tag where it begins (garbage, a picture) empty: only one without anything
// but blanks is.
// With where it stopped, when the parser tells it.
std::string ParseError(const TiXmlDocument& document, const std::string& text)
{
    const std::string where = document.ErrorRow() > 0
                                  ? "at line " + std::to_string(document.ErrorRow()) + ", col " +
                                        std::to_string(document.ErrorCol()) + ": "
                                  : std::string();
    if (document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY &&
        text.find_first_not_of(" \t\r\n") != std::string::npos)
        return where + "it does not parse as XML";
    return where + document.ErrorDesc();
}

// Whether the bytes are text (UTF-8 without control characters but blanks
// and line ends): what stands before the first zero byte of a document that
// zero bytes damaged, and never before that of garbage.
bool IsPlainText(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

void ParsePadded(TiXmlDocument* document, const std::string& text)
{
    std::string padded(text);
    if (const int replaced = ReplaceInvalidUtf8(padded))
        Log::Error("'%s': %i byte sequences that are not UTF-8 read as U+FFFD", document->Value(), replaced);
    padded.append(8, '\0');
    document->Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
}

// The shape of an XML text as the loaders measure it before parsing, in one
// pass: its deepest nesting and its start tags (never fewer than the
// elements parsed from it).
struct TextShape
{
    int depth = 0;
    int elements = 0;
};
TextShape MeasureXml(const std::string& text);

// Refuses the document being loaded as a whole: logs the one line that
// says why, naming the outermost document and the file that was being
// loaded when that is another, and keeps it for the outermost load's caller.
void RefuseDocument(Expansion& expansion, const String& fileName, const std::string& reason)
{
    std::string line;
    if (expansion.files.empty())
        line = std::string("could not load '") + fileName.GetText() + "': " + reason;
    else
        line = "could not load '" + expansion.files.front() + "': " + reason + " (at its include '" +
               fileName.GetText() + "')";
    Log::Error("%s", line.c_str());
    expansion.refused = true;
    expansion.problem = line;
}

void SetProblem(std::string* problem, const std::string& text)
{
    if (problem)
        *problem = text;
}

} // namespace

TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO, Application* application,
                               std::string* problem)
{
    SetProblem(problem, std::string());
    System* system = System::Current();
    if (!fileIO && system)
        fileIO = system->GetFileIO();
    if (!application && system)
        application = system->GetApplication();
    if (!fileIO)
    {
        SetProblem(problem, std::string("could not load '") + fileName.GetText() + "': no file access");
        return nullptr;
    }
    // A file already being expanded further up would include itself again,
    // without end.
    if (IsBeingExpanded(fileName))
        return nullptr;
    Expansion& expansion = CurrentExpansion();
    const bool outermost = expansion.files.empty();
    if (outermost)
    {
        expansion.loads = 0;
        expansion.bytes = 0;
        expansion.elements = 0;
        expansion.refused = false;
        expansion.problem.clear();
        expansion.began = std::chrono::steady_clock::now();
    }
    // Gives the outermost load's caller the reason of a refusal.
    auto refused = [&]() -> TiXmlDocument*
    {
        if (outermost)
            SetProblem(problem, expansion.problem);
        return nullptr;
    };
    // A long load sees a request to end between its files, so that it ends
    // within one file's parse.
    auto stopsForTermination = [&]()
    {
        if (!IsTerminationRequested() || std::chrono::steady_clock::now() - expansion.began < LongLoad)
            return false;
        RefuseDocument(expansion, fileName, "stopped, the program was asked to end");
        return true;
    };
    if (expansion.refused || stopsForTermination())
        return refused();
    if (++expansion.loads > MaxLoadsPerDocument)
    {
        Log::Error("could not load '%s': more than %i files included", fileName.GetText(), MaxLoadsPerDocument);
        return nullptr;
    }

    char* data = nullptr;
    int length = 0;
    if (!fileIO->Load(fileName, data, length) || !data)
    {
        System::Deallocate(data);
        SetProblem(problem, std::string("could not read '") + fileName.GetText() + "'");
        return nullptr;
    }
    if (length > MaxXmlBytes)
    {
        const std::string line = std::string("could not load '") + fileName.GetText() + "': " +
                                 std::to_string(length) + " bytes, more than " + std::to_string(MaxXmlBytes);
        Log::Error("%s", line.c_str());
        SetProblem(problem, line);
        System::Deallocate(data);
        return nullptr;
    }
    const std::string text(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    System::Deallocate(data);
    expansion.bytes += static_cast<std::int64_t>(text.size());
    if (expansion.bytes > MaxXmlDocumentBytes)
    {
        RefuseDocument(expansion, fileName,
                       "with its includes more than " + std::to_string(MaxXmlDocumentBytes) + " bytes");
        return refused();
    }
    const TextShape shape = MeasureXml(text);
    if (shape.depth > MaxElementDepth - expansion.baseDepth)
    {
        const std::string line = std::string("could not load '") + fileName.GetText() +
                                 "': elements nested deeper than " + std::to_string(MaxElementDepth);
        Log::Error("%s", line.c_str());
        SetProblem(problem, line);
        return nullptr;
    }
    expansion.elements += shape.elements;
    if (expansion.elements > MaxXmlDocumentElements)
    {
        RefuseDocument(expansion, fileName,
                       "with its includes more than " + std::to_string(MaxXmlDocumentElements) + " elements");
        return refused();
    }

    TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
    ParsePadded(document, text);
    if (document->Error())
    {
        const std::string line =
            std::string("could not load '") + fileName.GetText() + "', " + ParseError(*document, text);
        Log::Error("%s", line.c_str());
        SetProblem(problem, line);
        delete document;
        return nullptr;
    }
    if (stopsForTermination())
    {
        delete document;
        return refused();
    }
    bool expanded = false;
    {
        ExpansionScope scope(fileName);
        expanded = ExpandXmlIncludes(document->FirstChildElement(), fileIO, application);
    }
    if (!expanded)
    {
        delete document;
        return refused();
    }
    return document;
}

bool ExpandXmlIncludes(TiXmlElement* element, FileIO* fileIO, Application* application)
{
    if (!element)
        return true;
    ParameterList* parameters = application ? application->GetParameters() : nullptr;
    TiXmlElement* e = element->FirstChildElement();
    while (e)
    {
        if (std::strcmp(e->Value(), "include") == 0)
        {
            const char* source = e->Attribute("src");
            if (!source)
            {
                Log::Error("'src' attribute not found, could not load include file");
                return true;
            }
            if (ConditionsHold(e, parameters))
            {
                String fileName(source);
                if (RefusesPathTokens(fileName, parameters))
                {
                    Log::Error("could not load '%s'", source);
                    return true;
                }
                if (application)
                    application->ReplaceTokens(fileName);
                // The included elements take the include's place: their
                // file has the room left below it.
                Expansion& expansion = CurrentExpansion();
                const int outerBase = expansion.baseDepth;
                int above = 0;
                for (const TiXmlNode* node = e->Parent(); node && node->ToElement(); node = node->Parent())
                    ++above;
                expansion.baseDepth = outerBase + above;
                TiXmlDocument* included = LoadXmlDocument(fileName, fileIO, application);
                expansion.baseDepth = outerBase;
                if (!included)
                {
                    // A refused document was told in one line already.
                    if (expansion.refused)
                        return false;
                    Log::Error("could not load '%s'", fileName.GetText());
                    return true;
                }
                TiXmlElement* first = included->FirstChildElement();
                if (first)
                {
                    TiXmlNode* last = element->ReplaceChild(e, *first);
                    for (TiXmlElement* more = first->NextSiblingElement(); more && last;
                         more = more->NextSiblingElement())
                        last = element->InsertAfterChild(last, *more);
                    e = last ? last->ToElement() : nullptr;
                }
                else
                {
                    // A file without elements leaves nothing in the include's place.
                    TiXmlElement* next = e->NextSiblingElement();
                    element->RemoveChild(e);
                    delete included;
                    e = next;
                    continue;
                }
                delete included;
                if (!e)
                    return true;
            }
        }
        if (!ExpandXmlIncludes(e, fileIO, application))
            return false;
        e = e->NextSiblingElement();
    }
    return true;
}

TiXmlDocument* LoadPlainXmlDocument(const String& fileName, bool* damaged)
{
    if (damaged)
        *damaged = false;
    const auto keepAside = [&](const char* reason, const std::string& read)
    {
        if (damaged)
            *damaged = true;
        MoveAside(fileName, reason, read);
    };
    // The new files of saves that a kill cut short are of no use any more.
    if (const int removed = RemoveUnfinishedXmlSaves(fileName.GetText()))
        Log::Info("removed %i unfinished saves of '%s'", removed, fileName.GetText());
    // A missing file is no error: the caller makes a new one.
    struct stat status;
    if (::lstat(fileName.GetText(), &status) != 0)
        return nullptr;
    // Only a regular file of a bounded size, opened without blocking.
    char* data = nullptr;
    int length = 0;
    if (!SystemCalls::Load(fileName.GetText(), data, length, MaxXmlBytes))
    {
        keepAside("could not be read", std::string());
        return nullptr;
    }
    std::string raw(data, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(data);
    // A file the game did not write so (UTF-16, zero bytes) is read as far
    // as it goes and kept aside: the one saved in its place is plain UTF-8.
    const char* mended = nullptr;
    if (DecodeUtf16Text(raw))
        mended = "is UTF-16, not UTF-8";
    else if (const std::size_t zero = raw.find('\0');
             zero != std::string::npos && IsPlainText(raw.substr(0, zero)))
        mended = "holds zero bytes";
    // Line ends as the parser's own file reading leaves them: CR LF and a
    // lone CR become LF.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] != '\r')
            text += raw[i];
        else
        {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        }
    }
    if (!DepthFits(fileName, text, 0))
    {
        keepAside("is nested too deeply", std::string());
        return nullptr;
    }
    TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
    ParsePadded(document, text);
    if (!document->Error() && mended && text.find('\0') == std::string::npos)
    {
        keepAside(mended, ", read whole");
        return document;
    }
    if (!document->Error() && !mended)
        return document;
    // What stands whole before the damage is read; the rest is only in the
    // copy kept aside.
    const std::string why =
        document->Error() ? ParseError(*document, text) : std::string("text ends at a zero byte");
    delete document;
    Log::Error("could not load '%s', %s", fileName.GetText(), why.c_str());
    int kept = 0;
    document = SalvageXmlDocument(text, fileName.GetText(), kept);
    const std::string read = document
                                 ? ", its " + std::to_string(kept) + " whole elements before the damage read"
                                 : ", nothing of it read";
    keepAside(mended ? mended : "does not parse", read);
    return document;
}

namespace
{

TextShape MeasureXml(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    int elements = 0;
    const std::size_t n = text.size();
    auto skipPast = [&text](std::size_t from, const char* end)
    {
        const std::size_t found = text.find(end, from);
        return found == std::string::npos ? text.size() : found + std::strlen(end);
    };
    std::size_t i = 0;
    while (i < n)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0)
            i = skipPast(i + 4, "-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            i = skipPast(i + 9, "]]>");
        else if (text.compare(i, 2, "<?") == 0)
            i = skipPast(i + 2, "?>");
        else if (text.compare(i, 2, "<!") == 0)
            i = skipPast(i + 2, ">");
        else if (text.compare(i, 2, "</") == 0)
        {
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(i + 2, ">");
        }
        else
        {
            // A start tag: to its '>' outside quoted values; "/>" closes it.
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < n; ++j)
            {
                const char c = text[j];
                if (quote)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool empty = j < n && text[j - 1] == '/';
            if (!empty)
                deepest = std::max(deepest, ++depth);
            ++elements;
            i = j + 1;
        }
    }
    return TextShape{deepest, elements};
}

} // namespace

int XmlNestingDepth(const std::string& text)
{
    return MeasureXml(text).depth;
}

TiXmlDocument* CreateXmlDocument(const String& fileName)
{
    return new TiXmlDocument(fileName.GetText());
}

} // namespace Fm3
