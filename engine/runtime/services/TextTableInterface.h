#pragma once

#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// The localised texts by id, selected by game, edition and language. The
// system owns it and deletes it.
class TextTableInterface
{
public:
    virtual ~TextTableInterface() = default;

    // The text of id, tried for (game, edition, language), then with an empty
    // language, an empty edition, both empty and all three empty; false when
    // none exists.
    virtual bool GetText(std::u16string& text, const String& id) = 0;
};

} // namespace Fm3
