#pragma once

#include <string>

class TiXmlDocument;

namespace Fm3
{

// Reading what a damaged XML file still holds whole.

// When the bytes are UTF-16 text (a byte-order mark, or a first '<' with a
// zero byte beside it), replaces them by the same text in UTF-8, the mark
// dropped: pairs of surrogates become the letter they stand for, a unit
// without its pair U+FFFD, an odd last byte is dropped. True when the text
// was UTF-16; otherwise it stays as it was.
bool DecodeUtf16Text(std::string& text);

// The document of a text that does not parse as a whole: its root element
// with its attributes and, in order, each child element of the root that
// stands whole before the first one that does not (a file cut short, or
// garbage or a zero byte in its middle). Null when not even the root's start
// tag can be read. kept is the number of child elements read. The document
// carries fileName as its value.
TiXmlDocument* SalvageXmlDocument(const std::string& text, const char* fileName, int& kept);

} // namespace Fm3
