// The video start menu: the ghost queue filled by "add" (no request with a
// full queue or for a name already queued), the remembered list in the
// profile (queued ghosts first, earlier names kept up to five, fetched
// again on entry), removing rows, and "watchvideo" and "makevideo" handing
// over to the replay with the recording flag.

#include "game/race/live/send/LiveSendSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceVideoStartMenu.h"

#include <cstdlib>
#include <unistd.h>

using namespace LiveSendTesting;

namespace VideoStartMenuTesting
{

// A login without a client that keeps the requests sent through it.
class KeepingSession : public Fm3::NetworkSession
{
public:
    // With no client given, the base gets null. Most of the tests use it that way and answer the
    // requests by hand; the cancel test passes a real client to have a request stay under way.
    explicit KeepingSession(Fm3::NetworkClient* client = nullptr) : NetworkSession(client) {}
    // Notes the request before the base class handles it, so a test can look at its commands
    // whatever the base then does. The list holds plain pointers and does not own them; tests
    // clear it between cases to count from zero.
    Fm3::NetworkRequest* BuildRequest(Fm3::NetworkRequest* request) override
    {
        sent.push_back(request);
        return NetworkSession::BuildRequest(request);
    }
    std::vector<Fm3::NetworkRequest*> sent;
};

// The running system's request channel, which the race fixture starts
// without.
class RequestChannelSlot : public RaceTesting::RaceSystem
{
public:
    // Yields a pointer to member, not the channel itself. Naming the member through this derived
    // class is what gives access to it, while the type stays that of Fm3::System, so a test can
    // apply it to any system object. No RequestChannelSlot is ever created.
    static Fm3::NetworkClientInterface* Fm3::System::*Slot() { return &RequestChannelSlot::mpRequestChannel; }
};

// The send fixture's mode that runs the video start menu too.
class VideoTestMode : public SendTestMode
{
public:
    using SendTestMode::SendTestMode;
    // The video start menu goes straight to RaceLiveMode and is really entered; every other type
    // takes the send fixture's path. The journal line is written here for the menu because that
    // path is skipped for it.
    void SetState(const Fm3::Rtti* type) override
    {
        if (type == &StateRaceVideoStartMenu::ClassType())
        {
            journal->push_back(std::string("state ") + type->GetName());
            RaceLiveMode::SetState(type);
            return;
        }
        SendTestMode::SetState(type);
    }
};

// A qualification video on the send fixture's track, with the profiles
// saved into a folder of the test's own.
class VideoStartMenuTest : public LiveSendFixture
{
protected:
    // The order matters: the working directory changes before the base fixture starts, so files
    // written under relative names, such as ProfileConfig.xml, land in the test's own folder.
    void SetUp() override
    {
        char path[4096];
        ASSERT_NE(getcwd(path, sizeof path), nullptr);
        previousDirectory = path;
        const char* base = std::getenv("FM_TEST_TMP");
        // An unset and an empty FM_TEST_TMP both fall back to /tmp. mkdtemp needs the six X at the
        // end and overwrites them in place, which is why it gets the string's own buffer and the
        // result is copied to the field afterwards.
        std::string folder = std::string(base && *base ? base : "/tmp") + "/videomenuXXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        directory = folder;
        ASSERT_EQ(chdir(directory.c_str()), 0);
        LiveSendFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the mode would be built on a half-made fixture.
        if (HasFatalFailure())
            return;
        host.session = &session;
        mode = std::make_unique<VideoTestMode>(&journal);
        // The first argument is 0 here; the tournament test passes 5 and finds it again as
        // "tournamentid=5" in its requests.
        ASSERT_TRUE(mode->Init(0, true, Track, Weather, RaceLiveMode::Qualification));
        // The application gets a plain pointer while the fixture owns the mode, so a test that
        // replaces the mode has to set this again.
        application.mode = mode.get();
    }

    // The host lets go of the session first. The base is torn down while the test folder is still
    // the current one, and the process steps out of the folder before it is deleted. The quotes
    // keep a path with spaces in one piece.
    void TearDown() override
    {
        host.session = nullptr;
        LiveSendFixture::TearDown();
        ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
        const std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Asks the mode for its top state on each call, so the result is null once another state, such
    // as the replay, is on top.
    StateRaceVideoStartMenu* Menu() const { return dynamic_cast<StateRaceVideoStartMenu*>(mode->GetTop()); }

    // The menu entered on the page.
    StateRaceVideoStartMenu* Open(int page)
    {
        // The page travels through the profile: the menu reads it from there when it is entered,
        // so it has to be stored before the state changes.
        ProfileConfig::SetVideoPage(active, page);
        mode->SetState(&StateRaceVideoStartMenu::ClassType());
        return Menu();
    }

    // Each ghost is 1000 ms slower than the one before, starting at 61000. The fourth name thus
    // gets 64000 ms, which its row shows as " 1:04.000".
    void Queue(std::initializer_list<const char*> names)
    {
        int time = 60000;
        for (const char* name : names)
            mode->AddGhost(OtherRun(name, RaceLiveMode::Qualification, time += 1000), true);
    }

    std::vector<std::string> QueuedNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < mode->GetGhostCount(); ++i)
            names.push_back(SystemDoubles::Narrow(mode->GetGhost(i)->mpPlayerData->mName));
        return names;
    }

