/*
 * Turns a failure record, or the name of a program that would not start, into a message in the
 * player's language. Text looks the language id up in constant UTF-8 tables, picks the words by
 * the failure's kind and appends the details that kind carries. The tables are searched
 * separately, each with its own English fallback, so one message can mix languages. The forms
 * ending in W take the id from CurrentLanguageId, so they follow the last InitLanguage, and
 * convert the finished text to UTF-16.
 */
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
    // Ends in a blank, because Text appends the folder directly.
    const char* diskFull;
    const char* noConnection;
};

// The English row must stay first: Text starts from index 0 and keeps it when no id matches. That
// is how "en" gets its words, since UpdaterLanguageId gives it 9 and no row has that id. The other
// rows may stand in any order.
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
    // Ends inside an open parenthesis; Text adds the status and closes it, so 503 gives "(HTTP
    // 503)".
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

// One language's reasons why a file cannot take its place, each after what
// stands in the way; a language without them reads English.
struct PlaceTexts
{
    int languageId;
    // This and the next three follow the blocking path directly, so each begins with its own
    // blank.
    const char* folderIsUpdateFile;
    const char* folderIsLink;
    const char* folderIsForeignFile;
    const char* folderHoldsForeignFiles;
};

const PlaceTexts PlaceLanguages[] = {
    {0, " is a file of the update and the folder of another of its files",
     " is a link, where a folder must be", " is a file that is not the game's, where a folder must be",
     " is a folder that holds files that are not the game's"},
    {7, " ist eine Datei des Updates und zugleich der Ordner einer anderen seiner Dateien",
     " ist eine Verknüpfung, wo ein Ordner sein muss",
     " ist eine Datei, die nicht zum Spiel gehört, wo ein Ordner sein muss",
     " ist ein Ordner mit Dateien, die nicht zum Spiel gehören"},
};

const char* PlaceText(PlaceFault fault, int languageId)
{
    // Ids without a row keep this English one, so only 7 gets other words.
    const PlaceTexts* texts = &PlaceLanguages[0];
    for (const PlaceTexts& language : PlaceLanguages)
        if (language.languageId == languageId)
            texts = &language;
    switch (fault)
    {
        case PlaceFault::FolderIsUpdateFile:
            return texts->folderIsUpdateFile;
        case PlaceFault::FolderIsLink:
            return texts->folderIsLink;
        case PlaceFault::FolderIsForeignFile:
            return texts->folderIsForeignFile;
        case PlaceFault::FolderHoldsForeignFiles:
            return texts->folderHoldsForeignFiles;
        // None leaves the switch for the empty string below, which the caller can append like a
        // reason.
        case PlaceFault::None:
            break;
    }
    return "";
}

// The window's text of the id in the language of the id, as InitLanguage
// would choose it.
std::string WindowText(int id, int languageId)
{
    const UpdaterStringTable* chosen = nullptr;
    // The neutral table is taken only while nothing is chosen, and an exact match replaces it, so
    // the order of the tables does not matter. For 20 the neutral table is chosen first and the
    // Norwegian one takes over; for 9 the neutral one stays.
    for (const UpdaterStringTable& table : BuiltInStringTables())
        if (table.languageId == languageId || (!chosen && table.languageId == 0))
            chosen = &table;
    // A slot without a text gives an empty string here, not the built-in word that InitLanguage
    // leaves in place. The id must be a valid index of texts.
    return chosen && chosen->texts[id] ? chosen->texts[id] : std::string();
}

// The reference points into the constant table, so callers may keep it.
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
    // Each kind reads only its own fields of the failure: folder for DiskFull, status for
    // ServerRefused, and file, place and fault for NoPlace.
    switch (failure.kind)
    {
        case UpdateFailureKind::DamagedData:
            return texts->damaged;
        case UpdateFailureKind::DiskFull:
        {
            std::string folder = failure.folder;
            // One trailing slash is cut for display, so "/games/fm/" becomes "/games/fm". A lone
            // "/" stays, as cutting it would leave no folder to name.
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            return texts->diskFull + folder;
        }
        case UpdateFailureKind::NoConnection:
            return texts->noConnection;
        case UpdateFailureKind::ServerRefused:
            return MoreTextsOf(languageId).serverRefused + std::to_string(failure.status) + ")";
        case UpdateFailureKind::NoPlace:
            // Three lines: the window's sentence, the file, and the blocking place joined to its
            // reason. For 12 the first line is French and the reason English, as PlaceLanguages
            // has no row for it.
            return WindowText(TextFailFileUpdate, languageId) + "\n" + failure.file + "\n" + failure.place +
                   PlaceText(failure.fault, languageId);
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
