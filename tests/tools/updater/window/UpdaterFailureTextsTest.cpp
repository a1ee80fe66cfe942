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
        {"en", {UpdateFailureKind::DiskFull, "/home/player/game/"}, "Not enough disk space in /home/player/game"},
        {"de", {UpdateFailureKind::DiskFull, "/srv/ski/"}, "Nicht genug Speicherplatz in /srv/ski"},
        {"EN", {UpdateFailureKind::DiskFull, "/"}, "Not enough disk space in /"},
        {"en", {UpdateFailureKind::NoConnection, ""}, "No connection to the update server"},
        {"de", {UpdateFailureKind::NoConnection, ""}, "Keine Verbindung zum Update-Server"},
        {"", {UpdateFailureKind::NoConnection, ""}, "Keine Verbindung zum Update-Server"},
        {"fr", {UpdateFailureKind::NoConnection, ""}, "Aucune connexion au serveur de mise à jour"},
        {"rm", {UpdateFailureKind::DamagedData, ""}, "Il server d'actualisaziun ha tramess datas donnegiadas"},
        {"xx", {UpdateFailureKind::DamagedData, ""}, "The update server sent damaged data"},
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

// Every language of the window has all three texts.
TEST(UpdaterFailureTexts, EveryLanguageOfTheWindowHasItsOwnOrTheEnglishTexts)
{
    for (const char* code : {"de", "en", "fr", "es", "it", "no", "rm"})
        for (UpdateFailureKind kind :
             {UpdateFailureKind::DamagedData, UpdateFailureKind::DiskFull, UpdateFailureKind::NoConnection})
        {
            const std::string text = UpdaterFailureTexts::Text({kind, "/f/"}, UpdaterLanguageId(code));
            EXPECT_FALSE(text.empty()) << code;
            if (kind == UpdateFailureKind::DiskFull)
                EXPECT_EQ(text.substr(text.size() - 3), " /f") << code;
        }
}