    // Writes the list straight into the profile, as if an earlier visit had left it. The position
    // is the quantity before the append, so the entries count 0, 1, 2 in the order given.
    static void Remember(Profile* profile, const std::vector<std::pair<const char*, int>>& entries)
    {
        Fm3::Array<VideoGhostParameter> list;
        for (const auto& [name, training] : entries)
        {
            VideoGhostParameter entry;
            entry.name = SendWide(name);
            entry.position = list.GetQuantity();
            entry.training = training;
            list.Append(entry);
        }
        ASSERT_TRUE(ProfileConfig::SetVideoGhosts(profile, list));
    }

    // Renders each entry as "name@position", with " training" added for a training run, for
    // example "Skier@0 training". One comparison then covers names, order, positions and the
    // training mark.
    std::vector<std::string> Remembered() const
    {
        Fm3::Array<VideoGhostParameter> list;
        ProfileConfig::GetVideoGhosts(active, list);
        std::vector<std::string> names;
        for (int i = 0; i < list.GetQuantity(); ++i)
            names.push_back(SystemDoubles::Narrow(list[i].name) + "@" + std::to_string(list[i].position) +
                            (list[i].training ? " training" : ""));
        return names;
    }

    // Null while the menu shows no page, for example while it waits for its first answer. The menu
    // itself must be on top when this is called.
    Fm3::GuiDialog* Page() const { return dynamic_cast<Fm3::GuiDialog*>(Menu()->GetPageDialog()); }

    // Gives null when there is no page, when the id is not found and when the element is of
    // another type, so callers that go on to use the result have to know that the page is open.
    template <class Element>
    Element* Find(const char* id) const
    {
        Fm3::GuiDialog* dialog = Page();
        return dialog ? dynamic_cast<Element*>(dialog->FindElement(Fm3::String(id), Element::ClassType()))
                      : nullptr;
    }
    // A missing button fails the test and then reads as not disabled. The id "parameter" is looked
    // up here as a button and elsewhere as an input, so that element has to be both.
    bool Disabled(const char* id) const
    {
        auto* button = Find<Fm3::GuiButton>(id);
        EXPECT_NE(button, nullptr) << id;
        return button && button->IsDisabled();
    }
    // Changes the text of the input and leaves the profile alone; the menu stores the parameter
    // when "add" is accepted.
    void Parameter(const std::u16string& text)
    {
        auto* input = Find<Fm3::GuiInput>("parameter");
        ASSERT_NE(input, nullptr);
        input->SetText(text, false);
    }

    // The parameters of a sent command as "name=value".
    static std::vector<std::string> Parameters(const Fm3::NetworkCommand& command)
    {
        // Keeps the order in which the command holds its parameters. Callers that compare whole
        // lists sort them first.
        std::vector<std::string> pairs;
        for (int i = 0; i < command.GetParameterQuantity(); ++i)
            pairs.push_back(std::string(command.GetParameterName(i).GetText()) + "=" +
                            SystemDoubles::Narrow(command.GetParameterValue(i)));
        return pairs;
    }

    // The answer to the request: one "getghost" answer per command, each
    // the run given (null: no ghost; "": not a getghost answer at all).
    void Answer(Fm3::NetworkRequest* request, const std::vector<Fm3::Pointer<RaceData>>& runs)
    {
        request->SetStatus(Fm3::NetworkRequest::StatusOk);
        // Ends at the shorter of the two lists, so commands without a run in the list get no
        // columns at all.
        for (int i = 0; i < request->GetCommandQuantity() && i < static_cast<int>(runs.size()); ++i)
        {
            Fm3::NetworkCommand& command = request->GetCommand(i);
            command.AddColumn(u"");
            // The run travels as text in the middle one of three columns. A null run leaves that
            // column empty, which the menu takes as "no ghost".
            command.AddColumn(runs[static_cast<std::size_t>(i)]
                                  ? SendWide(Encoded(runs[static_cast<std::size_t>(i)]))
                                  : std::u16string());
            command.AddColumn(u"");
        }
        // The event is handed to the mode directly and handled within this call, so a test can
        // check the queue and the dialogs on the next line.
        Fm3::SessionEvent answer(nullptr, mode.get(), Menu(), u"");
        answer.mpRequest = request;
        mode->OnEvent(&answer);
    }

    // The text is copied into a std::string on return, since the local string ends with the
    // function. A failed encoding fails the test but still returns.
    static std::string Encoded(RaceData* run)
    {
        Fm3::String text;
        EXPECT_TRUE(RaceDataText::Encode(text, run));
        return text.GetText();
    }

