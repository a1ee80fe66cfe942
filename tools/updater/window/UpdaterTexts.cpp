/*
 * Holds the window's texts in several languages and the set currently in use. initLanguage passes
 * the configured language code to InitLanguage, which maps it to an id, resets the current texts
 * to built-in words and then overlays those of the matching table, or of the neutral one.
 * UpdaterText and UpdaterTextW read that set by id. The set and its language id are shared by the
 * whole program and changed without a lock, so choosing a language must not overlap with reading
 * texts on another thread.
 */
#include "tools/updater/window/UpdaterTexts.h"

#include "engine/foundation/core/TextUtils.h"
#include "tools/updater/shell/UpdaterState.h"

#include <strings.h>

namespace Fm3
{

namespace
{

// The texts a table lacks, by id.
const char* const BuiltInTexts[UpdaterTextCount] = {
    "checking version...", // 0
    "new updater",         // 1
    "play",                // 2
    "error",               // 3
    "failed temp file",    // 4
    "failed updater",      // 5
    "packets",             // 6
    "skip",                // 7
    "no connection",       // 8
    "fail down updater",   // 9
    "fail file update",    // 10
    "no data",             // 11
    "remain",              // 12
};

// The neutral table: English, for "en" and codes without a table.
UpdaterStringTable TableNeutral()
{
    UpdaterStringTable table;
    // InitLanguage falls back to the table with id 0, so exactly this one must carry it.
    // UpdaterLanguageId gives "en" 9, which no table here has, and so English is reached through
    // the fallback.
    table.languageId = 0;
    // The index is the text id, the same as in BuiltInTexts and in the other tables; a new text
    // needs the same index in each of them.
    table.texts[0] = "Checking Version";
    table.texts[1] = "New Updater";
    table.texts[2] = "Play";
    table.texts[3] = "Error";
    table.texts[4] = "A temporary file could not be created.";
    table.texts[5] = "Updating the Updater failed.";
    table.texts[6] = "Packets";
    table.texts[7] = "Skip";
    table.texts[8] = "No Connection";
    table.texts[9] = "Could not download the new Updater.";
    table.texts[10] = "The file could not be updated.";
    table.texts[11] = "No data received.";
    table.texts[12] = "Remaining";
    return table;
}

// German.
UpdaterStringTable TableDe()
{
    UpdaterStringTable table;
    // UpdaterLanguageId also gives 7 for an empty code, so this table serves when no language is
    // set.
    table.languageId = 7;
    table.texts[0] = "Überprüfe Version";
    table.texts[1] = "Neuer Updater";
    table.texts[2] = "Spielen";
    table.texts[3] = "Fehler";
    table.texts[4] = "Die Datei konnte nicht angelegt werden.";
    table.texts[5] = "Fehler beim Erneuern des Updaters.";
    table.texts[6] = "Pakete";
    table.texts[7] = "Überspringen";
    table.texts[8] = "Keine Verbindung";
    table.texts[9] = "Updater konnte nicht heruntergeladen werden.";
    table.texts[10] = "Die Datei konnte nicht erneuert werden.";
    table.texts[11] = "Es wurden keine gültigen Daten empfangen.";
    table.texts[12] = "Restzeit";
    return table;
}

// French.
UpdaterStringTable TableFr()
{
    UpdaterStringTable table;
    table.languageId = 12;
    table.texts[0] = "Comparaison de versions";
    table.texts[1] = "Nouvel Updater";
    table.texts[2] = "Jouer";
    table.texts[3] = "Une erreur est survenue.";
    table.texts[4] = "Erreur lors de l'élimination du fichier temporaire.";
    table.texts[5] = "Erreur lors du renouvellement de l'Updater.";
    table.texts[6] = "Paquets";
    table.texts[7] = "Interrompre";
    table.texts[8] = "Aucune connexion n'a pu être établie avec le serveur.";
    table.texts[9] = "Erreur lors du téléchargement du nouvel Updater.";
    table.texts[10] = "Le fichier n'a pas pu être renouvelé.";
    table.texts[11] = "Aucune donnée n'a été reçue.";
    table.texts[12] = "rem.";
    return table;
}

// Spanish.
UpdaterStringTable TableEs()
{
    UpdaterStringTable table;
    table.languageId = 10;
    table.texts[0] = "Verificando versión";
    table.texts[1] = "Nuevo actualizador";
    table.texts[2] = "Iniciar";
    table.texts[3] = "Error";
    table.texts[4] = "Error al crear archivo temporal.";
    table.texts[5] = "Error al actualizar el actualizador.";
    table.texts[6] = "Paquetes";
    table.texts[7] = "Saltar";
    table.texts[8] = "No hay conexión";
    table.texts[9] = "Error al descargar el actualizador.";
    table.texts[10] = "Error al actualizar el archivo.";
    table.texts[11] = "No se han recibido datos.";
    table.texts[12] = "Tiempo restante";
    return table;
}

// Italian.
UpdaterStringTable TableIt()
{
    UpdaterStringTable table;
    table.languageId = 16;
    table.texts[0] = "Checking Version";
    table.texts[1] = "New Updater";
    table.texts[2] = "Play";
    table.texts[3] = "Error";
    table.texts[4] = "A temporary file could not be created.";
    table.texts[5] = "Updating the Updater failed.";
    table.texts[6] = "Pakets";
    table.texts[7] = "Skip";
    table.texts[8] = "No Connection";
    table.texts[9] = "Could not download the new Updater.";
    table.texts[10] = "The file could not be updated.";
    table.texts[11] = "No data were received.";
    table.texts[12] = "Remaining";
    return table;
}

// Norwegian.
UpdaterStringTable TableNo()
{
    UpdaterStringTable table;
    table.languageId = 20;
    table.texts[0] = "Sjekker versjon";
    table.texts[1] = "Ny Oppdaterer";
    table.texts[2] = "Spill";
    table.texts[3] = "Feil";
    table.texts[4] = "En midlertidig fil kunne ikke lages.";
    table.texts[5] = "Oppdatering av Oppdatereren feilet.";
    table.texts[6] = "Pakker";
    table.texts[7] = "Hopp over";
    table.texts[8] = "Ingen tilkobling";
    table.texts[9] = "Kunne ikke laste ned den nye Oppdateringen.";
    table.texts[10] = "Filen kunne ikke oppdateres.";
    table.texts[11] = "Mottok ikke noe data.";
    table.texts[12] = "Gjenstår";
    return table;
}

// Romansh.
UpdaterStringTable TableRm()
{
    UpdaterStringTable table;
    table.languageId = 512;
    table.texts[0] = "Cumparegliar versiun";
    table.texts[1] = "Nov Updater";
    table.texts[2] = "Giugar";
    table.texts[3] = "Errur";
    table.texts[4] = "Errur en connex cun l'allontanaziun da datoteca Temprär.";
    table.texts[5] = "Errur en connex cun la restauraziun dad Updaters.";
    table.texts[6] = "Pachets";
    table.texts[7] = "Interrumper";
    table.texts[8] = "Betg pussaivel da crear collliaziun cun il Server.";
    table.texts[9] = "Errur en connex cun download dal nov Updaters.";
    table.texts[10] = "Errur cun actualisar la datoteca.";
    table.texts[11] = "Naginas datas.";
    table.texts[12] = "rem.";
    return table;
}

// UTF-8, indexed by text id. UpdaterText hands out references into this array, so a later
// InitLanguage changes what a kept reference shows.
std::string currentTexts[UpdaterTextCount];
// Lets UpdaterText fill the array on first use when no language has been chosen yet.
bool textsSet = false;
// Before the first InitLanguage the id is already German, while UpdaterText still gives the
// built-in English words.
int currentLanguageId = 7;

void SetBuiltInTexts()
{
    // BuiltInTexts needs an entry for each id: a missing one would be a null pointer, which
    // std::string cannot be assigned from.
    for (int id = 0; id < UpdaterTextCount; ++id)
        currentTexts[id] = BuiltInTexts[id];
    textsSet = true;
}

} // namespace

// Maps a two-letter code to the id that the string tables and the failure texts are searched by.
// The whole code must match, in either case: "DE" gives 7, but "de-CH" gives 0.
int UpdaterLanguageId(const std::string& code)
{
    struct Language
    {
        const char* code;
        int id;
    };
    static const Language languages[] = {{"de", 7},  {"en", 9},  {"fr", 12}, {"es", 10},
                                         {"it", 16}, {"no", 20}, {"rm", 512}};
    // No code means German, unlike an unknown code, which means neutral.
    if (code.empty())
        return 7;
    for (const Language& language : languages)
    {
        if (strcasecmp(code.c_str(), language.code) == 0)
            return language.id;
    }
    return 0;
}

const std::vector<UpdaterStringTable>& BuiltInStringTables()
{
    // Built on the first call and kept until the program ends, so pointers to its tables stay
    // valid between calls.
    static const std::vector<UpdaterStringTable> tables = {TableNeutral(), TableDe(), TableFr(), TableEs(),
                                                           TableIt(),      TableNo(), TableRm()};
    return tables;
}

bool InitLanguage(const std::string& code, const std::vector<UpdaterStringTable>& tables)
{
    // Resetting first keeps texts of the previously chosen language from surviving where the new
    // table has none.
    SetBuiltInTexts();
    const int languageId = UpdaterLanguageId(code);
    // Stored even when no table has this id, so for "en" CurrentLanguageId returns 9 although the
    // neutral table supplies the texts.
    currentLanguageId = languageId;
    const UpdaterStringTable* chosen = nullptr;
    const UpdaterStringTable* neutral = nullptr;
    // The search runs to the end, so of several tables with one id the last wins.
    for (const UpdaterStringTable& table : tables)
    {
        if (table.languageId == languageId)
            chosen = &table;
        if (table.languageId == 0)
            neutral = &table;
    }
    if (!chosen)
        chosen = neutral;
    // With neither a matching nor a neutral table the built-in words stay, and this still counts
    // as success.
    if (!chosen)
        return true;
    for (int id = 0; id < UpdaterTextCount; ++id)
    {
        const char* text = chosen->texts[id];
        // A slot without a text keeps the built-in word set above.
        if (!text)
            continue;
        std::u16string wide;
        Utf8ToWide(wide, text);
        // The limit counts UTF-16 units, not UTF-8 bytes: "Überprüfe Version" has 17 units but 19
        // bytes. A text that reaches the limit is dropped whole, not cut, and the built-in word
        // stays.
        if (static_cast<int>(wide.size()) < UpdaterStringTable::TextLimit)
            currentTexts[id] = text;
    }
    return true;
}

// Differs from InitLanguage only in its first letter: this one takes the code from the updater's
// state and uses the built-in tables.
bool initLanguage()
{
    const String& language = Updater().language;
    // A null text pointer is replaced by "", since std::string needs a valid one; an empty code
    // then selects German.
    return InitLanguage(std::string(language.GetText() ? language.GetText() : "",
                                    static_cast<std::size_t>(language.GetLength())),
                        BuiltInStringTables());
}

int CurrentLanguageId()
{
    return currentLanguageId;
}

const std::string& UpdaterText(int id)
{
    if (!textsSet)
        SetBuiltInTexts();
    // The result is a reference, so the empty string for an id out of range must outlive the call.
    static const std::string none;
    return id >= 0 && id < UpdaterTextCount ? currentTexts[id] : none;
}

std::u16string UpdaterTextW(int id)
{
    // Converted anew on each call, so the caller owns the result and a later InitLanguage does not
    // change it.
    std::u16string wide;
    Utf8ToWide(wide, UpdaterText(id));
    return wide;
}

} // namespace Fm3
