/*
 * Holds the registration form's state and moves it between the elements, an account and a network
 * request. The constructor builds the country and ranking lists and the info flags from the texts,
 * and later calls rely on these lists. SendCommand takes the player's input into the members, and
 * GetText and Show bring it back to the screen. For an existing account, FillFromAccount loads the
 * members first and then refreshes the elements from them. FillRequest turns the members into
 * parameters, using the numbers behind the chosen list entries instead of their indexes.
 */
#include "game/app/menu/RegistrationDialog.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/text/TextTable.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/system/System.h"
#include "game/app/menu/StateMenuEditData.h"

#include <cstdio>
#include <cstdlib>

using Fm3::String;

namespace RegistrationDialogParts
{

// The eight input fields of the form.
const char* const FieldIds[] = {
    "registration_nickname", "registration_password",  "registration_confirm", "registration_name",
    "registration_surname",  "registration_birthyear", "registration_zip",     "registration_email",
};

// The highest ranking value looked for.
constexpr int LastRanking = 31;

// Null without a system or when its text table is not a TextTable; HasText then answers false for
// any id.
Fm3::TextTable* RunningTexts()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Fm3::TextTable*>(system->GetTextTable()) : nullptr;
}

// Whether the running text table holds the id.
bool HasText(const char* id)
{
    Fm3::TextTable* texts = RunningTexts();
    std::u16string text;
    return texts && texts->GetText(text, String(id));
}

// The index moved by step, wrapping within count (which is above 0).
std::int32_t Wrap(std::int32_t index, int step, int count)
{
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 5 entries, stepping back from 0 gives -1, then 4; stepping on from 4 gives
    // 0.
    return ((index + step) % count + count) % count;
}

} // namespace RegistrationDialogParts

using namespace RegistrationDialogParts;

RegistrationDialog::RegistrationDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml)
    : GuiDialog(gui, xml), countryIndex(0), rankingIndex(0), gender(0), info(InfoMissing), info2(InfoMissing),
      countrySelectable(true)
{
    if (Fm3::TextTable* texts = RunningTexts(); texts && gui)
    {
        const String prefix("country");
        Fm3::Array<String> ids;
        texts->GetTextIds(ids, prefix);
        for (int i = 0; i < ids.GetQuantity(); ++i)
        {
            std::u16string name;
            // A country without a readable text is left out of both arrays, which keeps names and
            // numbers aligned by index.
            if (!gui->GetText(name, ids[i]))
                continue;
            countryNames.Append(name);
            // The number is what follows the prefix: "country49" gives 49.
            countryNumbers.Append(
                static_cast<std::int32_t>(std::atoi(ids[i].GetText() + prefix.GetLength())));
        }
    }
    for (int value = 0; gui && value <= LastRanking; ++value)
    {
        char id[48];
        std::snprintf(id, sizeof id, "registration_ranking%d", value);
        std::u16string name;
        // Gaps in the numbering are allowed. If only the texts for 0, 3 and 7 exist, the values
        // are 0, 3 and 7 at indexes 0 to 2, so an index must not be used as a value.
        if (!gui->GetText(name, String(id)))
            continue;
        rankingNames.Append(name);
        rankingValues.Append(value);
    }
    // The e-mails are sent only when the player asks for them: the options
    // start unticked.
    info = HasText("registration_info") ? InfoUnchecked : InfoMissing;
    info2 = HasText("registration_info2") ? InfoUnchecked : InfoMissing;
    countrySelectable = !HasText("registration_country_invisible");
}

Fm3::GuiElement* RegistrationDialog::Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
{
    return new RegistrationDialog(gui, xml);
}

void RegistrationDialog::UpdateLayout()
{
    GuiDialog::UpdateLayout();
    // The base element type, so that the calls below can hide labels, buttons and boxes alike.
    const Fm3::Rtti& any = Fm3::GuiElement::ClassType();
    if (rankingNames.GetQuantity() <= 1)
    {
        for (const char* id : {"ranking", "registration_ranking", "ranking_more", "ranking_less"})
            SetElementHidden(String(id), true, any);
    }
    // The flags are copied on each pass, so the boxes follow the current members.
    const struct
    {
        std::int32_t flag;
        const char* label;
        const char* box;
    } options[] = {{info, "info", "registration_info"}, {info2, "info2", "registration_info2"}};
    for (const auto& option : options)
    {
        if (option.flag == InfoMissing)
        {
            SetElementHidden(String(option.label), true, any);
            SetElementHidden(String(option.box), true, any);
        }
        else
        {
            SetCheckBox(String(option.box), option.flag == InfoChecked);
        }
    }
    if (!countrySelectable)
    {
        SetElementHidden(String("less"), true, any);
        SetElementHidden(String("more"), true, any);
    }
}