    // Where the process was before SetUp; TearDown has to return there before it deletes the
    // folder.
    std::string previousDirectory;
    std::string directory;
    KeepingSession session;
};

} // namespace VideoStartMenuTesting

using namespace VideoStartMenuTesting;

// Crosses the limit of five in two steps: four ghosts leave every adding control usable, the fifth
// greys them. The command is then sent past the greyed button to show that the menu itself refuses
// it too.
TEST_F(VideoStartMenuTest, WithFiveGhostsAddDoesNothingAndTheAddingControlsAreGreyed)
{
    Queue({"A", "B", "C", "D"});
    ProfileConfig::SetVideoGhostMode(active, 3);
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetName(), Fm3::String("videostartmenu_ghosts"));
    // Four ghosts: a fifth can still be added.
    for (const char* id : {"add", "parameter", "more", "less"})
        EXPECT_FALSE(Disabled(id)) << id;
    EXPECT_EQ(Text(Page(), "name3"), "D");
    EXPECT_EQ(Text(Page(), "time3"), " 1:04.000");
    EXPECT_FALSE(Disabled("focus3"));
    EXPECT_TRUE(Disabled("focus4"));
    // Rows count from 0, so with four ghosts row 3 is the last one filled and row 4 the first one
    // hidden.
    for (const char* id : {"name", "time", "focus", "remove"})
    {
        EXPECT_TRUE(Find<Fm3::GuiText>((std::string(id) + "3").c_str())->IsVisible()) << id;
        EXPECT_FALSE(Find<Fm3::GuiText>((std::string(id) + "4").c_str())->IsVisible()) << id;
    }

    mode->AddGhost(OtherRun("E", RaceLiveMode::Qualification, 0), true);
    // The fifth ghost went into the mode directly and not through the menu, so the test asks for
    // the redraw itself.
    menu->RefreshGhostRows();
    for (const char* id : {"add", "parameter", "more", "less"})
        EXPECT_TRUE(Disabled(id)) << id;
    const Fm3::ColorRGBA grey = Find<Fm3::GuiText>("ghost_mode")->GetColor();
    EXPECT_EQ((std::vector<float>{grey.r, grey.g, grey.b, grey.a}),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Text(Page(), "more"), "");
    EXPECT_EQ(Text(Page(), "less"), "");
    EXPECT_EQ(Text(Page(), "time4"), "-:--.---") << "a time below 1 ms";
    EXPECT_TRUE(Find<Fm3::GuiText>("remove4")->IsVisible());

    // "Zed" is not queued and mode 3 accepts a text, so the full queue is the one thing left that
    // can hold the request back.
    Parameter(u"Zed");
    EXPECT_TRUE(Command(menu, "add"));
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(mode->GetGhostCount(), 5);
    EXPECT_EQ(ProfileConfig::GetVideoGhostParameter(active), u"") << "the parameter is not even stored";
}

TEST_F(VideoStartMenuTest, AddSendsOneGhostRequestUnlessTheNameIsQueuedOrMissing)
{
    struct AddCase
    {
        int ghostMode;
        std::u16string parameter;
        // The parameters of the request sent; empty when none.
        std::vector<std::string> sent;
    };
    // Mode 4 asks by player name, so the queued "Rival" is refused there, while mode 3 sends the
    // same text because it is not compared with the queue. An empty text stops mode 3 but not mode
    // 2, which sends no parameter at all. Mode 5 turns a time into milliseconds: "1:02" is 62 s,
    // sent as 62000.
    const AddCase cases[] = {
        {4, u"Rival", {}},
        {4, u"Other", {"mode=4", "parameter=Other", "trackid=7", "weatherid=2"}},
        {3, u"", {}},
        {3, u"Rival", {"mode=3", "parameter=Rival", "trackid=7", "weatherid=2"}},
        {2, u"", {"mode=2", "trackid=7", "weatherid=2"}},
        {5, u"1:02", {"mode=5", "parameter=62000", "trackid=7", "weatherid=2"}},
    };
    Queue({"Rival"});
    for (const AddCase& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.ghostMode) + " " + SystemDoubles::Narrow(c.parameter));
        ProfileConfig::SetVideoGhostMode(active, c.ghostMode);
        session.sent.clear();
        StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
        ASSERT_NE(menu, nullptr);
        Parameter(c.parameter);
        journal.clear();
        EXPECT_TRUE(Command(menu, "add"));
        if (c.sent.empty())
        {
            EXPECT_TRUE(session.sent.empty());
            EXPECT_EQ(menu->GetNetworkBox(), nullptr);
            continue;
        }
        ASSERT_EQ(session.sent.size(), 1u);
        ASSERT_EQ(session.sent[0]->GetCommandQuantity(), 1);
        EXPECT_EQ(session.sent[0]->GetCommand(0).GetName(), Fm3::String("getghost"));
        std::vector<std::string> parameters = Parameters(session.sent[0]->GetCommand(0));
        // Sorted so that the order inside the command does not matter; the expected lists above
        // are written in alphabetical order.
        std::sort(parameters.begin(), parameters.end());
        EXPECT_EQ(parameters, c.sent);
        // The profile keeps the text as typed, so for mode 5 it holds "1:02" and not the 62000
        // that was sent.
        EXPECT_EQ(ProfileConfig::GetVideoGhostParameter(active), c.parameter);
        auto* box = dynamic_cast<Fm3::GuiDialog*>(menu->GetNetworkBox());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetName(), Fm3::String("networkbox"));
        EXPECT_TRUE(box->IsModal());
        EXPECT_NE(Page(), nullptr) << "the page stays under the box";
        // Leaves the menu with its request unanswered, so that the next case enters it afresh and
        // without this box.
        mode->SetState(&ParkedState::ClassType());
    }
}

