#pragma once

#include "engine/foundation/core/String.h"

#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace Fm3
{

class Application;
class FileIO;

// Reads an XML file through the file access (search paths, descrambling),
// parses it as UTF-8 and expands the includes of its first element. Null when
// the file cannot be read or parsed, holds more than 16 MiB, or nests its
// elements, with what it includes and where it is included, deeper than 256
// (each refusal logged); the caller deletes the document. Bytes that are not
// UTF-8 are read as U+FFFD where they stand. The document and everything it
// includes share one budget, MaxXmlDocumentBytes of text and
// MaxXmlDocumentElements elements, counted over every file read (a file
// included twice counts twice); past it, or when the program is asked to
// end (SIGTERM, SIGINT) during a load that has taken more than two seconds,
// the whole document is refused with one line naming the file. The reason of a refusal goes to problem when given. Missing
// arguments default to the running system's file access and application.
TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO = nullptr,
                               Application* application = nullptr, std::string* problem = nullptr);
constexpr int MaxXmlDocumentBytes = 16 << 20;
constexpr int MaxXmlDocumentElements = 1 << 20;

// Replaces each child element "include" of element, depth first, by the
// top-level elements of the file its "src" names, when every attribute that
// names an application parameter matches that parameter's value (without
// case). A missing "src", a file that cannot be loaded or a file that is
// already being expanded stops the expansion of the remaining children, as
// does a load beyond the 1000 files one document may read with its includes.
// False when the budget of the document being loaded ran out or the program
// was asked to end: the expansion stopped and the document is to be refused.
bool ExpandXmlIncludes(TiXmlElement* element, FileIO* fileIO, Application* application);

// Parses a file of the current directory as it is (no search paths, no
// descrambling, no includes); null when it is missing, cannot be read or
// nothing of it parses. Only a regular file of at most 16 MiB is read,
// without blocking, and its elements may nest 256 deep; bytes that are not
// UTF-8 read as U+FFFD, as in LoadXmlDocument, and UTF-16 text is read as
// the same text in UTF-8. A file that is there but does not parse as it
// stands (a folder, a pipe, a device, a file cut short, garbage, zero bytes,
// UTF-16) is moved aside to a name of its own, "<name>.bad-<n>" with n one
// above the highest kept so far, so that the new one its owner writes
// replaces nothing; the eight newest such copies stay. One line in the log
// and on standard error names the file and its copy. Of a damaged file the
// root and each of its child elements that stands whole before the damage
// are read (see SalvageXmlDocument). The new files that saves of it cut
// short by a kill left beside it are removed first. damaged, when given,
// tells whether the file was moved aside.
TiXmlDocument* LoadPlainXmlDocument(const String& fileName, bool* damaged = nullptr);

// The deepest nesting of elements in the text as the parser reads it
// (never less than the depth of the tree parsed from it), found in one pass
// without recursion, and the deepest the loaders take.
int XmlNestingDepth(const std::string& text);
constexpr int MaxXmlElementDepth = 256;

// A new empty document carrying that file name.
TiXmlDocument* CreateXmlDocument(const String& fileName);

} // namespace Fm3
