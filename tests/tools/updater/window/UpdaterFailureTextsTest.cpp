/*
 * Checks the sentences a player reads when an update fails or the game cannot be started. Text and
 * GameNotStarted are given a language id from UpdaterLanguageId, while TextW and GameNotStartedW
 * are given none and read in the language last set by InitLanguage, so the wide checks come after
 * that call. That language is state shared by the whole process, and with no fixture here, the
 * tests that set it put the built-in texts back themselves.
 */
#include "tools/updater/window/UpdaterFailureTexts.h"

#include "engine/foundation/core/TextUtils.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

// One row: a language code, a failure and the exact sentence expected. The row holds the UTF-8
// text, from which the wide one is derived, so both forms are held to the same words.
struct FailureTextCase
{
    const char* code;
    UpdateFailure failure;
    const char* text;
};

} // namespace

// The player's words by kind and language; a language without texts of its
// own reads English, a failure without a kind has no text of its own (its
// error text is shown as it is).
TEST(UpdaterFailureTexts, TellThePlayerWhyInHisLanguage)
{
    // The braces fill a failure's kind, then its folder, then its HTTP status. A folder loses its
    // closing slash in the sentence, so "/srv/ski/" reads "/srv/ski", but the root "/" stays, as
    // nothing would be left of it. "EN" is read like "en" and the empty code as German. The None
    // row carries a folder, which must not bring forth a text.
    const FailureTextCase cases[] = {
        {"en", {UpdateFailureKind::DamagedData, ""}, "The update server sent damaged data"},
        {"de", {UpdateFailureKind::DamagedData, ""}, "Der Update-Server hat beschädigte Daten gesendet"},
        {"en",
         {UpdateFailureKind::DiskFull, "/home/player/game/"},
         "Not enough disk space in /home/player/game"},
        {"de", {UpdateFailureKind::DiskFull, "/srv/ski/"}, "Nicht genug Speicherplatz in /srv/ski"},
        {"EN", {UpdateFailureKind::DiskFull, "/"}, "Not enough disk space in /"},
        {"en", {UpdateFailureKind::NoConnection, ""}, "No connection to the update server"},
        {"de", {UpdateFailureKind::NoConnection, ""}, "Keine Verbindung zum Update-Server"},
        {"", {UpdateFailureKind::NoConnection, ""}, "Keine Verbindung zum Update-Server"},
        {"fr", {UpdateFailureKind::NoConnection, ""}, "Aucune connexion au serveur de mise à jour"},
        {"rm",
         {UpdateFailureKind::DamagedData, ""},
         "Il server d'actualisaziun ha tramess datas donnegiadas"},
        {"xx", {UpdateFailureKind::DamagedData, ""}, "The update server sent damaged data"},
        {"en",
         {UpdateFailureKind::ServerRefused, "", 404},
         "The update server did not send the update (HTTP 404)"},
        {"de",
         {UpdateFailureKind::ServerRefused, "", 503},
         "Der Update-Server hat das Update nicht gesendet (HTTP 503)"},
        {"de", {UpdateFailureKind::None, "/x/"}, ""},
    };
    for (const FailureTextCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The run's language is still that of the row before: the second row asks for German while
        // "en" is set, so Text must go by its argument and not by the shared state.
        EXPECT_EQ(UpdaterFailureTexts::Text(c.failure, UpdaterLanguageId(c.code)), c.text);
        InitLanguage(c.code, BuiltInStringTables());
        // The run's language, once chosen.
        std::u16string wide;
        // Converted to UTF-16 for the comparison: "ä", two bytes in the row, is one unit there.
        Utf8ToWide(wide, c.text);
        EXPECT_EQ(UpdaterFailureTexts::TextW(c.failure), wide);
    }
    // A failed EXPECT does not leave the test, so this line is still reached and later tests do
    // not start in the German of the last row.
    InitLanguage("", {});
}

// A game that could not be started, in the player's language.
TEST(UpdaterFailureTexts, AGameNotStartedIsNamedInThePlayersLanguage)
{
    EXPECT_EQ(UpdaterFailureTexts::GameNotStarted("./game", UpdaterLanguageId("en")),
              "The game could not be started: ./game");
    EXPECT_EQ(UpdaterFailureTexts::GameNotStarted("./game", UpdaterLanguageId("de")),
              "Das Spiel konnte nicht gestartet werden: ./game");
    // The path goes into the sentence as given, with its space and without quotes.
    EXPECT_EQ(UpdaterFailureTexts::GameNotStarted("/x y/game", UpdaterLanguageId("xx")),
              "The game could not be started: /x y/game");
    InitLanguage("de", BuiltInStringTables());
    EXPECT_EQ(UpdaterFailureTexts::GameNotStartedW("./game"),
              u"Das Spiel konnte nicht gestartet werden: ./game");
    InitLanguage("", {});
}