// All cases share one menu and one queue, so each expected list builds on the case before: "Other"
// joins in the first and has to stay single through the rest.
TEST_F(VideoStartMenuTest, TheAnswerQueuesTheGhostOrSaysWhyNot)
{
    Queue({"Rival"});
    ProfileConfig::SetVideoGhostMode(active, 4);
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);

    struct AnswerCase
    {
        const char* what;
        Fm3::Pointer<RaceData> run;
        const char* box;
        std::vector<std::string> queued;
    };
    Fm3::Pointer<RaceData> stopped = OtherRun("Stopped", RaceLiveMode::Qualification, 30000);
    // Out marks a run that did not reach the finish. It differs from a missing ghost in the box it
    // opens: "messagebox" instead of "networkbox".
    stopped->mStatus = RaceData::Out;
    const AnswerCase cases[] = {
        {"a finished run", OtherRun("Other", RaceLiveMode::Qualification, 70000), "", {"Rival", "Other"}},
        {"the same player again",
         OtherRun("Other", RaceLiveMode::Qualification, 65000),
         "",
         {"Rival", "Other"}},
        {"no ghost", nullptr, "networkbox", {"Rival", "Other"}},
        {"another race type",
         OtherRun("Trainee", RaceLiveMode::Training, 50000),
         "networkbox",
         {"Rival", "Other"}},
        {"an unfinished run", stopped, "messagebox", {"Rival", "Other"}},
    };
    for (const AnswerCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // "Other2" never enters the queue, so the check for queued names lets each request go out.
        // The name that counts afterwards is the one inside the answered run.
        Parameter(u"Other2");
        session.sent.clear();
        ASSERT_TRUE(Command(menu, "add"));
        ASSERT_EQ(session.sent.size(), 1u);
        Answer(session.sent[0], {c.run});
        EXPECT_EQ(QueuedNames(), c.queued);
        auto* box = dynamic_cast<Fm3::GuiDialog*>(menu->GetNetworkBox());
        // An empty box name means the answer has to close the waiting box by itself. Otherwise the
        // box stays until "okay", which must come before the next case can add again.
        if (*c.box)
        {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetName(), Fm3::String(c.box));
            EXPECT_TRUE(Command(menu, "okay"));
        }
        EXPECT_EQ(menu->GetNetworkBox(), nullptr);
        EXPECT_NE(Page(), nullptr);
    }
    EXPECT_EQ(Text(Page(), "name1"), "Other");
}

TEST_F(VideoStartMenuTest, TheRememberedListKeepsEarlierNamesThatAreNotQueuedUpToFive)
{
    Remember(active, {{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}, {"E", 0}});
    // Fetched again on entry: one request of mode 4 per name.
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsWaiting());
    EXPECT_EQ(Page(), nullptr) << "the page waits for the answer";
    ASSERT_EQ(session.sent.size(), 1u);
    ASSERT_EQ(session.sent[0]->GetCommandQuantity(), 5);
    // Command 1 carries the second remembered name, so the commands follow the order of the list
    // and the answers can be matched to them by index.
    std::vector<std::string> second = Parameters(session.sent[0]->GetCommand(1));
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"mode=4", "parameter=B", "trackid=7", "weatherid=2"}));
    // The server has only B now; the page shows anyway.
    Answer(session.sent[0],
           {nullptr, OtherRun("B", RaceLiveMode::Qualification, 61000), nullptr, nullptr, nullptr});
    EXPECT_FALSE(menu->IsWaiting());
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(menu->GetNetworkBox(), nullptr) << "the missing ghosts open no box";
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"B"}));

    // X was never in the remembered list; it joins the queue behind B and so takes position 1 when
    // the list is saved.
    mode->AddGhost(OtherRun("X", RaceLiveMode::Qualification, 62000), true);
    EXPECT_TRUE(Command(menu, "watchvideo"));
    // The queue B, X comes first, then the earlier names that are not queued: A, C, D. That makes
    // five, so E is dropped, and the positions are counted anew from 0.
    EXPECT_EQ(Remembered(), (std::vector<std::string>{"B@0", "X@1", "A@2", "C@3", "D@4"}));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveReplay");
    // The profiles went to their file.
    EXPECT_EQ(::access((directory + "/ProfileConfig.xml").c_str(), F_OK), 0);
}

