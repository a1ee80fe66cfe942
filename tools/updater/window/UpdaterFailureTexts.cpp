#include "tools/updater/window/UpdaterFailureTexts.h"

#include "engine/foundation/core/TextUtils.h"
#include "tools/updater/window/UpdaterTexts.h"

namespace Fm3
{

namespace
{

// One language's texts: damaged data, the disk full (before the folder), no
// connection.
struct FailureTexts
{
    int languageId;
    const char* damaged;
    const char* diskFull;
    const char* noConnection;
};

const FailureTexts Languages[] = {
    {0, "The update server sent damaged data", "Not enough disk space in ", "No connection to the update server"},
    {7, "Der Update-Server hat beschädigte Daten gesendet", "Nicht genug Speicherplatz in ",
     "Keine Verbindung zum Update-Server"},
    {12, "Le serveur de mise à jour a envoyé des données endommagées", "Espace disque insuffisant dans ",
     "Aucune connexion au serveur de mise à jour"},
    {10, "El servidor de actualizaciones envió datos dañados", "No hay suficiente espacio en disco en ",
     "No hay conexión con el servidor de actualizaciones"},
    {16, "Il server degli aggiornamenti ha inviato dati danneggiati", "Spazio su disco insufficiente in ",
     "Nessuna connessione al server degli aggiornamenti"},
    {20, "Oppdateringsserveren sendte skadede data", "Ikke nok diskplass i ",
     "Ingen forbindelse til oppdateringsserveren"},
    {512, "Il server d'actualisaziun ha tramess datas donnegiadas", "Betg avunda plaz sin il disc en ",
     "Nagina colliaziun cun il server d'actualisaziun"},
};

// One language's texts of the host's refusal (before the HTTP status) and of
// a game that could not be started (before its program).
struct RefusalTexts
{
    int languageId;
    const char* serverRefused;
    const char* gameNotStarted;
};

const RefusalTexts MoreLanguages[] = {
    {0, "The update server did not send the update (HTTP ", "The game could not be started: "},
    {7, "Der Update-Server hat das Update nicht gesendet (HTTP ",
     "Das Spiel konnte nicht gestartet werden: "},
    {12, "Le serveur de mise à jour n'a pas envoyé la mise à jour (HTTP ", "Le jeu n'a pas pu être lancé : "},
    {10, "El servidor de actualizaciones no envió la actualización (HTTP ", "No se pudo iniciar el juego: "},
    {16, "Il server degli aggiornamenti non ha inviato l'aggiornamento (HTTP ",
     "Impossibile avviare il gioco: "},
    {20, "Oppdateringsserveren sendte ikke oppdateringen (HTTP ", "Spillet kunne ikke startes: "},
    {512, "Il server d'actualisaziun n'ha betg tramess l'actualisaziun (HTTP ",
     "Il gieu n'ha betg pudì vegnir avià: "},
};

const RefusalTexts& MoreTextsOf(int languageId)
{
    for (const RefusalTexts& language : MoreLanguages)
        if (language.languageId == languageId)
            return language;
    return MoreLanguages[0];
}

std::u16string Wide(const std::string& text)
{
    std::u16string wide;
    Utf8ToWide(wide, text);
    return wide;
}

} // namespace

std::string UpdaterFailureTexts::Text(const UpdateFailure& failure, int languageId)
{
    const FailureTexts* texts = &Languages[0];
    for (const FailureTexts& language : Languages)
        if (language.languageId == languageId)
            texts = &language;
    switch (failure.kind)
    {
        case UpdateFailureKind::DamagedData:
            return texts->damaged;
        case UpdateFailureKind::DiskFull:
        {
            std::string folder = failure.folder;
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            return texts->diskFull + folder;
        }
        case UpdateFailureKind::NoConnection:
            return texts->noConnection;
        case UpdateFailureKind::ServerRefused:
            return MoreTextsOf(languageId).serverRefused + std::to_string(failure.status) + ")";
        case UpdateFailureKind::None:
            break;
    }
    return std::string();
}

std::u16string UpdaterFailureTexts::TextW(const UpdateFailure& failure)
{
    return Wide(Text(failure, CurrentLanguageId()));
}

std::string UpdaterFailureTexts::GameNotStarted(const std::string& program, int languageId)
{
    return MoreTextsOf(languageId).gameNotStarted + program;
}

std::u16string UpdaterFailureTexts::GameNotStartedW(const std::string& program)
{
    return Wide(GameNotStarted(program, CurrentLanguageId()));
}

} // namespace Fm3
