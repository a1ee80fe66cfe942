#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/services/TextTableInterface.h"

#include <string>

class TiXmlElement;

namespace Fm3
{

// The localised texts of the text document ("strings.xml"): its root holds
// sections, each marked by the attributes "game", "edition" and "language"
// (absent counts as empty), and each section holds text elements with an
// "id". A text is looked up for the selectors (game, edition, language),
// then (game, edition, ""), (game, "", language), (game, "", "") and
// ("", "", ""); the first section of a step holding the id wins. No
// operation sets the game selector, so sections with a "game" attribute are
// never used. The document stays the caller's.
class TextTable : public TextTableInterface
{
public:
    // All selectors empty.
    explicit TextTable(const TiXmlElement* root);
    ~TextTable() override = default;

    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    virtual void SetEdition(const String& edition);
    virtual void SetLanguage(const String& language);

    // The content of text id, inline markup included, from the first of the
    // five steps that holds it; false, with the id itself (read as UTF-8),
    // when none does.
    bool GetText(std::u16string& out, const String& id) override;
    // The content of the first text id in the first section whose selectors
    // equal the three given; false, out untouched, when there is none.
    virtual bool FindText(std::u16string& out, const String& id, const String& game, const String& edition,
                          const String& language);
    // Appends the ids beginning with prefix of every section of the five
    // steps, the most specific first, each id once (also when out held it
    // before); true.
    virtual bool GetTextIds(Array<String>& out, const String& prefix);

    const String& GetGame() const { return game; }
    const String& GetEdition() const { return edition; }
    const String& GetLanguage() const { return language; }

private:
    const TiXmlElement* root;
    String game;
    String edition;
    String language;
};

} // namespace Fm3