// Mode 6 takes the run from the profile, stored as text for this track and weather, so neither
// "add" nor the later entry needs the server.
TEST_F(VideoStartMenuTest, TheOwnTrainingRunIsRememberedAndQueuedAgain)
{
    Fm3::Pointer<RaceData> training = OtherRun("Skier", RaceLiveMode::Training, 58000);
    ASSERT_TRUE(
        ProfileConfig::SetTrainingRace(active, Track, Weather, Fm3::String(Encoded(training).c_str())));
    ProfileConfig::SetVideoGhostMode(active, 6);
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    // In this mode the input displays the name of the stored run's player and cannot be edited.
    EXPECT_EQ(Find<Fm3::GuiInput>("parameter")->GetValue(), u"Skier");
    EXPECT_TRUE(Disabled("parameter"));
    EXPECT_TRUE(Command(menu, "add"));
    // The second "add" finds Skier queued already and changes nothing, so one entry is left below.
    EXPECT_TRUE(Command(menu, "add"));
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"Skier"}));
    EXPECT_TRUE(Command(menu, "menu"));
    EXPECT_EQ(Remembered(), (std::vector<std::string>{"Skier@0 training"}));
    EXPECT_EQ(journal.back(), "SwitchToMenu");

    // The only entry: queued at once, nothing sent.
    mode->ClearGhosts();
    // With the queue emptied before, the ghost found after the new entry can come from the
    // remembered list alone. The menu is left first so that Open really enters it again.
    mode->SetState(&ParkedState::ClassType());
    menu = Open(StateRaceVideoStartMenu::GhostsPage);
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"Skier"}));
    EXPECT_NE(Page(), nullptr);
}

TEST_F(VideoStartMenuTest, RemoveTakesTheRowsGhostAndNothingOutsideTheQueue)
{
    // "Gone" is remembered but not queued. As the queue is not empty on entry, nothing is
    // requested for it either, yet its name has to survive the next save.
    Remember(active, {{"A", 0}, {"B", 0}, {"Gone", 0}});
    Queue({"A", "B"});
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(session.sent.empty()) << "queued ghosts are not fetched again";
    // With two ghosts, row 2 is the first index past the end and row 4 the last row of the page.
    for (const char* outside : {"remove2", "remove4"})
    {
        EXPECT_TRUE(Command(menu, outside));
        EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"A", "B"})) << outside;
    }
    // B moves up from row 1 to row 0, which leaves row 1 without a ghost and its focus button
    // greyed.
    EXPECT_TRUE(Command(menu, "remove0"));
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Text(Page(), "name0"), "B");
    EXPECT_TRUE(Disabled("focus1"));
    EXPECT_TRUE(Command(menu, "makevideo"));
    EXPECT_EQ(Remembered(), (std::vector<std::string>{"B@0", "Gone@1"}))
        << "the removed name is forgotten, the one not fetched kept";
}

TEST_F(VideoStartMenuTest, WatchNeedsAGhostAndMakeAlwaysRecords)
{
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::CameraPage);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(Disabled("watchvideo"));
    EXPECT_TRUE(Disabled("makevideo"));
    EXPECT_TRUE(Disabled("focus_less"));
    EXPECT_EQ(Text(Page(), "focuslist"), "");
    // Set to 1 beforehand because a replay started by "watchvideo" would set it to 0; a value
    // still at 1 shows that the refused command touched nothing.
    mode->recording = 1;
    journal.clear();
    EXPECT_TRUE(Command(menu, "watchvideo"));
    EXPECT_EQ(mode->LastState(), "") << "no ghost, no replay";
    EXPECT_EQ(mode->recording, 1);
    EXPECT_EQ(Remembered(), std::vector<std::string>{}) << "nothing saved";

    // The flag is given a value before each command, mostly the opposite of the one expected, so a
    // command that forgets to set it is noticed. "makevideo" is also run without a ghost: its
    // button is greyed then, but the command still goes to the replay.
    struct HandOverCase
    {
        const char* command;
        bool withGhost;
        std::uint8_t recordingBefore;
        std::uint8_t recording;
    };
    const HandOverCase cases[] = {{"makevideo", true, 0, 1},
                                  {"makevideo", true, 1, 1},
                                  {"makevideo", false, 0, 1},
                                  {"watchvideo", true, 1, 0}};
    for (const HandOverCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + (c.withGhost ? " with a ghost" : " without"));
        mode->ClearGhosts();
        if (c.withGhost)
            Queue({"A"});
        else
            Remember(active, {}); // nothing to fetch either
        // Parked first so that Open enters the menu again and builds the page from the queue
        // prepared above.
        mode->SetState(&ParkedState::ClassType());
        menu = Open(StateRaceVideoStartMenu::CameraPage);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Text(Page(), "focuslist"), c.withGhost ? "A" : "");
        mode->recording = c.recordingBefore;
        journal.clear();
        EXPECT_TRUE(Command(menu, c.command));
        EXPECT_EQ(mode->recording, c.recording);
        EXPECT_EQ(mode->LastState(), "StateRaceLiveReplay");
    }
}

