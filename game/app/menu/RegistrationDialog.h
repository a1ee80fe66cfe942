#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/gui/dialog/GuiDialog.h"

#include <cstdint>
#include <string>

class StateMenuEditData;
class TiXmlElement;

namespace Fm3
{
class NetworkCommand;
class NetworkRequest;
} // namespace Fm3

// The dialog kind "registration": the form of a player account. It keeps
// what the player typed into its eight input fields, the chosen gender,
// country, skill ranking and the two info options, shows them in its
// elements and adds them to the "register" or "setregisterdata" command.
//
// The countries are the texts "country<number>", the rankings the texts
// "registration_ranking<value>" (values 0 to 31); an info option exists when
// its text "registration_info" / "registration_info2" does, and the country
// can be chosen unless the text "registration_country_invisible" exists.
class RegistrationDialog : public Fm3::GuiDialog
{
public:
    // Info flag values.
    static constexpr int InfoChecked = 1;
    static constexpr int InfoUnchecked = 0;
    static constexpr int InfoMissing = -1;

    // Reads the countries, rankings and info options from the texts.
    RegistrationDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml);

    // The factory of the tag "registration".
    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml);

    // The base's pass; then the ranking's elements are hidden with at most
    // one ranking, a missing info option's label and check box are hidden
    // (an existing one's check box shows its flag), and "less" / "more" are
    // hidden when the country cannot be chosen.
    void UpdateLayout() override;
    // The input fields store their text; the gender, country, ranking and
    // info elements change the form. Only the commands the form does not
    // take go on to the state; "registration_ranking" is taken and changes
    // nothing.
    void SendCommand(Fm3::GuiElement* source) override;
    // The input fields show the entered texts, "registration_country" the
    // chosen country and "registration_ranking" the chosen ranking; the
    // rest as in any dialog.
    void GetText(std::u16string& out, const Fm3::String& id, const Fm3::String& context) override;

    // The country of that number is chosen (the first without it) and shown.
    void SelectCountry(std::int32_t number);
    // Nickname, e-mail, names, birth year and zip code are not empty; when
    // not editing, neither are the password and its confirmation.
    bool IsComplete(bool editing) const;
    // Appends the form's fields to the request's current command: "email",
    // "firstname", "lastname", "birthyear", "fk_country", "zipcode",
    // "male", then "location" when there are rankings and "info" when an
    // info option exists (0 none checked, 4 the first, 6 the second, 1
    // both).
    void FillRequest(Fm3::NetworkRequest& request) const;
    // The form of an account being edited: the nickname (its field
    // disabled), the account's data, empty passwords, the gender, ranking
    // and country chosen from the account.
    void FillFromAccount(const std::u16string& nickname, const StateMenuEditData& account);

    const std::u16string& GetNickname() const { return nickname; }
    const std::u16string& GetPassword() const { return password; }
    const std::u16string& GetConfirmation() const { return confirmation; }
    const std::u16string& GetFirstName() const { return firstName; }
    const std::u16string& GetLastName() const { return lastName; }
    const std::u16string& GetBirthYear() const { return birthYear; }
    const std::u16string& GetEmail() const { return email; }
    const std::u16string& GetZipCode() const { return zipCode; }
    std::int32_t GetGender() const { return gender; }
    std::int32_t GetCountryIndex() const { return countryIndex; }
    // The chosen country's number; 0 without countries.
    std::int32_t GetCountryNumber() const;
    const Fm3::Array<std::int32_t>& GetCountryNumbers() const { return countryNumbers; }
    const Fm3::Array<std::u16string>& GetCountryNames() const { return countryNames; }
    std::int32_t GetRankingIndex() const { return rankingIndex; }
    const Fm3::Array<std::int32_t>& GetRankingValues() const { return rankingValues; }
    std::int32_t GetInfo() const { return info; }
    std::int32_t GetInfo2() const { return info2; }
    bool IsCountrySelectable() const { return countrySelectable; }

private:
    // The entered text that the input field of that id keeps; null for any
    // other id.
    std::u16string* Entry(const Fm3::String& id);
    const std::u16string* Entry(const Fm3::String& id) const;
    // The element shows the text.
    void Show(const char* id, const std::u16string& text);

    std::int32_t countryIndex;
    Fm3::Array<std::int32_t> countryNumbers;
    Fm3::Array<std::u16string> countryNames;
    std::int32_t rankingIndex;
    Fm3::Array<std::u16string> rankingNames;
    Fm3::Array<std::int32_t> rankingValues;
    std::u16string nickname;
    std::u16string password;
    std::u16string confirmation;
    std::u16string firstName;
    std::u16string lastName;
    std::u16string birthYear;
    std::u16string email;
    std::u16string zipCode;
    std::int32_t gender;
    std::int32_t info;
    std::int32_t info2;
    bool countrySelectable;
};
