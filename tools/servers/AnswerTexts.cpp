/*
 * Turns ids, amounts, times and state words into the text a player reads, in German or English.
 * Text is the centre: it picks a pattern from the table by id and language and fills in the
 * arguments, and StateWord goes through it. RunRefusal only chooses an id, which still has to be
 * passed to Text. The tables are constant and no call leaves state behind, so the order of calls
 * does not matter.
 */
#include "tools/servers/AnswerTexts.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace Fm3
{

namespace
{

// One message in both languages. A placeholder %1 to %9 names an argument by position, so a
// translation may reorder them but must keep their numbers.
struct Entry
{
    AnswerTexts::Id id;
    const char* english;
    const char* german;
};

using Id = AnswerTexts::Id;

// Searched by id, so the order of the rows is free. An id without a row gives an empty text.
const Entry Entries[] = {
    {Id::QualifyingOpen, "Qualifying is open.", "Die Qualifikation ist offen."},
    {Id::QualifyingLuck, "Good luck!", "Viel Glück!"},
    {Id::Tournaments, "Tournaments", "Turniere"},
    {Id::RunStored, "Run of %1 stored", "Lauf mit %1 gespeichert"},
    {Id::WrongLogin, "wrong nickname or password", "Falscher Spitzname oder falsches Passwort."},
    {Id::RaceAgainst, "Race against %1?", "Gegen %1 fahren?"},
    {Id::NoOpponentNow, "No opponent at the moment: try the other game mode.",
     "Gerade kein Gegner da: versuche die andere Spielart."},
    {Id::NoOpponentFound, "no opponent found", "Kein Gegner gefunden."},
    {Id::YouWon, "You won.", "Du hast gewonnen."},
    {Id::YouLost, "You lost.", "Du hast verloren."},
    {Id::MatchWon, "won", "gewonnen"},
    {Id::MatchLost, "lost", "verloren"},
    {Id::MatchInvalid, "invalid", "ungültig"},
    {Id::RunFinished, "finished", "im Ziel"},
    {Id::RunGaveUp, "gave up", "aufgegeben"},
    {Id::StakeRefused, "Your balance of %1 does not cover the stake of %2.",
     "Dein Kontostand von %1 deckt den Einsatz von %2 nicht."},
    {Id::NotLoggedIn, "Not logged in", "Nicht angemeldet."},
    {Id::UnknownNickname, "Unknown nickname", "Unbekannter Spitzname."},
    {Id::WrongPassword, "Wrong password", "Falsches Passwort."},
    {Id::InvalidVersion, "Invalid version", "Ungültige Version."},
    {Id::InvalidEdition, "Invalid edition", "Ungültige Ausgabe."},
    {Id::IllegalTimestamp, "Illegal timestamp", "Ungültiger Zeitstempel."},
    {Id::UnknownCommand, "Unknown command", "Unbekannter Befehl."},
    {Id::OperatorsOnly, "Validation is the operator's", "Die Prüfung ist Sache des Betreibers."},
    {Id::UnknownPlayer, "Unknown player", "Unbekannter Fahrer."},
    {Id::NoOpenTournament, "No open tournament", "Kein offenes Turnier."},
    {Id::UnknownTrack, "Unknown track", "Unbekannte Strecke."},
    {Id::InvalidCredit, "Invalid credit", "Ungültige Startberechtigung."},
    {Id::InvalidTime, "Invalid time", "Ungültige Zeit."},
    {Id::RunNotReadable, "The race data hold no run", "Die Renndaten enthalten keinen Lauf."},
    {Id::RunOtherTime, "The race data hold another time", "Die Renndaten enthalten eine andere Zeit."},
    {Id::RunOtherPlayer, "The race data name another player", "Die Renndaten nennen einen anderen Fahrer."},
    {Id::RunOtherEdition, "The race data name another edition", "Die Renndaten nennen eine andere Ausgabe."},
    {Id::RunOtherGame, "The race data are of another game", "Die Renndaten gehören zu einem anderen Spiel."},
    {Id::RunOtherTrack, "The race data are of another track",
     "Die Renndaten sind von einer anderen Strecke."},
    {Id::RunOtherWeather, "The race data are of other weather", "Die Renndaten sind von anderem Wetter."},
    {Id::RunOtherRaceType, "The race data are of another kind of race",
     "Die Renndaten sind von einer anderen Rennart."},
    {Id::UnknownGhostMode, "Unknown ghost mode", "Unbekannte Geist-Art."},
    {Id::UnknownGame, "Unknown game", "Unbekanntes Spiel."},
    {Id::InvalidAdvertising, "Invalid advertising data", "Ungültige Werbedaten."},
    {Id::NotStored, "Server error: the change could not be stored",
     "Serverfehler: Die Änderung konnte nicht gespeichert werden."},
};

struct Title
{
    const char* name;
    const char* german;
};

// Keyed by the tournament's name, not by its displayed title; a tournament not listed here keeps
// the title the caller passes in.
const Title GermanTitles[] = {
    {"valleycup", "Talpokal"},
    {"snowfallsprint", "Schneefall-Sprint"},
};

// Matches exactly: "DE" or "de-DE" counts as not German and gets English.
bool German(const std::string& language)
{
    return language == "de";
}

} // namespace

// Copies the pattern once from left to right and puts arguments in as it goes. Inserted text is
// not scanned again, so a nickname containing "%1" appears as written.
std::string AnswerTexts::Text(Id id, const std::string& language, const std::vector<std::string>& arguments)
{
    std::string pattern;
    for (const Entry& entry : Entries)
    {
        // The search does not stop at a match, so if an id had two rows the later one would win.
        if (entry.id == id)
            pattern = German(language) ? entry.german : entry.english;
    }
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at)
    {
        // The NUL stands in at the end of the pattern, so a final '%' is copied as an ordinary
        // character.
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        // Only one digit is read: "%10" is the first argument followed by "0", and "%0" stays as
        // it is.
        if (pattern[at] == '%' && next >= '1' && next <= '9')
        {
            const std::size_t index = static_cast<std::size_t>(next - '1');
            // A placeholder without an argument vanishes: "Race against %1?" with none becomes
            // "Race against ?".
            if (index < arguments.size())
                text += arguments[index];
            // Steps over the digit; the loop itself steps over the '%'.
            ++at;
        }
        else
            text += pattern[at];
    }
    return text;
}