TEST_F(VideoStartMenuTest, BackFromTheReplayTheRacersRunsAreQueuedAgain)
{
    Remember(active, {{"A", 0}});
    Queue({"A"});
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::HelpPage);
    ASSERT_NE(menu, nullptr);
    // Empties the queue, so the two ghosts counted below must come from the racers' recorded runs.
    mode->ClearGhosts();
    mode->AddRacer("first")->SetRecorded(61000);
    mode->AddRacer("second")->SetRecorded(62000);
    menu->Leave(nullptr);
    // The menu is told which state came before. Coming from the replay it turns each racer's
    // recorded run into a ghost, in the racers' order, and removes the racers, which is why no
    // avatar is left.
    menu->Enter(mode->Registered<StateRaceLiveReplay>());
    EXPECT_EQ(mode->GetAvatarCount(), 0);
    ASSERT_EQ(mode->GetGhostCount(), 2);
    EXPECT_EQ(mode->GetGhost(1)->mFinalTime, 62000);
    EXPECT_TRUE(session.sent.empty()) << "the remembered ghosts are not fetched again";
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetName(), Fm3::String("videostartmenu_help"));
    EXPECT_FALSE(Disabled("watchvideo"));
}

TEST_F(VideoStartMenuTest, TheChoicesWrapAndAreStored)
{
    Queue({"A", "B", "C"});
    // The starting values are chosen to be corrected: 9 is no valid mode, and "old" has to be gone
    // once the mode changes.
    ProfileConfig::SetVideoGhostMode(active, 9);
    ProfileConfig::SetVideoGhostParameter(active, u"old");
    ProfileConfig::SetVideoCamera(active, 0);
    ProfileConfig::SetVideoQuality(active, 0);
    ProfileConfig::SetVideoFocus(active, 0);
    StateRaceVideoStartMenu* menu = Open(7);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetPage(), StateRaceVideoStartMenu::HelpPage) << "a page above 2 reads as the help page";
    EXPECT_TRUE(Command(menu, "ghosts"));
    EXPECT_EQ(ProfileConfig::GetVideoPage(active), 1);
    ASSERT_EQ(Page()->GetName(), Fm3::String("videostartmenu_ghosts"));
    EXPECT_EQ(ProfileConfig::GetVideoGhostMode(active), 2) << "an invalid mode is stored as 2";
    EXPECT_TRUE(Disabled("parameter")) << "mode 2 takes no parameter";
    EXPECT_TRUE(Find<Fm3::GuiButton>("ghosts")->IsDown());
    EXPECT_FALSE(Find<Fm3::GuiButton>("help")->IsDown());
    EXPECT_TRUE(Find<Fm3::GuiButton>("focus0")->IsDown());

    // Each row gives all four settings after its command, so a command that changes a neighbour's
    // setting is caught too. The rows build on each other. Modes run from 2 to 6, cameras from 0
    // to 4, qualities from 0 to 1, and the focus over the queued ghosts, here 0 to 2: "less" at
    // the low end jumps to the high one and "more" goes back.
    struct Step
    {
        const char* command;
        int ghostMode;
        int camera;
        int quality;
        int focus;
    };
    // From mode 2, camera 0, quality 0, focus 0 with three ghosts.
    const Step steps[] = {
        {"less", 6, 0, 0, 0},         {"more", 2, 0, 0, 0},        {"more", 3, 0, 0, 0},
        {"camera_less", 3, 4, 0, 0},  {"camera_more", 3, 0, 0, 0}, {"quality_less", 3, 0, 1, 0},
        {"quality_more", 3, 0, 0, 0}, {"focus_less", 3, 0, 0, 2},  {"focus_more", 3, 0, 0, 0},
        {"focus2", 3, 0, 0, 2},       {"focus_more", 3, 0, 0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        EXPECT_TRUE(Command(menu, step.command));
        EXPECT_EQ(ProfileConfig::GetVideoGhostMode(active), step.ghostMode);
        EXPECT_EQ(ProfileConfig::GetVideoCamera(active), step.camera);
        EXPECT_EQ(ProfileConfig::GetVideoQuality(active), step.quality);
        EXPECT_EQ(ProfileConfig::GetVideoFocus(active), step.focus);
    }
    EXPECT_EQ(ProfileConfig::GetVideoGhostParameter(active), u"") << "a new mode empties the parameter";
    EXPECT_FALSE(Disabled("parameter"));
    EXPECT_EQ(Find<Fm3::GuiInput>("parameter")->GetInputType(), 1);
    EXPECT_EQ(Text(Page(), "ghost_mode"), "A player by rank");
    // The input kinds of the modes that follow: by name, then by time.
    for (int kind : {7, 8})
    {
        // From mode 3 this steps to mode 4 with input kind 7 and then to mode 5 with kind 8; the
        // "more" after the loop reaches mode 6.
        EXPECT_TRUE(Command(menu, "more"));
        EXPECT_EQ(Find<Fm3::GuiInput>("parameter")->GetInputType(), kind);
        EXPECT_FALSE(Disabled("parameter"));
    }
    EXPECT_TRUE(Command(menu, "more"));
    EXPECT_TRUE(Disabled("parameter")) << "the own run takes no parameter";

    EXPECT_TRUE(Command(menu, "camera"));
    ASSERT_EQ(Page()->GetName(), Fm3::String("videostartmenu_camera"));
    // All three choices stand at 0 here, so each "less" wraps to its last value: camera 4, quality
    // 1 and focus 2, the third ghost "C".
    EXPECT_TRUE(Command(menu, "camera_less"));
    EXPECT_TRUE(Command(menu, "quality_less"));
    EXPECT_TRUE(Command(menu, "focus_less"));
    std::u16string camera;
    // The label is compared with the GUI's own text for "camera4" and with the literal, which
    // tells a wrong choice on the page from a changed text.
    gui->GetElementText(camera, Fm3::String("camera4"), Fm3::String("cameralist"));
    EXPECT_EQ(Text(Page(), "cameralist"), SystemDoubles::Narrow(camera));
    EXPECT_EQ(Text(Page(), "cameralist"), "Free camera");
    EXPECT_EQ(Text(Page(), "qualitylist"), "Smooth");
    EXPECT_EQ(Text(Page(), "focuslist"), "C");
}

