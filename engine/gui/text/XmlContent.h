#pragma once

#include <string>

class TiXmlElement;

namespace Fm3
{

// Appends the content of the element to out in document order: each text
// node's characters (UTF-8 decoded), each child element as "<tag/>" when it
// is empty or as "<tag>", its own content and "</tag>" (attributes dropped).
// Every non-empty piece is put after a blank when out is not empty. A text
// node that is not UTF-8 is reported ("Text is not UTF8", with the element's
// path) and left out; comments and other nodes add nothing. A null element
// appends nothing. True.
bool AppendXmlContent(const TiXmlElement* element, std::u16string& out);

} // namespace Fm3
