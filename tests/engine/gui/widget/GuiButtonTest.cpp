/*
 * Drives Fm3::GuiButton through whole dialogs: a test puts picture nodes under `models`, builds a
 * dialog from markup with Begin, opens it with Open and looks up the button with Find. It then
 * sends mouse and key events or calls the button directly, and compares the commands sent, the log
 * lines, the state nodes drawn and the laid out sizes. The models have to be filled before Begin
 * and Open, because the buttons copy their pictures from them. Tests that run a table call Reset
 * at the start of each row, since all rows share one fixture.
 */
#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/MaterialState.h"

#include <algorithm>
#include <functional>

namespace ButtonTests
{
namespace
{

// GoogleTest makes a new fixture for each TEST_F but not for each row of a table inside one, so
// this class adds a Reset that the tables call themselves.
class ButtonTest : public ButtonFixture
{
protected:
    // Starts again with empty models, no commands and no log.
    void Reset()
    {
        // The gui goes first, while the layout and the models it was built from are still there.
        // The log is emptied last, so that a line written during this clearing is not counted
        // against the next row.
        gui.reset();
        layout.Clear();
        dialog = nullptr;
        // A new root, so that pictures of the row before cannot be found under the same names.
        models = new Fm3::Node;
        commands.clear();
        log.lines.clear();
    }
};

TEST_F(ButtonTest, StatePicturesAreCopiedFromTheModelsAndFollowTheState)
{
    // States are numbered 0 for _n, 1 for _mo, 2 for _dwn and 3 for _dwnmo: the mouse over adds 1
    // and being down adds 2.
    struct Case
    {
        const char* title;
        std::function<void(ButtonTest&)> models;
        const char* src;
        // An empty string means that the state has no picture of its own. What is drawn then is
        // told by `shown`, which may name another state's node.
        std::vector<std::string> pictures; // of the states 0 to 3
        // The state nodes drawn in each state 0 to 3.
        std::vector<std::vector<int>> shown;
        // A message logged twice is listed twice, because the number of log lines is compared as
        // well.
        std::vector<std::string> warnings;
    } cases[] = {
        {"four pictures",
         [](ButtonTest& t) { t.AddStates("pic", 4.0f); },
         "pic",
         {"pic_n", "pic_mo", "pic_dwn", "pic_dwnmo"},
         {{0}, {1}, {2}, {3}},
         {}},
        {"the base name alone stands for every state",
         [](ButtonTest& t)
         {
             // The plain name is found, so the suffixes are not tried: solo_mo exists, yet state 1
             // still draws node 0.
             t.AddPicture("solo", 4.0f);
             t.AddPicture("solo_mo", 4.0f);
         },
         "solo",
         {"solo", "", "", ""},
         {{0}, {0}, {0}, {0}},
         {}},
        {"down with the mouse over looks down without its own picture",
         [](ButtonTest& t)
         {
             // Without pic_dwnmo, state 3 gets its own node with a copy of pic_dwn, so node 3 is
             // drawn and not node 2. This fallback logs nothing.
             t.AddPicture("pic_n", 4.0f);
             t.AddPicture("pic_mo", 4.0f);
             t.AddPicture("pic_dwn", 4.0f);
         },
         "pic",
         {"pic_n", "pic_mo", "pic_dwn", "pic_dwn"},
         {{0}, {1}, {2}, {3}},
         {}},
        {"a missing state picture leaves that state without one",
         [](ButtonTest& t)
         {
             // Only pic_mo is missing. State 1 does not borrow the picture of state 0: it draws no
             // node at all and leaves one warning.
             t.AddPicture("pic_n", 4.0f);
             t.AddPicture("pic_dwn", 4.0f);
             t.AddPicture("pic_dwnmo", 4.0f);
         },
         "pic",
         {"pic_n", "", "pic_dwn", "pic_dwnmo"},
         {{0}, {}, {2}, {3}},
         {"GuiButton: SceneObject not found: pic_mo"}},
        {"no picture at all, the name written as it is",
         [](ButtonTest&) {},
         "a%sb",
         {"", "", "", ""},
         {{}, {}, {}, {}},
         {"GuiButton: SceneObject not found: a%sb_n", "GuiButton: SceneObject not found: a%sb_mo",
          "GuiButton: SceneObject not found: a%sb_dwn", "GuiButton: SceneObject not found: a%sb_dwn"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        c.models(*this);
        // The name is joined into the markup, not formatted, so the %s of the last row reaches the
        // button as it stands and must come out unchanged in the log.
        Begin(std::string(R"(<dialog id="d"><tr><button id="b" width="0.4" src=")") + c.src +
              R"("/></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        Fm3::GuiButton* button = Find("b");
        ASSERT_NE(button, nullptr);
        for (int state = 0; state < 4; ++state)
            EXPECT_EQ(PictureOf(button, state), c.pictures[static_cast<std::size_t>(state)]) << state;
        // In the last row the message for _dwn is expected twice: once for state 2, and once for
        // state 3, which falls back to _dwn when _dwnmo is missing. This loop would be content
        // with one, so the count below decides.
        for (const std::string& warning : c.warnings)
            EXPECT_TRUE(log.Has(warning)) << warning << "\n" << log.All();
        EXPECT_EQ(log.lines.size(), c.warnings.size()) << log.All();
        // Each step changes either the mouse over or the down part, and the walk ends in state 0.
        // ShowState sets the look directly, without any mouse or key event, so no command may come
        // from it.
        for (int state : {1, 3, 2, 0})
        {
            button->ShowState(state);
            EXPECT_EQ(Shown(button), c.shown[static_cast<std::size_t>(state)]) << state;
        }
        // The pictures lie over each other, behind the caption, on a node
        // that blends and is lit white.
        auto* alpha =
            static_cast<Fm3::AlphaState*>(button->GetNode()->GetGlobalState(Fm3::GlobalState::Alpha));
        auto* material =
            static_cast<Fm3::MaterialState*>(button->GetNode()->GetGlobalState(Fm3::GlobalState::Material));
        // An assertion that ends the test, because both pointers are dereferenced below.
        ASSERT_TRUE(alpha && material);
        EXPECT_TRUE(alpha->blendEnabled);
        EXPECT_EQ(alpha->sourceBlend, 4);
        EXPECT_EQ(alpha->destinationBlend, 5);
        // With white ambient and black diffuse, the direction of a light adds nothing to the
        // pictures' colour.
        EXPECT_TRUE(Same(material->ambient, Fm3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
        EXPECT_TRUE(Same(material->diffuse, Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        EXPECT_STREQ(button->GetNode()->GetName().GetText(), "<button id=\"b\">");

        // With or without pictures, the button is clicked.
        Click(button);
        // The whole list is compared, so one click must send exactly one command, and ShowState
        // above must have sent none.
        EXPECT_EQ(commands, std::vector<std::string>{"b"});
    }
}

TEST_F(ButtonTest, SizeComesFromTheLayoutOrFromThePicture)
{
    // A window of 800 x 600: aspect ratio 4 / 3. Pictures 4 and 2 times as
    // wide as high.
    struct Case
    {
        const char* title;
        const char* attributes;
        // The expected sizes are shares of the window's width and height. A width in the markup
        // counts in window heights unless the button stretches: 0.3 is 0.3 * 600 = 180 pixels, or
        // 180 / 800 = 0.225 of the width. With a picture twice as wide as high that gives 90
        // pixels, or 0.15 of the height.
        float width;
        float height;
    } cases[] = {
        {"no size: 0.44 of the window's height wide, high as the picture", R"(src="wide")", 0.44f * 0.75f,
         0.11f},
        {"a width: high as the picture", R"(src="half" width="0.3")", 0.3f * 0.75f, 0.15f},
        {"both: the layout's", R"(src="half" width="0.3" height="0.1")", 0.3f * 0.75f, 0.1f},
        {"an aspect of its own", R"(src="wide" width="0.3" aspect="2.5")", 0.3f * 0.75f, 0.12f},
        {"stretching: its share of the row, high as the picture", R"(src="wide" width="0.5" stretch="1")",
         0.5f, 0.125f},
        {"narrower row: as wide as the row, high as the picture on the screen",
         R"(src="wide" width="0.5" height="0.5")", 0.2f, 4.0f / 3.0f * 0.2f / 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        AddPicture("wide", 4.0f);
        AddPicture("half", 2.0f);
        // The beginning of the title chooses the markup: only a title that starts with "narrower"
        // gets the cell 0.2 wide. There the button is 160 pixels wide and its picture 4 times as
        // wide as high, so it becomes 40 pixels or 0.0667 high, whatever height the attributes ask
        // for.
        const bool narrow = std::string(c.title).find("narrower") == 0;
        Begin(std::string(R"(<dialog id="d">)") + (narrow ? R"(<tr><td width="0.2">)" : "<tr>") +
                  "<button id=\"b\" " + c.attributes + "/>" + (narrow ? "</td></tr>" : "</tr>") + "</dialog>",
              800, 600);
        ASSERT_NE(Open("d"), nullptr);
        Fm3::GuiButton* button = Find("b");
        ASSERT_NE(button, nullptr);
        EXPECT_NEAR(button->GetWidth(), c.width, 2e-3f);
        EXPECT_NEAR(button->GetHeight(), c.height, 1e-4f);
        // The picture, one unit wide and 1 / aspect high, covers the button.
        const Fm3::Vector3f scale = button->GetStateNode(0)->local.GetScale();
        EXPECT_NEAR(scale.x, button->GetWidth(), 1e-6f);
        EXPECT_NEAR(scale.y / button->GetAspect(), button->GetHeight(), 1e-6f);
    }
}

TEST_F(ButtonTest, NarrowedButtonKeepsThePicturesProportionsOnLaterPasses)
{
    // A square window; a square picture; a button 0.4 wide given 0.2 first,
    // then more.
    AddStates("pic", 1.0f);
    Begin(R"(<dialog id="d"><tr><button id="b" src="pic" width="0.4"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* button = Find("b");
    ASSERT_NE(button, nullptr);
    // Once narrowed to 0.2, the button must neither grow back to its 0.4 when 1.0 is given nor
    // take the 0.3 of the last pass.
    for (float given : {0.2f, 1.0f, 0.3f})
    {
        SCOPED_TRACE(given);
        button->Update(given);
        EXPECT_NEAR(button->GetWidth(), 0.2f, 1e-6f);
        EXPECT_NEAR(button->GetHeight(), 0.2f, 1e-6f);
        const Fm3::Vector3f scale = button->GetStateNode(0)->local.GetScale();
        // Width and height are equal because picture and window are both square. A height still
        // taken from the 0.4 asked for would show here as a scale of 0.4 in y.
        EXPECT_NEAR(scale.x, 0.2f, 1e-6f);
        EXPECT_NEAR(scale.y, 0.2f, 1e-6f) << "the picture drawn in proportion";
    }
}

TEST_F(ButtonTest, MissingPicturesAreWarningsAndAnIconThatIsNoNodeAnError)
{
    // The points come from the engine's allocator and are handed to the array; the test does not
    // free them itself.
    auto* ends = static_cast<Fm3::Vector3f*>(Fm3::System::Allocate(2 * sizeof(Fm3::Vector3f)));
    ends[0] = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
    ends[1] = Fm3::Vector3f(1.0f, 1.0f, 0.0f);
    // A polyline is a scene object but not a node, so a search by name finds it and yet it cannot
    // serve as an icon. The pointer keeps it over both rounds, while Reset drops the models it was
    // attached to.
    Fm3::Pointer<Fm3::Polyline> line(new Fm3::Polyline(new Fm3::Vector3fArray(2, ends), false, true));
    line->SetName(Fm3::String("line"));
    const std::vector<std::string> errors = {"||GuiButton: Node (\"line\") has no children"};
    // The first four come from the button "gone", one for each state, with _dwn named again for
    // state 3. The other three come from the link, the check box and the icon of the last button.
    const std::vector<std::string> warnings = {
        "||GuiButton: SceneObject not found: gone_n", "||GuiButton: SceneObject not found: gone_mo",
        "||GuiButton: SceneObject not found: gone_dwn", "||GuiButton: SceneObject not found: gone_dwn",
        "||GuiAHref: SceneObject not found: gone",    "||GuiCheckBox(check) img 'gone' not found",
        "||Image not found (src=\"gone\")"};
    // The log level is global. A destructor restores it even when an ASSERT leaves the test early,
    // so later tests do not run with the level set here.
    struct Threshold
    {
        int saved = Fm3::DefaultLogCategory.GetLevel();
        ~Threshold() { Fm3::DefaultLogCategory.SetLevel(saved); }
    } restore;
    // At level 0 only the error is logged, at level 1 the warnings too.
    for (int level : {0, 1})
    {
        SCOPED_TRACE(level);
        Reset();
        models->AttachChild(MakePicture("pic_n", 4.0f));
        models->AttachChild(line);
        // Set before Begin and Open, because the messages are logged while the dialog is built and
        // opened.
        Fm3::DefaultLogCategory.SetLevel(level);
        Begin(R"(<dialog id="d"><tr><button id="gone" src="gone" width="0.2"/></tr>)"
              R"(<tr><a id="link" src="gone" width="0.2"/></tr>)"
              R"(<tr><checkbox id="check" src="pic_n" img="gone" width="0.2"/></tr>)"
              R"(<tr><button id="lined" src="pic_n" width="0.2" img="line"/></tr>)"
              R"(<tr><button id="icon" src="pic_n" width="0.2" img="gone"/></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        std::vector<std::string> expected = errors;
        if (level == 1)
            expected.insert(expected.end(), warnings.begin(), warnings.end());
        std::vector<std::string> logged = log.lines;
        // Both lists are sorted, so the order of logging does not matter, but a message too many,
        // too few or repeated still fails.
        std::sort(logged.begin(), logged.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logged, expected);
    }
}

TEST_F(ButtonTest, StretchedPictureKeepsItsEndsAndWidensItsMiddle)
{
    // A picture 4 times as wide as high, with vertices at a quarter and at
    // three quarters of its width; a stretching button 8 times as wide as
    // high on a square window: the picture is drawn twice as wide as its
    // proportions, so each end must be drawn at half its width.
    AddPicture("bar", 4.0f, {0.25f, 0.75f});
    Begin(
        R"(<dialog id="d"><tr><button id="b" src="bar" width="1" height="0.125" stretch="1"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* button = Find("b");
    ASSERT_NE(button, nullptr);
    // The picture's aspect divided by the button's: 4 / (1 / 0.125) = 4 / 8 = 0.5.
    EXPECT_FLOAT_EQ(button->GetStretch(), 0.5f);

    // Reads the x of each vertex of the copy a state draws. The mesh lies two levels down: the
    // state node's first child is the picture's node, and that node's first child is the mesh.
    auto stretchedXs = [](Fm3::Node* state)
    {
        auto* mesh =
            static_cast<Fm3::TriMesh*>(static_cast<Fm3::Node*>(state->GetChild(0).Get())->GetChild(0).Get());
        std::vector<float> xs;
        for (int i = 0; i < mesh->GetVertices()->GetQuantity(); ++i)
            xs.push_back(mesh->GetVertices()->GetData()[i].x);
        return xs;
    };
    // The corners at 0 and 1 stay. The inner vertices keep their distance to the nearer end times
    // the stretch of 0.5: 0.25 * 0.5 = 0.125 on the left and 1 - (1 - 0.75) * 0.5 = 0.875 on the
    // right.
    const std::vector<float> expected = {0.0f,   1.0f,   0.0f,   1.0f,   1.0f,   0.0f,
                                         0.125f, 0.125f, 0.125f, 0.875f, 0.875f, 0.875f};
    EXPECT_EQ(stretchedXs(button->GetStateNode(0)), expected);
    // A second layout starts from the picture as it was copied.
    button->UpdateLayout();
    // Had the second pass worked on the result of the first, the inner vertices would be at 0.0625
    // and 0.9375.
    EXPECT_EQ(stretchedXs(button->GetStateNode(0)), expected);
    EXPECT_FLOAT_EQ(button->GetStretch(), 0.5f);
    // The model itself, which every copy shares, is untouched.
    auto* model = static_cast<Fm3::TriMesh*>(models->FindObjectNamed(Fm3::String("bar_mesh")));
    ASSERT_NE(model, nullptr);
    // Vertices 6 and 9 are the first of the left and of the right inner group, as the expected
    // list above shows.
    EXPECT_FLOAT_EQ(model->GetVertices()->GetData()[6].x, 0.25f);
    EXPECT_FLOAT_EQ(model->GetVertices()->GetData()[9].x, 0.75f);
}

TEST_F(ButtonTest, IconIsFittedIntoTheButtonOrReportedMissing)
{
    // A button 4 times as wide as high (square window).
    struct Case
    {
        const char* title;
        const char* img;
        bool placed;
        // Decided by comparing aspects with the button's 4: the square icon (1) reaches the height
        // first, the long one (8) reaches the width first.
        bool spansWidth;     // else its height
        // Null demands an empty log, so the node without children has to be dropped silently,
        // unlike the polyline.
        const char* message; // logged when it is not placed; null: none
    } cases[] = {
        {"an icon narrower than the button spans its height", "square", true, false, nullptr},
        {"an icon wider than the button spans its width", "long", true, true, nullptr},
        {"a missing icon", "nope", false, false, "Image not found (src=\"nope\")"},
        {"a missing icon, the name written as it is", "n%sx", false, false, "Image not found (src=\"n%sx\")"},
        {"a node without children is dropped", "empty", false, false, nullptr},
        {"an object that is no node is dropped", "line", false, false,
         "GuiButton: Node (\"line\") has no children"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        AddPicture("wide", 4.0f);
        AddPicture("square", 1.0f);
        AddPicture("long", 8.0f);
        // All the objects are added in every row, so that only the img attribute differs between
        // the rows.
        Fm3::Pointer<Fm3::Node> empty(new Fm3::Node);
        empty->SetName(Fm3::String("empty"));
        models->AttachChild(empty);
        auto* corners = static_cast<Fm3::Vector3f*>(Fm3::System::Allocate(2 * sizeof(Fm3::Vector3f)));
        corners[0] = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
        corners[1] = Fm3::Vector3f(1.0f, 1.0f, 0.0f);
        Fm3::Pointer<Fm3::Polyline> line(new Fm3::Polyline(new Fm3::Vector3fArray(2, corners), false, true));
        line->SetName(Fm3::String("line"));
        models->AttachChild(line);
        Begin(std::string(R"(<dialog id="d"><tr><button id="b" src="wide" width="0.4" img=")") + c.img +
              R"("/></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        Fm3::GuiButton* button = Find("b");
        ASSERT_NE(button, nullptr);
        EXPECT_GT(button->GetHeight(), 0.0f) << "laid out all the same";
        if (!c.placed)
        {
            // Dropping the icon must leave null behind, not a node without contents.
            EXPECT_EQ(button->GetIcon(), nullptr);
            if (c.message)
                EXPECT_TRUE(log.Has(c.message)) << log.All();
            else
                EXPECT_TRUE(log.lines.empty()) << log.All();
            continue;
        }
        // The reference keeps the old icon alive after SetIcon replaces it. Otherwise its parent
        // could not be read below, and a new icon might even get the same address.
        Fm3::Pointer<Fm3::Node> icon(button->GetIcon());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetParent(), button->GetNode());
        const Fm3::Vector3f scale = icon->local.GetScale();
        if (c.spansWidth)
            EXPECT_NEAR(scale.x * 1.0f, button->GetWidth(), 1e-6f);
        else
            EXPECT_NEAR(scale.y * 1.0f, button->GetHeight(), 1e-6f);
        // Setting it again replaces it; a transform given is placed inside
        // the node that is sized.
        Fm3::Transformation turn;
        turn.SetTranslate(Fm3::Vector3f(0.25f, 0.0f, 0.0f));
        // The square icon is used in both rows that get here, so it is fitted by height, and 0.5
        // makes it half as high as the button.
        button->SetIcon(Fm3::String("square"), 0.5f, &turn);
        ASSERT_NE(button->GetIcon(), nullptr);
        EXPECT_NE(button->GetIcon(), icon.Get());
        EXPECT_EQ(icon->GetParent(), nullptr);
        // Two levels: the outer node carries the scale of the fitting, its child the given
        // transform. That is why the 0.25 reads back unchanged although the icon was sized.
        Fm3::Spatial* inner = button->GetIcon()->GetChild(0);
        ASSERT_NE(inner, nullptr);
        EXPECT_FLOAT_EQ(inner->local.GetTranslate().x, 0.25f);
        EXPECT_NEAR(button->GetIcon()->local.GetScale().y, 0.5f * button->GetHeight(), 1e-6f);
    }
}

// What a test does to the button "b".
enum Action
{
    Press,
    Release,
    // The mouse button is let go with the mouse no longer over the button.
    ReleaseBeside,
    EnterDown,
    EnterUp,
    PadEnterDown,
    PadEnterUp,
    SpaceDown,
    SpaceUp,
    // Gives the focus to the second button without clicking it.
    FocusOther,
};

TEST_F(ButtonTest, ClicksNotifyByDeviceKeyAndState)
{
    struct Case
    {
        const char* title;
        const char* notify;
        std::vector<Action> actions;
        // A release over the pressed button notifies with each of the four values. A press
        // notifies as well with "down" and "downup", which makes 2 for a whole click. A release
        // beside the button, or one without a press, gives none.
        int notifications;
        bool down;
        // After a click the look ends at 1. A release beside the button ends at 0, although the
        // button had the focus when the dialog opened.
        int shownState;
    } cases[] = {
        {"mouse click, notify up", "up", {Press, Release}, 1, false, 1},
        {"mouse click, notify down: press and release", "down", {Press, Release}, 2, false, 1},
        {"mouse click, notify downup", "downup", {Press, Release}, 2, false, 1},
        {"mouse click, notify none: the release", "none", {Press, Release}, 1, false, 1},
        {"pressed: down with the mouse over", "up", {Press}, 0, true, 3},
        {"released beside it: no click, not down", "up", {Press, ReleaseBeside}, 0, false, 0},
        {"released beside it, notify down: only the press", "down", {Press, ReleaseBeside}, 1, false, 0},
        {"Enter with the focus", "up", {EnterDown, EnterUp}, 1, false, 1},
        {"Enter with the focus, notify down", "down", {EnterDown, EnterUp}, 2, false, 1},
        {"space with the focus", "up", {SpaceDown, SpaceUp}, 1, false, 1},
        {"keypad Enter pressed does nothing", "up", {PadEnterDown, PadEnterUp}, 0, false, 1},
        {"Enter without the focus", "up", {FocusOther, EnterDown, EnterUp}, 0, false, 0},
        {"a release alone", "up", {Release, EnterUp}, 0, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        AddStates("pic", 4.0f);
        // The button under test stands first, since the first button gets the focus on opening and
        // the rows with keys rely on that. The second one is there to take the focus away.
        Begin(std::string(R"(<dialog id="d"><tr><layout direction="horizontal">)") +
              R"(<button id="b" src="pic" width="0.3" notify=")" + c.notify +
              R"("/><button id="other" src="pic" width="0.3"/></layout></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        Fm3::GuiButton* button = Find("b");
        Fm3::GuiButton* other = Find("other");
        ASSERT_TRUE(button && other);
        ASSERT_TRUE(button->HasFocus()) << "the first button has the focus";
        for (Action action : c.actions)
        {
            switch (action)
            {
                case Press:
                    Mouse(button, true);
                    break;
                case Release:
                    Mouse(button, false);
                    break;
                case ReleaseBeside:
                    Mouse(button, false, false);
                    break;
                case EnterDown:
                    Key(KeyEnter, true);
                    break;
                case EnterUp:
                    Key(KeyEnter, false);
                    break;
                case PadEnterDown:
                    Key(KeyPadEnter, true);
                    break;
                case PadEnterUp:
                    Key(KeyPadEnter, false);
                    break;
                case SpaceDown:
                    // Space has no key code of its own here: it arrives as a character key
                    // together with its character.
                    Key(KeyCharacter, true, u' ');
                    break;
                case SpaceUp:
                    Key(KeyCharacter, false, u' ');
                    break;
                case FocusOther:
                    other->NotifyObtainFokus();
                    break;
            }
        }
        // Only "b" is counted, because in the row without the focus Enter may act on the other
        // button.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "b"), c.notifications);
        EXPECT_EQ(button->IsDown(), c.down);
        EXPECT_EQ(button->GetShownState(), c.shownState);
        // The state number and the node drawn are checked apart. They agree here because AddStates
        // gives each state its own picture.
        EXPECT_EQ(Shown(button), std::vector<int>{c.shownState});
    }
}

TEST_F(ButtonTest, MouseOverAndFocusShowTheHoverLook)
{
    AddStates("pic", 4.0f);
    Begin(R"(<dialog id="d"><tr><layout direction="horizontal"><button id="a" src="pic" width="0.3"/>)"
          R"(<button id="b" src="pic" width="0.3"/></layout></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* a = Find("a");
    Fm3::GuiButton* b = Find("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetShownState(), 1) << "the focus shows as the mouse over it";
    EXPECT_EQ(b->GetShownState(), 0);
    // The look changes although the event is reported as not handled.
    EXPECT_FALSE(MoveTo(b, true)) << "moving is never handled";
    EXPECT_EQ(b->GetShownState(), 1);
    EXPECT_TRUE(b->IsMouseOver());
    MoveTo(b, false);
    EXPECT_EQ(b->GetShownState(), 0);
    // A click takes the focus from the other button.
    Click(b);
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus());
    // With the mouse not over it, the first button falls back to state 0 as soon as it loses the
    // focus.
    EXPECT_EQ(a->GetShownState(), 0);
    EXPECT_EQ(dialog->GetFocus(), b);
}

TEST_F(ButtonTest, DefaultButtonsTakeEnterAndEscapeUnlessAPlainButtonHasTheFocus)
{
    struct Case
    {
        const char* title;
        const char* focused; // clicked first; null: none
        // The keypad's Enter counts as Enter for a default button, although it does nothing for a
        // button that merely has the focus.
        int key;
        // Holds one name at most, and an empty list also means that neither the press nor the
        // release is handled.
        std::vector<std::string> notified;
    } cases[] = {
        {"Enter, no focus", nullptr, KeyEnter, {"ok"}},
        {"keypad Enter, no focus", nullptr, KeyPadEnter, {"ok"}},
        {"Enter is left to a plain button with the focus", "plain", KeyEnter, {"plain"}},
        {"Enter with a radio focused", "radio", KeyEnter, {"ok"}},
        {"Enter with a check box focused", "check", KeyEnter, {"ok"}},
        {"Escape", nullptr, KeyEscape, {"back"}},
        {"Escape with a plain button focused", "plain", KeyEscape, {"back"}},
        {"another key", nullptr, 30, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        AddStates("pic", 4.0f);
        Begin(R"(<dialog id="d"><tr><layout direction="horizontal">)"
              R"(<button id="ok" src="pic" width="0.2" default="okay"/>)"
              R"(<button id="back" src="pic" width="0.2" default="back"/>)"
              R"(<button id="plain" src="pic" width="0.2"/><radio id="radio" src="pic" width="0.2"/>)"
              R"(<checkbox id="check" src="pic" width="0.2"/>)"
              R"(</layout></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        // Nobody shows the focus, unless a click gives it.
        dialog->ReleaseFocus();
        if (c.focused)
            Click(dialog->FindElementByName(Fm3::String(c.focused)));
        // The click that gave the focus has sent a command of its own, which must not count.
        commands.clear();
        EXPECT_EQ(Key(c.key, true), !c.notified.empty());
        if (!c.notified.empty())
        {
            EXPECT_TRUE(Find(c.notified[0].c_str())->IsDown()) << "down while the key is";
        }
        EXPECT_EQ(Key(c.key, false), !c.notified.empty());
        EXPECT_EQ(commands, c.notified);
        for (const char* id : {"ok", "back", "plain"})
            EXPECT_FALSE(Find(id)->IsDown()) << id;
        // The click leaves the check box down. Enter goes to the default button and must not
        // toggle it back. The null test is needed because a std::string must not be made from a
        // null pointer.
        EXPECT_EQ(Find("check")->IsDown(), std::string(c.focused ? c.focused : "") == "check")
            << "only its click checked it";
    }
}

TEST_F(ButtonTest, DefaultButtonNotifiesOnPressWithNotifyDownAndAllTakesBothKeys)
{
    AddStates("pic", 4.0f);
    Begin(R"(<dialog id="d"><tr><button id="all" src="pic" width="0.2" default="all" notify="down"/></tr>)"
          R"(</dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    dialog->ReleaseFocus();
    Key(KeyEscape, true);
    // One command already while the key is still held, since notify is "down".
    EXPECT_EQ(commands, std::vector<std::string>{"all"});
    EXPECT_EQ(dialog->GetFocus(), Find("all")) << "the press gives it the dialog's focus";
    Key(KeyEscape, false);
    Stroke(KeyEnter);
    // Press and release each notify, so Escape gives 2 commands and the stroke of Enter 2 more.
    EXPECT_EQ(commands, std::vector<std::string>(4, "all"));
}

TEST_F(ButtonTest, DisabledButtonIsFoggedAndDeafUntilEnabled)
{
    AddStates("pic", 4.0f);
    // With default "all", Enter and Escape would both reach this button if it were enabled, so the
    // events below test the disabling and not a lack of focus.
    Begin(R"(<dialog id="d"><tr><button id="b" src="pic" width="0.3" default="all"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* button = Find("b");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Fog(button), nullptr);

    dialog->DisableButton(Fm3::String("b"), true);
    EXPECT_TRUE(button->IsDisabled());
    Fm3::FogState* fog = Fog(button);
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->enabled);
    EXPECT_TRUE(Same(fog->color, Fm3::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f)));
    EXPECT_EQ(fog->start, 0.0f);
    EXPECT_EQ(fog->end, 17.0f);
    // Read after the disabling, which may change the look itself; only the events below must leave
    // it alone.
    const int shown = button->GetShownState();
    // Each event has to be refused, not just go without effect: false tells that it was not
    // handled.
    for (auto event :
         std::vector<std::function<bool()>>{
             [&] { return MoveTo(button, true); }, [&] { return Mouse(button, true); },
             [&] { return Mouse(button, false); }, [&] { return Key(KeyEnter, true); },
             [&] { return Key(KeyEnter, false); }, [&] { return Key(KeyEscape, true); },
             [&] { return Key(KeyCharacter, true, u' '); }})
        EXPECT_FALSE(event());
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(button->GetShownState(), shown);

    dialog->DisableButton(Fm3::String("b"), false);
    EXPECT_EQ(Fog(button), nullptr);
    Click(button);
    // Exactly one command, so nothing sent to the disabled button was kept and delivered after
    // enabling.
    EXPECT_EQ(commands, std::vector<std::string>{"b"});
}

TEST_F(ButtonTest, TabLeadsPastDisabledButtonsAndDisablingMovesTheFocusOn)
{
    AddStates("pic", 4.0f);
    Begin(R"(<dialog id="d"><tr><layout direction="horizontal"><button id="a" src="pic" width="0.2"/>)"
          R"(<button id="b" src="pic" width="0.2"/><button id="c" src="pic" width="0.2"/></layout></tr>)"
          R"(</dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* a = Find("a");
    Fm3::GuiButton* b = Find("b");
    Fm3::GuiButton* c = Find("c");
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->HasFocus());

    // Disabling the focused button hands the focus to the next one.
    a->SetDisabled(true);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_TRUE(b->HasFocus());
    a->SetDisabled(false);
    // The focus is given back by hand, because the steps below have to start at the first button.
    a->NotifyObtainFokus();

    // The second disabled: the tab chain passes it.
    b->SetDisabled(true);
    EXPECT_EQ(a->GetNeighbour(4), c);
    // The disabled button still leads on to the next one, and the chain closes from the last
    // button to the first.
    EXPECT_EQ(b->GetNeighbour(4), c);
    EXPECT_EQ(c->GetNeighbour(4), a);
    const struct
    {
        Fm3::GuiButton* from;
        // The steps depend on each other: the second starts with the focus where the first has
        // left it.
        Fm3::GuiButton* to;
    } steps[] = {{a, c}, {c, a}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(step.from->HasFocus());
        EXPECT_TRUE(Key(KeyTab, true));
        EXPECT_TRUE(Key(KeyTab, false)) << "the dialog takes the release";
        EXPECT_TRUE(step.to->HasFocus()) << step.to->GetName().GetText();
        EXPECT_FALSE(step.from->HasFocus());
        EXPECT_FALSE(b->HasFocus());
    }
    // Moving the focus must not count as a click.
    EXPECT_TRUE(commands.empty());
}

TEST_F(ButtonTest, ArrowsMoveTheFocusToTheNamedOrTheNearestButton)
{
    struct Case
    {
        const char* title;
        // Each button has "pic" and the same width, so only the place in the rows and the names
        // given by right and up decide where the focus goes.
        const char* from;
        int key;
        const char* to;
    } cases[] = {
        {"right to the button named by right", "a", KeyRight, "c"},
        {"right without a name: the nearest to the right", "b", KeyRight, "c"},
        {"right with none there: the focus stays", "c", KeyRight, "c"},
        {"left to the nearest", "c", KeyLeft, "b"},
        {"down to the next row", "a", KeyDown, "low"},
        {"up named by up", "low", KeyUp, "c"},
        {"up with none there", "b", KeyUp, "b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Reset();
        AddStates("pic", 4.0f);
        // The name wins over the distance: "a" names "c" although "b" lies between them, and "low"
        // names "c" in the row above.
        Begin(R"(<dialog id="d"><tr><layout direction="horizontal">)"
              R"(<button id="a" src="pic" width="0.2" right="c"/><button id="b" src="pic" width="0.2"/>)"
              R"(<button id="c" src="pic" width="0.2"/></layout></tr>)"
              R"(<tr><button id="low" src="pic" width="0.2" up="c"/></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        Find(c.from)->NotifyObtainFokus();
        // An arrow key is handled even when there is no button in its direction and the focus
        // stays.
        EXPECT_TRUE(Key(c.key, true));
        Key(c.key, false);
        // All four are checked, so that exactly one button has the focus afterwards.
        for (const char* id : {"a", "b", "c", "low"})
            EXPECT_EQ(Find(id)->HasFocus(), std::string(id) == c.to) << id;
    }
}

TEST_F(ButtonTest, CaptionIsCentredWithTheNamedShadowUnlessOff)
{
    AddStates("pic", 4.0f);
    // The caption is looked up under the dialog's id and the button's id joined by an underscore.
    texts->texts["d_ok"] = u"Go";
    Begin(R"(<dialog id="d"><tr><button id="ok" src="pic" width="0.3" halign="left"/></tr>)"
          R"(<tr><button id="off" src="pic" width="0.3" shadow="off"/></tr>)"
          R"(<tr><button id="own" src="pic" width="0.3" shadow="ff0000"/></tr>)"
          R"(<tr><button id="black" src="pic" width="0.3" color="black"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiButton* ok = Find("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(TextTests::Lines(*ok), std::vector<std::string>{"Go"});
    // The markup asks for "left", yet the button reports the same centred value as for its
    // vertical alignment.
    EXPECT_EQ(ok->GetHAlign(), 1);
    EXPECT_EQ(ok->GetVAlign(), 1);
    EXPECT_TRUE(ok->IsShrinkToFit());
    EXPECT_TRUE(ok->IsShadowOn());
    EXPECT_TRUE(Same(ok->GetShadowColor(), ShadowColour));
    EXPECT_FALSE(Find("off")->IsShadowOn());
    EXPECT_TRUE(Same(Find("own")->GetShadowColor(), Fm3::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)));
    // Here the text is black and no shadow is named, so the shadow goes off by itself, without
    // shadow="off".
    EXPECT_FALSE(Find("black")->IsShadowOn()) << "a shadow in the text's own colour is none";
    // Attributes such as halign and shadow must be accepted by the button without a complaint.
    // Other log lines are allowed here.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("bad attributes"), std::string::npos) << line;
    EXPECT_STREQ(ok->GetType()->GetName(), "Fm3.GuiButton");
    EXPECT_EQ(ok->GetType()->GetBase(), &Fm3::GuiText::ClassType());
}

} // namespace
} // namespace ButtonTests