TEST_F(VideoStartMenuTest, TheOwnRunMissingOrUnfinishedSaysSo)
{
    ProfileConfig::SetVideoGhostMode(active, 6);
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    // No training run is stored yet, so there is nothing to queue and the network box opens
    // although no request was sent.
    EXPECT_TRUE(Command(menu, "add"));
    auto* box = dynamic_cast<Fm3::GuiDialog*>(menu->GetNetworkBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetName(), Fm3::String("networkbox"));
    EXPECT_TRUE(Command(menu, "okay"));
    EXPECT_EQ(menu->GetNetworkBox(), nullptr);

    Fm3::Pointer<RaceData> out = OtherRun("Skier", RaceLiveMode::Training, 20000);
    out->mStatus = RaceData::Out;
    ASSERT_TRUE(ProfileConfig::SetTrainingRace(active, Track, Weather, Fm3::String(Encoded(out).c_str())));
    EXPECT_TRUE(Command(menu, "add"));
    const std::vector<std::string> open = OpenDialogs();
    EXPECT_EQ(open.back(), "messagebox");
    // While the message box is open "add" is ignored.
    ASSERT_TRUE(ProfileConfig::SetTrainingRace(
        active, Track, Weather,
        Fm3::String(Encoded(OtherRun("Skier", RaceLiveMode::Training, 58000)).c_str())));
    // The stored run is a finished one by now, so the open box is all that keeps it out. After
    // "okay" the same command queues it.
    EXPECT_TRUE(Command(menu, "add"));
    EXPECT_EQ(mode->GetGhostCount(), 0);
    EXPECT_TRUE(Command(menu, "okay"));
    EXPECT_EQ(OpenDialogs().back(), "videostartmenu_ghosts");
    EXPECT_TRUE(Command(menu, "add"));
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"Skier"}));
}

TEST_F(VideoStartMenuTest, CancelLetsTheMenuBeUsed)
{
    // A client without a server: a request stays under way until its next
    // update.
    Fm3::NetworkClient ownClient;
    Fm3::NetworkClient* client = &ownClient;
    system.*RequestChannelSlot::Slot() = client;
    // The system deletes its channel: this one is given back first.
    struct ChannelReturn
    {
        // Being a destructor, this also runs when a failed ASSERT leaves the test early. It is
        // declared after ownClient and so runs before the client is destroyed.
        Fm3::System& system;
        ~ChannelReturn() { system.*RequestChannelSlot::Slot() = nullptr; }
    } channelReturn{system};
    KeepingSession clientSession(client);
    host.session = &clientSession;
    Remember(active, {{"A", 0}, {"B", 0}});
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::CameraPage);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(clientSession.sent.size(), 1u);
    EXPECT_TRUE(client->IsBusy());
    EXPECT_EQ(Page(), nullptr);
    // Cancelling the first request ends it in the client, closes the box and opens the page that
    // was waiting for the answer, here with an empty queue.
    EXPECT_TRUE(Command(menu, "cancel"));
    EXPECT_FALSE(client->IsBusy());
    EXPECT_EQ(menu->GetNetworkBox(), nullptr);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetName(), Fm3::String("videostartmenu_camera"));
    EXPECT_EQ(OpenDialogs(), (std::vector<std::string>{"videostartmenu_camera"}));

    // Leaving closes every dialog of the menu.
    EXPECT_TRUE(Command(menu, "ghosts"));
    // Mode 2 needs no parameter, so "add" sends its request at once and opens the box over the
    // page.
    ProfileConfig::SetVideoGhostMode(active, 2);
    EXPECT_TRUE(Command(menu, "add"));
    EXPECT_EQ(OpenDialogs(), (std::vector<std::string>{"videostartmenu_ghosts", "networkbox"}));
    mode->SetState(&ParkedState::ClassType());
    EXPECT_EQ(OpenDialogs(), std::vector<std::string>{});
    // Ends whatever is still under way before the local session and client go out of scope.
    client->Cancel();
    // The host must not keep the address of the local session, so it gets the fixture's back.
    host.session = &session;
}