void RegistrationDialog::SendCommand(Fm3::GuiElement* source)
{
    const String name = source ? source->GetName() : String();
    // Only an id from FieldIds gives an entry, so source is not null inside this branch. A field's
    // command ends here even if the source is not a GuiInput; the stored text then stays as it
    // was.
    if (std::u16string* entry = Entry(name))
    {
        if (source->IsKindOf(Fm3::GuiInput::ClassType()))
            *entry = static_cast<Fm3::GuiInput*>(source)->GetValue();
        return;
    }
    if (name == String("registration_male"))
    {
        gender = 0;
        return;
    }
    if (name == String("registration_female"))
    {
        gender = 1;
        return;
    }
    if (name == String("registration_ranking"))
        return;
    if (name == String("more") || name == String("less"))
    {
        const int count = countryNames.GetQuantity();
        if (count > 0)
        {
            // Wraps at both ends: "more" on the last country shows the first, and "less" on the
            // first shows the last.
            countryIndex = Wrap(countryIndex, name == String("more") ? 1 : -1, count);
            Show("registration_country", countryNames[countryIndex]);
        }
        return;
    }
    if (name == String("ranking_more") || name == String("ranking_less"))
    {
        const int count = rankingNames.GetQuantity();
        if (count > 0)
        {
            rankingIndex = Wrap(rankingIndex, name == String("ranking_more") ? 1 : -1, count);
            Show("registration_ranking", rankingNames[rankingIndex]);
        }
        return;
    }
    if (name == String("registration_info") || name == String("registration_info2"))
    {
        // A source that is not a button counts as unchecked.
        const bool checked =
            source->IsKindOf(Fm3::GuiButton::ClassType()) && static_cast<Fm3::GuiButton*>(source)->IsDown();
        (name == String("registration_info") ? info : info2) = checked ? InfoChecked : InfoUnchecked;
        return;
    }
    GuiDialog::SendCommand(source);
}

void RegistrationDialog::GetText(std::u16string& out, const String& id, const String& context)
{
    // An empty entry is an answer too: the field then shows nothing instead of the base's text for
    // that id.
    if (const std::u16string* entry = Entry(id))
    {
        out = *entry;
        return;
    }
    if (id == String("registration_country") && countryIndex >= 0 &&
        countryIndex < countryNames.GetQuantity())
    {
        out = countryNames[countryIndex];
        return;
    }
    if (id == String("registration_ranking") && rankingIndex >= 0 &&
        rankingIndex < rankingNames.GetQuantity())
    {
        out = rankingNames[rankingIndex];
        return;
    }
    GuiDialog::GetText(out, id, context);
}

void RegistrationDialog::SelectCountry(std::int32_t number)
{
    // Index 0 stands when no number matches. With numbers 49, 43 and 41, asking for 43 chooses
    // index 1 and asking for 7 chooses index 0.
    countryIndex = 0;
    for (int i = 0; i < countryNumbers.GetQuantity(); ++i)
    {
        if (countryNumbers[i] == number)
        {
            countryIndex = i;
            break;
        }
    }
    // Guards the empty list, where index 0 names no country.
    if (countryIndex < countryNames.GetQuantity())
        Show("registration_country", countryNames[countryIndex]);
}

std::int32_t RegistrationDialog::GetCountryNumber() const
{
    return countryIndex >= 0 && countryIndex < countryNumbers.GetQuantity() ? countryNumbers[countryIndex]
                                                                            : 0;
}

bool RegistrationDialog::IsComplete(bool editing) const
{
    if (nickname.empty() || email.empty() || firstName.empty() || lastName.empty() || birthYear.empty() ||
        zipCode.empty())
        return false;
    // An account being edited may leave both password fields empty, as FillFromAccount clears
    // them. This checks for presence alone and does not compare the two texts.
    return editing || (!password.empty() && !confirmation.empty());
}

