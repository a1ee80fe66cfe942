#include "tools/demodata/gui/screens/race/RaceResultScreens.h"

#include "tools/demodata/gui/screens/race/RaceLayout.h"
#include "tools/demodata/gui/screens/race/RaceTexts.h"

#include <string>

namespace DemoData
{

namespace
{

using L = RaceLayout;

// One row of a result list: rank, name, time and, when asked, the percent.
std::string ResultRow(int row, bool percent)
{
    const std::string digit = std::to_string(row);
    std::string cells = L::Cell("", "0.04") + L::Cell(L::Text("rank" + digit, "halign=\"right\""), "0.08") +
                        L::Cell("", "0.03") + L::Cell(L::Text("name" + digit)) +
                        L::Cell(L::Text("time" + digit, "halign=\"right\""), "0.22");
    if (percent)
        cells += L::Cell(L::Text("percent" + digit, "halign=\"right\""), "0.1");
    return L::Row(cells + L::Cell("", "0.04"), "0.04");
}

// A row of the training result over five coloured pieces "<bar>0" to
// "<bar>4", tinted in the racer's colour: the rank over the first two, the
// name over the third, the time over the last two, each text clear of the
// ends of its piece. Beside them the own row's gap to the ghost, "gap<row>"
// over the piece "gapbar<row>" that takes the gap's colour.
std::string BarRow(int row, const std::string& bar)
{
    const std::string digit = std::to_string(row);
    auto image = [](const std::string& id)
    { return "<img id=\"" + id + "\" src=\"colorbar\" stretch=\"height\"/>"; };
    auto piece = [&](int k) { return image(bar + std::to_string(k)); };
    auto inset = [](const std::string& text)
    { return L::Row(L::Cell("", "0.1") + L::Cell(text) + L::Cell("", "0.1")); };
    return L::Framed(
        L::Cell(piece(0) + piece(1) + L::Text("rank" + digit, "halign=\"center\" valign=\"center\""), "0.1") +
            L::Cell(piece(2) + inset(L::Text("name" + digit, "valign=\"center\""))) +
            L::Cell(piece(3) + piece(4) +
                        inset(L::Text("time" + digit, "halign=\"right\" valign=\"center\"")),
                    "0.24") +
            L::Cell("", "0.01") +
            L::Cell(image("gapbar" + digit) +
                        inset(L::Text("gap" + digit, "halign=\"right\" valign=\"center\"")),
                    "0.2"),
        "0.05");
}

// Empty until the game fills the rows.
void RowTexts(RaceTexts& texts, const std::string& dialog, int rows, bool percent, bool gap = false)
{
    for (int row = 0; row < rows; ++row)
    {
        const std::string digit = std::to_string(row);
        for (const char* column : {"rank", "name", "time"})
            texts.Same(dialog + "_" + column + digit);
        if (gap)
            texts.Same(dialog + "_gap" + digit);
        if (percent)
            texts.Same(dialog + "_percent" + digit);
    }
}

} // namespace

void RaceResultScreens::Add(ScreenFile& file)
{
    RaceTexts texts(file);
    file.elements += L::Dialog("ad_bonuscodebox", "0.5",
                               L::TextRow("message", "halign=\"center\" lines=\"6\"") + L::Spacer() +
                                   L::ButtonRow({"next"}, "0.3"));

    // The online ranking: the finished race empties the filters' captions
    // and shows the flag of the player's country on "national"; the globe
    // stands for "international".
    const std::string filter = "width=\"0.24\" height=\"0.045\" group=\"ranking\"";
    std::string ranking = L::TextRow("title", L::Title) +
                          L::Line({L::Button("national", "radio", filter),
                                   L::Button("international", "radio", filter + " img=\"globe\"")}) +
                          L::Spacer();
    for (int row = 0; row < 10; ++row)
        ranking += ResultRow(row, true);
    file.elements += L::Dialog("race_result", "0.7",
                               ranking + L::Spacer() + L::ButtonRow({"restart", "replay", "game"}, "0.27"));

    file.elements += L::Dialog("race_result_train", "0.7",
                               L::TextRow("title", L::Title) + L::Spacer() + BarRow(0, "first") +
                                   L::Spacer("0.005") + BarRow(1, "second") + L::Spacer() +
                                   L::ButtonRow({"restart", "replay", "game"}, "0.27"));

    std::string video = L::TextRow("title", L::Title) + L::Spacer();
    for (int row = 0; row < 5; ++row)
        video += ResultRow(row, false);
    file.elements += L::Dialog("replay_result", "0.6", video);

    for (const char* id : {"ad_bonuscodebox", "race_result", "race_result_train", "replay_result"})
        texts.Dialog(id);

    // The bonus box shows the bonus message with the code put in.
    texts.Same("ad_bonuscodebox_message");
    texts.Add(
        "ad_bonuscode_message",
        "Well done! Your bonus code:<br/>[velkcode]<br/>Enter it on our web site to collect your prize.",
        "Gut gefahren! Dein Bonuscode:<br/>[velkcode]<br/>Gib ihn auf unserer Webseite ein und hol dir "
        "deinen "
        "Preis.");
    texts.Add("race_result_title", "Ranking", "Rangliste");
    texts.Same("race_result_national", "National");
    texts.Same("race_result_international", "International");
    texts.Add("race_result_game", "Start menu", "Startmenü");
    RowTexts(texts, "race_result", 10, true);
    texts.Add("race_result_train_title", "Your run against the ghost", "Dein Lauf gegen den Geist");
    texts.Add("race_result_train_game", "Start menu", "Startmenü");
    RowTexts(texts, "race_result_train", 2, false, true);
    texts.Add("replay_result_title", "Results", "Ergebnisse");
    texts.Add("race_result_video_title", "The runs of the race video", "Die Läufe des Rennvideos");
    RowTexts(texts, "replay_result", 5, false);
}

} // namespace DemoData
