#include "tools/updater/window/UpdaterFailureTexts.h"

#include "engine/foundation/core/TextUtils.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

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
        EXPECT_EQ(UpdaterFailureTexts::Text(c.failure, UpdaterLanguageId(c.code)), c.text);
        InitLanguage(c.code, BuiltInStringTables());
        // The run's language, once chosen.
        std::u16string wide;
        Utf8ToWide(wide, c.text);
        EXPECT_EQ(UpdaterFailureTexts::TextW(c.failure), wide);
    }
    InitLanguage("", {});
}

// A game that could not be started, in the player's language.
TEST(UpdaterFailureTexts, AGameNotStartedIsNamedInThePlayersLanguage)
{
    EXPECT_EQ(UpdaterFailureTexts::GameNotStarted("./game", UpdaterLanguageId("en")),
              "The game could not be started: ./game");
    EXPECT_EQ(UpdaterFailureTexts::GameNotStarted("./game", UpdaterLanguageId("de")),
              "Das Spiel konnte nicht gestartet werden: ./game");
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
    for (const char* code : {"de", "en", "fr", "es", "it", "no", "rm"})
    {
        SCOPED_TRACE(code);
        const int language = UpdaterLanguageId(code);
        for (UpdateFailureKind kind : {UpdateFailureKind::DamagedData, UpdateFailureKind::DiskFull,
                                       UpdateFailureKind::NoConnection, UpdateFailureKind::ServerRefused})
        {
            const UpdateFailure failure{kind, "/f/", 404};
            const std::string text = UpdaterFailureTexts::Text(failure, language);
            EXPECT_FALSE(text.empty());
            if (language != english)
            {
                EXPECT_NE(text, UpdaterFailureTexts::Text(failure, english));
            }
            if (kind == UpdateFailureKind::DiskFull)
            {
                EXPECT_EQ(text.substr(text.size() - 3), " /f");
            }
            if (kind == UpdateFailureKind::ServerRefused)
            {
                EXPECT_EQ(text.substr(text.size() - 10), "(HTTP 404)");
            }
        }
        const std::string started = UpdaterFailureTexts::GameNotStarted("/g", language);
        EXPECT_EQ(started.substr(started.size() - 3), " /g");
        if (language != english)
        {
            EXPECT_NE(started, UpdaterFailureTexts::GameNotStarted("/g", english));
        }
    }
}