TEST_F(VideoStartMenuTest, TheHelpPageScrollsByTheLinesItShows)
{
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::HelpPage);
    ASSERT_NE(menu, nullptr);
    gui->Update(0.0);
    // The page is shown again between two GUI updates, so its scroll buttons are set after the
    // text has been through the GUI once.
    menu->ShowPage(StateRaceVideoStartMenu::HelpPage);
    gui->Update(0.0);
    auto* text = Find<Fm3::GuiText>("helpmessage");
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->GetMaxLines(), 0);
    ASSERT_GT(text->GetLineQuantity(), text->GetMaxLines()) << "the edition's text must scroll";
    EXPECT_TRUE(Disabled("page_up"));
    EXPECT_FALSE(Disabled("page_down"));
    EXPECT_TRUE(Command(menu, "page_down"));
    // One step moves by as many lines as fit: with 10 lines shown, the first line would go from 0
    // to 10.
    EXPECT_EQ(text->GetFirstLine(), text->GetMaxLines());
    EXPECT_FALSE(Disabled("page_up"));
    // The limit of 20 ends the loop even if the button never turns grey.
    for (int i = 0; i < 20 && !Disabled("page_down"); ++i)
        EXPECT_TRUE(Command(menu, "page_down"));
    EXPECT_TRUE(Command(menu, "page_up"));
    EXPECT_FALSE(Disabled("page_down"));
    for (int i = 0; i < 20 && !Disabled("page_up"); ++i)
        EXPECT_TRUE(Command(menu, "page_up"));
    EXPECT_EQ(text->GetFirstLine(), 0);
}

TEST_F(VideoStartMenuTest, AFailedFirstRequestShowsItsBoxAndCancelShowsThePage)
{
    Remember(active, {{"A", 0}});
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(session.sent.size(), 1u);
    session.sent[0]->SetStatus(Fm3::NetworkRequest::StatusGivenUp);
    // The event is built by hand because Answer would set the status to StatusOk.
    Fm3::SessionEvent answer(nullptr, mode.get(), menu, u"");
    answer.mpRequest = session.sent[0];
    mode->OnEvent(&answer);
    EXPECT_EQ(OpenDialogs(), (std::vector<std::string>{"networkbox_retry"}));
    // No page has been opened yet, so the retry box is the menu's own dialog rather than one lying
    // over a page.
    EXPECT_EQ(menu->GetNetworkBox(), menu->GetDialog());
    EXPECT_TRUE(Command(menu, "cancel"));
    EXPECT_EQ(OpenDialogs(), (std::vector<std::string>{"videostartmenu_ghosts"}));
    EXPECT_EQ(mode->GetGhostCount(), 0);
}

TEST_F(VideoStartMenuTest, ATournamentVideoAsksByTheTournament)
{
    // Replaces the mode made in SetUp. The assignment destroys the old one, so the application has
    // to be pointed at the new mode before the menu is opened.
    mode = std::make_unique<VideoTestMode>(&journal);
    ASSERT_TRUE(mode->Init(5, true, Track, Weather, RaceLiveMode::Tournament));
    application.mode = mode.get();
    Remember(active, {{"A", 0}});
    StateRaceVideoStartMenu* menu = Open(StateRaceVideoStartMenu::GhostsPage);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(session.sent.size(), 1u);
    // Looks at the first command, which is enough here as one name is remembered and "add" asks
    // for one ghost.
    const auto byTournament = [](Fm3::NetworkRequest* request)
    {
        std::vector<std::string> parameters = Parameters(request->GetCommand(0));
        return std::find(parameters.begin(), parameters.end(), "tournamentid=5") != parameters.end();
    };
    EXPECT_TRUE(byTournament(session.sent[0]));
    // The run is a tournament run to match the mode; a run of another race type would be turned
    // down with a box.
    Answer(session.sent[0], {OtherRun("A", RaceLiveMode::Tournament, 61000)});
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"A"}));
    ProfileConfig::SetVideoGhostMode(active, 2);
    EXPECT_TRUE(Command(menu, "add"));
    ASSERT_EQ(session.sent.size(), 2u);
    EXPECT_TRUE(byTournament(session.sent[1]));
}