void RegistrationDialog::FillRequest(Fm3::NetworkRequest& request) const
{
    request.AddParameter(String("email"), email);
    request.AddParameter(String("firstname"), firstName);
    request.AddParameter(String("lastname"), lastName);
    request.AddParameter(String("birthyear"), birthYear);
    request.AddParameterInt(String("fk_country"), GetCountryNumber());
    request.AddParameter(String("zipcode"), zipCode);
    // The form keeps 0 for male and 1 for female, while the parameter is 1 for male, so the value
    // is turned around here and back again in FillFromAccount.
    request.AddParameterInt(String("male"), gender == 0 ? 1 : 0);
    // Sends the value behind the index: with values 0, 3 and 7, index 2 sends 7.
    if (rankingValues.GetQuantity() > 0)
        request.AddParameterInt(String("location"), rankingValues[rankingIndex]);
    if (info != InfoMissing || info2 != InfoMissing)
    {
        const bool first = info == InfoChecked;
        const bool second = info2 == InfoChecked;
        // Both options share one number. A missing option counts as unchecked, since InfoMissing
        // differs from InfoChecked: with the first ticked and the second missing, 4 is sent.
        request.AddParameterInt(String("info"), first ? (second ? 1 : 4) : (second ? 6 : 0));
    }
}

void RegistrationDialog::FillFromAccount(const std::u16string& accountNickname,
                                         const StateMenuEditData& account)
{
    // The members are filled before any field is shown, because the loop over FieldIds below reads
    // them through Entry.
    nickname = accountNickname;
    password.clear();
    confirmation.clear();
    birthYear = account.birthYear;
    email = account.email;
    firstName = account.firstName;
    lastName = account.lastName;
    zipCode = account.zipCode;
    gender = account.male != 0 ? 0 : 1;
    rankingIndex = 0;
    // Looks for the account's ranking by value and keeps its index; a value without a text falls
    // back to the first ranking.
    for (int i = 0; i < rankingValues.GetQuantity(); ++i)
    {
        if (rankingValues[i] == account.location)
        {
            rankingIndex = i;
            break;
        }
    }
    if (rankingIndex < rankingNames.GetQuantity())
        Show("registration_ranking", rankingNames[rankingIndex]);
    SelectCountry(account.country);
    // Entry cannot return null here, as the ids come from the same table it searches. The cleared
    // password texts are shown as well, which empties those fields.
    for (const char* id : FieldIds)
        Show(id, *Entry(String(id)));
    DisableButton(String("registration_nickname"), true);
    SelectButton(String(gender == 0 ? "registration_male" : "registration_female"), true);
    if (!countrySelectable)
    {
        DisableButton(String("less"), true);
        DisableButton(String("more"), true);
    }
    // The e-mail choice as the account keeps it (the value the form sends).
    if (account.info >= 0)
    {
        // The reverse of FillRequest: 1 ticks both options, 4 the first and 6 the second; other
        // values tick neither. A missing option stays missing, so that UpdateLayout keeps its
        // elements hidden.
        if (info != InfoMissing)
            info = account.info == 1 || account.info == 4 ? InfoChecked : InfoUnchecked;
        if (info2 != InfoMissing)
            info2 = account.info == 1 || account.info == 6 ? InfoChecked : InfoUnchecked;
    }
    if (info != InfoMissing)
        SetCheckBox(String("registration_info"), info == InfoChecked);
    if (info2 != InfoMissing)
        SetCheckBox(String("registration_info2"), info2 == InfoChecked);
}

std::u16string* RegistrationDialog::Entry(const String& id)
{
    // Dropping const is valid because this overload runs on a non-const dialog, whose members the
    // pointer refers to.
    return const_cast<std::u16string*>(static_cast<const RegistrationDialog*>(this)->Entry(id));
}

const std::u16string* RegistrationDialog::Entry(const String& id) const
{
    // Must keep the order of FieldIds, with the same eight entries: a swapped pair would store one
    // field's text in another member. A new field needs its id there, its member here and a higher
    // loop limit.
    std::u16string const* const entries[] = {&nickname, &password,  &confirmation, &firstName,
                                             &lastName, &birthYear, &zipCode,      &email};
    for (int i = 0; i < 8; ++i)
    {
        if (id == String(FieldIds[i]))
            return entries[i];
    }
    return nullptr;
}

void RegistrationDialog::Show(const char* id, const std::u16string& text)
{
    // Does nothing when the layout has no GuiText element of that id, so callers need not check
    // for it.
    if (Fm3::GuiElement* element = FindElement(String(id), Fm3::GuiText::ClassType()))
        static_cast<Fm3::GuiText*>(element)->SetText(text, false);
}