// Every language of the window has every text of its own, each with what it
// names (the folder, the status, the program) at its place.
TEST(UpdaterFailureTexts, EveryLanguageOfTheWindowHasEveryTextOfItsOwn)
{
    const int english = UpdaterLanguageId("en");
    // The empty code is not in the list, as it has the same id as "de".
    for (const char* code : {"de", "en", "fr", "es", "it", "no", "rm"})
    {
        SCOPED_TRACE(code);
        const int language = UpdaterLanguageId(code);
        // NoPlace stays out of these kinds, because its reasons may be in English under a
        // language's own first line, as the French row of the next test shows.
        for (UpdateFailureKind kind : {UpdateFailureKind::DamagedData, UpdateFailureKind::DiskFull,
                                       UpdateFailureKind::NoConnection, UpdateFailureKind::ServerRefused})
        {
            const UpdateFailure failure{kind, "/f/", 404};
            const std::string text = UpdaterFailureTexts::Text(failure, language);
            EXPECT_FALSE(text.empty());
            // English compared with itself would fail, hence the condition. For the others an
            // equal text means a missing translation, since English stands in where a language has
            // none.
            if (language != english)
            {
                EXPECT_NE(text, UpdaterFailureTexts::Text(failure, english));
            }
            if (kind == UpdateFailureKind::DiskFull)
            {
                // The space belongs to the check: the folder must stand alone at the end, so "/f/"
                // has become "/f" and no slash or full stop follows it.
                EXPECT_EQ(text.substr(text.size() - 3), " /f");
            }
            if (kind == UpdateFailureKind::ServerRefused)
            {
                // "(HTTP 404)" is ten characters long, so the status in its brackets must close
                // the sentence.
                EXPECT_EQ(text.substr(text.size() - 10), "(HTTP 404)");
            }
        }
        const std::string started = UpdaterFailureTexts::GameNotStarted("/g", language);
        // A translation that puts the program anywhere but at the end fails here.
        EXPECT_EQ(started.substr(started.size() - 3), " /g");
        if (language != english)
        {
            EXPECT_NE(started, UpdaterFailureTexts::GameNotStarted("/g", english));
        }
    }
}

// A file that cannot take its place: the window's words for it, the file
// and why, each reason in the player's language (a language without its own
// reasons reads them in English under its own first line).
TEST(UpdaterFailureTexts, AFileThatCannotTakeItsPlaceIsExplainedInThePlayersLanguage)
{
    const struct
    {
        const char* code;
        PlaceFault fault;
        const char* file;
        // The path that is in the way: a folder on the file's own path, as "gui/x" for
        // "gui/x/b.xml", or the file's path itself where a folder stands there, as "thing".
        const char* place;
        // Three lines: that the file could not be updated, the file, then the place with the
        // reason.
        const char* text;
    } cases[] = {
        {"en", PlaceFault::FolderIsLink, "data/a.txt", "data",
         "The file could not be updated.\ndata/a.txt\ndata is a link, where a folder must be"},
        {"de", PlaceFault::FolderIsLink, "data/a.txt", "data",
         "Die Datei konnte nicht erneuert werden.\ndata/a.txt\ndata ist eine Verknüpfung, wo ein Ordner sein "
         "muss"},
        {"en", PlaceFault::FolderIsForeignFile, "gui/x/b.xml", "gui/x",
         "The file could not be updated.\ngui/x/b.xml\n"
         "gui/x is a file that is not the game's, where a folder must be"},
        {"de", PlaceFault::FolderIsForeignFile, "gui/x/b.xml", "gui/x",
         "Die Datei konnte nicht erneuert werden.\ngui/x/b.xml\ngui/x ist eine Datei, die nicht zum Spiel "
         "gehört, wo ein Ordner sein muss"},
        {"en", PlaceFault::FolderIsUpdateFile, "a/b", "a",
         "The file could not be updated.\na/b\n"
         "a is a file of the update and the folder of another of its files"},
        {"de", PlaceFault::FolderIsUpdateFile, "a/b", "a",
         "Die Datei konnte nicht erneuert werden.\na/b\na ist eine Datei des Updates und zugleich der Ordner "
         "einer anderen seiner Dateien"},
        {"en", PlaceFault::FolderHoldsForeignFiles, "thing", "thing",
         "The file could not be updated.\nthing\nthing is a folder that holds files that are not the game's"},
        {"de", PlaceFault::FolderHoldsForeignFiles, "thing", "thing",
         "Die Datei konnte nicht erneuert werden.\nthing\nthing ist ein Ordner mit Dateien, die nicht zum "
         "Spiel gehören"},
        {"", PlaceFault::FolderIsLink, "data/a.txt", "data",
         "Die Datei konnte nicht erneuert werden.\ndata/a.txt\ndata ist eine Verknüpfung, wo ein Ordner sein "
         "muss"},
        {"fr", PlaceFault::FolderIsLink, "data/a.txt", "data",
         "Le fichier n'a pas pu être renouvelé.\ndata/a.txt\ndata is a link, where a folder must be"},
    };
    for (const auto& c : cases)
    {
        // Several rows share a code, so the file is added: "de gui/x/b.xml" points to one row.
        SCOPED_TRACE(std::string(c.code) + " " + c.file);
        UpdateFailure failure;
        failure.kind = UpdateFailureKind::NoPlace;
        // The kind says that a file has no place; the fault picks the reason given in the third
        // line.
        failure.fault = c.fault;
        failure.file = c.file;
        failure.place = c.place;
        EXPECT_EQ(UpdaterFailureTexts::Text(failure, UpdaterLanguageId(c.code)), c.text);
        InitLanguage(c.code, BuiltInStringTables());
        std::u16string wide;
        Utf8ToWide(wide, c.text);
        EXPECT_EQ(UpdaterFailureTexts::TextW(failure), wide);
    }
    InitLanguage("", {});
}