std::string AnswerTexts::Amount(const std::string& amount, const std::string& language)
{
    if (!German(language))
        return amount;
    std::string text = amount;
    // Only the last point becomes a comma: "12.50" turns into "12,50", and an amount without a
    // point is unchanged.
    const std::size_t point = text.rfind('.');
    if (point != std::string::npos)
        text[point] = ',';
    return text;
}

std::string AnswerTexts::RaceTime(int milliseconds)
{
    const int ms = std::abs(milliseconds);
    char text[32];
    // The sign is written separately, as the minutes of a short negative time are 0 and would lose
    // it: -500 gives "-0:00.500". 83456 gives 1 minute, 83 % 60 = 23 seconds and 456, so
    // "1:23.456". Minutes do not roll over into hours: 3600000 is "60:00.000".
    std::snprintf(text, sizeof text, "%s%d:%02d.%03d", milliseconds < 0 ? "-" : "", ms / 60000,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

std::string AnswerTexts::TournamentTitle(const std::string& name, const std::string& title,
                                         const std::string& language)
{
    if (German(language))
    {
        for (const Title& known : GermanTitles)
        {
            if (name == known.name)
                return known.german;
        }
    }
    return title;
}

// Translates the fixed English state words. The comparisons are against literals, not the table,
// so rewording a table row changes what is shown but not what is recognised.
std::string AnswerTexts::StateWord(const std::string& word, const std::string& language)
{
    if (word == "won")
        return Text(Id::MatchWon, language);
    if (word == "lost")
        return Text(Id::MatchLost, language);
    if (word == "invalid")
        return Text(Id::MatchInvalid, language);
    if (word == "finished")
        return Text(Id::RunFinished, language);
    if (word == "gave up")
        return Text(Id::RunGaveUp, language);
    // A word not known here passes through unchanged, in either language.
    return word;
}

AnswerTexts::Id AnswerTexts::RunRefusal(RunProof::Fault fault)
{
    switch (fault)
    {
    case RunProof::Fault::OtherTime:
        return Id::RunOtherTime;
    case RunProof::Fault::OtherPlayer:
        return Id::RunOtherPlayer;
    case RunProof::Fault::OtherEdition:
        return Id::RunOtherEdition;
    case RunProof::Fault::OtherGame:
        return Id::RunOtherGame;
    case RunProof::Fault::OtherTrack:
        return Id::RunOtherTrack;
    case RunProof::Fault::OtherWeather:
        return Id::RunOtherWeather;
    case RunProof::Fault::OtherRaceType:
        return Id::RunOtherRaceType;
    // Every fault without a case of its own, including one added later, is reported as race data
    // that hold no run.
    default:
        return Id::RunNotReadable;
    }
}

} // namespace Fm3
