/*
 * Checks how a gauge turns a value in a range into a picture. The tests hand XML to Start, build
 * an element with Make, find the gauge in it and read the result from node transforms and texture
 * coordinates. A linear gauge shrinks its node and writes the matching cut into a working effect,
 * leaving the source effect whole as the base of the next cut; a turning gauge keeps its size and
 * rotates its picture instead. The display has to stay right after a change of value, range,
 * picture or layout.
 */
#include "tests/engine/gui/widget/ImageTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/gui/element/GuiContainer.h"

#include <cmath>

namespace ImageTests
{

namespace
{

using Fm3::String;
using Fm3::Vector2f;
using Fm3::Vector3f;

// Corners run (uMin, vMin), (uMax, vMin), (uMin, vMax), (uMax, vMax). A failed ASSERT leaves this
// helper but not the test that called it; the size checks come before the loop because the loop
// indexes by them.
void ExpectCorners(Fm3::Effect* effect, int set, const Corners& expected)
{
    ASSERT_NE(effect, nullptr);
    ASSERT_LT(set, effect->GetTextureCoordinateCount());
    ASSERT_EQ(effect->GetTextureCoordinates(set)->GetQuantity(), static_cast<int>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        const Vector2f uv = Coordinate(effect, set, static_cast<int>(k));
        EXPECT_NEAR(uv.x, expected[k].x, 1e-6f) << "set " << set << " corner " << k;
        EXPECT_NEAR(uv.y, expected[k].y, 1e-6f) << "set " << set << " corner " << k;
    }
}

// The gauge's factory called as any caller calls it.
Fm3::GuiElement* GuardedGauge(Fm3::GuiSystem* system, TiXmlElement* xml)
{
    Fm3::GuiElement* element = nullptr;
    EXPECT_NO_THROW(element = Fm3::GuiGauge::Create(system, xml));
    return element;
}

} // namespace

using GaugeTest = ImageFixture;

TEST_F(GaugeTest, SixDirectionsShowTheValue)
{
    // Each gauge lies in a layout whose border puts it at (0.1, 0.1); it is
    // 0.4 wide and, from the picture "bar" (4 times as wide as high), h high.
    // "bar" shows the texture's part u 0.25..0.75, v 0..0.5. A bar cuts the
    // element's node and the texture; a turning gauge turns its picture
    // inside the whole element, about the picture's centre (0.5, 0.5): a
    // quarter of the range takes the corner (0, 0) to (1, 0) turning with +z
    // and to (0, 1) turning the other way.
    const float w = 0.4f;
    // Width 0.5 is taken of the 0.8 between the borders, giving 0.4. Sizes are fractions of the
    // window's sides, so the height is 0.4 / 4 * 4/3 = 0.1333.
    const float h = 0.4f / 4.0f * Ratio;
    const Vector3f at(0.1f, 0.1f, 0.0f);
    const Corners none;
    // The node's share and the texture's share must match, or the picture would be squeezed
    // instead of cut. "left" at 50 keeps the right half: moved by w / 2, with u from 0.5 to 0.75.
    // "up" at 25 keeps the lowest quarter: moved by 3h / 4, with v from 0.5 - 0.25 * 0.5 = 0.375
    // to 0.5.
    struct Case
    {
        const char* direction;
        const char* value; // of 0 to 100
        Vector3f scale;    // of the element's node
        Vector3f offset;   // of the element's node from the element's place
        Corners uv;        // the corners of the working coordinates; none: turning
        Vector3f corner;   // where a turning picture's corner (0, 0) goes
    } cases[] = {
        {"right", "50", {w / 2, h, 1}, {0, 0, 0}, {{0.25f, 0}, {0.5f, 0}, {0.25f, 0.5f}, {0.5f, 0.5f}}, {}},
        {"left",
         "50",
         {w / 2, h, 1},
         {w / 2, 0, 0},
         {{0.5f, 0}, {0.75f, 0}, {0.5f, 0.5f}, {0.75f, 0.5f}},
         {}},
        {"up",
         "25",
         {w, h / 4, 1},
         {0, 3 * h / 4, 0},
         {{0.25f, 0.375f}, {0.75f, 0.375f}, {0.25f, 0.5f}, {0.75f, 0.5f}},
         {}},
        {"down",
         "25",
         {w, h / 4, 1},
         {0, 0, 0},
         {{0.25f, 0}, {0.75f, 0}, {0.25f, 0.125f}, {0.75f, 0.125f}},
         {}},
        {"rotate", "25", {w, h, 1}, {0, 0, 0}, none, {1, 0, 0}},
        {"rotateCCW", "25", {w, h, 1}, {0, 0, 0}, none, {0, 1, 0}},
    };
    // The layouts have the ids c0 to c5 while their gauges share the id g, so Find has to follow
    // the Make of the same pass.
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        definitions += "<layout id=\"c" + std::to_string(i) +
                       R"(" border="0.1"><gauge id="g" src="bar" width="0.5" min="0" max="100" direction=")" +
                       cases[i].direction + "\" value=\"" + cases[i].value + "\"/></layout>";
    Start(definitions);

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.direction) + " at " + c.value);
        ASSERT_NE(Make(("c" + std::to_string(i)).c_str(), "layout"), nullptr);
        auto* gauge = Find<Fm3::GuiGauge>("g");
        ASSERT_NE(gauge, nullptr);
        EXPECT_TRUE(gauge->IsVisible());
        // The laid-out height stays whole even for a bar showing a quarter of it; the value
        // changes the node's transform, not the element's size.
        EXPECT_NEAR(gauge->GetHeight(), h, 1e-6f);
        ExpectNear(gauge->GetNode()->local.GetScale(), c.scale);
        ExpectNear(gauge->GetNode()->local.GetTranslate(), at + c.offset);
        // The wire frame shows the element's box.
        ASSERT_NE(gauge->GetFrame(), nullptr);
        ExpectNear(gauge->GetFrame()->local.GetScale(), Vector3f(1.0f, 1.0f, 1.0f));
        Fm3::TriMesh* mesh = PictureMesh(*gauge);
        ASSERT_NE(mesh, nullptr);
        Fm3::Node* clip = gauge->GetClipNode();
        if (c.uv.empty())
        {
            ASSERT_EQ(clip, gauge->GetPicture());
            // Two opposite shifts make the turn go about the centre: the corner (0, 0) becomes
            // (-0.5, -0.5), a quarter turn with +z makes it (0.5, -0.5), and the shift back gives
            // (1, 0).
            ExpectNear(clip->local.GetTranslate(), Vector3f(0.5f, 0.5f, 0.0f));
            ExpectNear(mesh->local.GetTranslate(), Vector3f(-0.5f, -0.5f, 0.0f));
            // The mesh's transform applies first, then the clip node's; the other order would turn
            // the picture about its corner.
            auto turned = [&](const Vector3f& p)
            { return clip->local.ApplyForward(mesh->local.ApplyForward(p)); };
            ExpectNear(turned(Vector3f(0.0f, 0.0f, 0.0f)), c.corner);
            ExpectNear(turned(Vector3f(0.5f, 0.5f, 0.0f)), Vector3f(0.5f, 0.5f, 0.0f));
            EXPECT_EQ(gauge->GetWorkingEffect(), nullptr) << "the texture is not cut";
            continue;
        }
        ASSERT_EQ(clip, gauge->GetNode());
        ASSERT_EQ(mesh->GetEffectCount(), 1);
        EXPECT_EQ(mesh->GetEffect(0), gauge->GetWorkingEffect());
        // Were both the same object, a new value would cut coordinates that are already cut.
        EXPECT_NE(gauge->GetWorkingEffect(), gauge->GetSourceEffect());
        EXPECT_EQ(std::string(gauge->GetSourceEffect()->GetName().GetText()), "bar_mesh_effect");
        ExpectCorners(gauge->GetWorkingEffect(), 0, c.uv);
        ExpectCorners(gauge->GetSourceEffect(), 0,
                      {{0.25f, 0.0f}, {0.75f, 0.0f}, {0.25f, 0.5f}, {0.75f, 0.5f}}); // as loaded
    }
}

TEST_F(GaugeTest, ValueStaysWithinMinAndMaxAndALinearGaugeAtZeroIsHidden)
{
    // Gauges 0.5 wide (a square picture: 0.5 * 4/3 high) in a row; the bar's
    // width tells the fraction shown.
    struct Case
    {
        const char* title;
        const char* attributes;
        std::vector<float> set; // the values set in turn, the last one checked
        float value;
        // A linear gauge hides at the value 0, not at an empty bar: 5 clamped to 10 in 10..20 has
        // a bar of no width yet counts as visible, while 0 in -10..10 would be half full and is
        // hidden.
        bool visible;
        // Expected share of the range, (value - min) / (max - min): 12.5 in 10..20 gives 0.25, and
        // so does -5 in -10..10. With min = max it is 0 rather than a division by zero. A negative
        // number skips the check.
        float fraction;
    } cases[] = {
        {"below min shows min", R"(min="10" max="20")", {5.0f}, 10.0f, true, 0.0f},
        {"above max shows max", R"(min="10" max="20")", {25.0f}, 20.0f, true, 1.0f},
        {"within", R"(min="10" max="20")", {12.5f}, 12.5f, true, 0.25f},
        {"value 0 hides", R"(min="-10" max="10")", {0.0f}, 0.0f, false, -1.0f},
        {"clamped to 0 hides", R"(min="0" max="10")", {-3.0f}, 0.0f, false, -1.0f},
        {"shown again", R"(min="-10" max="10")", {0.0f, 5.0f}, 5.0f, true, 0.75f},
        {"shown again below zero", R"(min="-10" max="10")", {0.0f, -5.0f}, -5.0f, true, 0.25f},
        {"min = max", R"(min="5" max="5")", {7.0f}, 5.0f, true, 0.0f},
        {"min = max below", R"(min="5" max="5")", {-7.0f}, 5.0f, true, 0.0f},
        {"a turning gauge is never hidden",
         R"(min="0" max="10" direction="rotate")",
         {0.0f},
         0.0f,
         true,
         -1.0f},
        {"the initial value", R"(min="0" max="10" value="4")", {}, 4.0f, true, 0.4f},
        {"the initial value clamped", R"(min="0" max="10" value="40")", {}, 10.0f, true, 1.0f},
    };
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        definitions += "<dialog id=\"c" + std::to_string(i) +
                       R"("><tr><gauge id="g" src="square" width="0.5" )" + cases[i].attributes +
                       "/></tr></dialog>";
    Start(definitions);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        FM_STRING_CONCAT_BEGIN
        ASSERT_NE(Make(("c" + std::to_string(i)).c_str(), "dialog"), nullptr);
        FM_STRING_CONCAT_END
        auto* gauge = Find<Fm3::GuiGauge>("g");
        ASSERT_NE(gauge, nullptr);
        // An empty list leaves the value from the XML in place; {0, 5} first hides the gauge and
        // then has to bring it back.
        for (float v : c.set)
            gauge->SetValue(v);
        EXPECT_FLOAT_EQ(gauge->GetValue(), c.value);
        EXPECT_EQ(gauge->IsVisible(), c.visible);
        if (c.fraction >= 0.0f)
        {
            EXPECT_NEAR(gauge->GetNode()->local.GetScale().x, c.fraction * 0.5f, 1e-6f);
            // Corner 1 is the upper right one, on the cut edge, and "square" spans u 0..1, so its
            // u is the fraction itself.
            EXPECT_NEAR(Coordinate(gauge->GetWorkingEffect(), 0, 1).x, c.fraction, 1e-6f);
        }
    }
}

TEST_F(GaugeTest, MovingMinOrMaxPastTheValueMovesTheValue)
{
    Start(R"(<dialog id="d"><tr><gauge id="g" src="square" min="0" max="100" value="50"/></tr></dialog>)");
    // The rows run in order on one gauge. The value 50 is pushed down to 40 by the lower max and
    // does not come back when max rises again; a min of 60 then lifts it. A min of 150 drags max
    // along, and a max of 120 drags min, so min stays at or below max.
    struct Case
    {
        const char* title;
        bool setMin; // else SetMax
        float x;
        float min;
        float max;
        float value;
    } cases[] = {
        {"max below the value", false, 40.0f, 0.0f, 40.0f, 40.0f},
        {"max above the value", false, 100.0f, 0.0f, 100.0f, 40.0f},
        {"min above the value", true, 60.0f, 60.0f, 100.0f, 60.0f},
        {"min below the value", true, 10.0f, 10.0f, 100.0f, 60.0f},
        {"min above max", true, 150.0f, 150.0f, 150.0f, 150.0f},
        {"max below min", false, 120.0f, 120.0f, 120.0f, 120.0f},
    };
    ASSERT_NE(Make("d", "dialog"), nullptr);
    auto* gauge = Find<Fm3::GuiGauge>("g");
    ASSERT_NE(gauge, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        if (c.setMin)
            gauge->SetMin(c.x);
        else
            gauge->SetMax(c.x);
        EXPECT_FLOAT_EQ(gauge->GetMin(), c.min);
        EXPECT_FLOAT_EQ(gauge->GetMax(), c.max);
        EXPECT_FLOAT_EQ(gauge->GetValue(), c.value);
    }
    // The bar follows a value moved by the range: min = max shows nothing.
    EXPECT_NEAR(gauge->GetNode()->local.GetScale().x, 0.0f, 1e-6f);
}

TEST_F(GaugeTest, MaxBelowMinIsReportedOnMinAndMakesNoElement)
{
    Start(R"(<gauge id="bad" src="square" min="5" max="1" value="3"/>)"
          R"(<gauge id="even" src="square" min="5" max="5"/>)"
          R"(<dialog id="d"><tr><gauge id="g" src="square" min="2" max="-2"/></tr></dialog>)"
          R"(<guarded id="checked" src="square" min="5" max="1"/>)");
    // Registered before Make so that the tag "guarded" is built by GuardedGauge, whose own
    // expectation fails if an exception gets out.
    gui->RegisterFactory(String("guarded"), &GuardedGauge);
    EXPECT_EQ(Make("bad", "gauge"), nullptr);
    EXPECT_TRUE(Logged("Error: Min > Max \"min\"")) << log.All();
    EXPECT_TRUE(Logged("GuiSystem::Load() createElementFunction has bad attributes!")) << log.All();
    EXPECT_FALSE(Logged("\"value\"")) << "the value is no unknown attribute\n" << log.All();
    EXPECT_EQ(Create("d"), nullptr) << "the dialog cannot be made without its gauge";

    log.lines.clear();
    EXPECT_NE(Make("even", "gauge"), nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.All();

    // The factory itself answers null, as for every element that is not
    // made, to any caller: nothing is thrown past it.
    log.lines.clear();
    EXPECT_EQ(Make("checked", "guarded"), nullptr);
    EXPECT_TRUE(Logged("Error: Min > Max \"min\"")) << log.All();
}

TEST_F(GaugeTest, AnotherPictureIsSetUpToShowTheValue)
{
    Start(R"(<dialog id="d"><tr><gauge id="turn" src="bar" width="0.5" direction="rotate" value="0.25"/></tr>)"
          R"(<tr><gauge id="cut" src="bar" width="0.5" value="0.5"/></tr></dialog>)");
    auto* dialog = static_cast<Fm3::GuiDialog*>(Make("d", "dialog"));
    ASSERT_NE(dialog, nullptr);
    // The pictures change at run time while the values stay 0.25 and 0.5; the gauge itself has to
    // set up the new picture for them.
    dialog->SetElementImage(String("turn"), String("square"));
    dialog->SetElementImage(String("cut"), String("flat"));

    auto* turn = Find<Fm3::GuiGauge>("turn");
    ASSERT_NE(turn, nullptr);
    EXPECT_FLOAT_EQ(turn->GetAspect(), 1.0f) << "the gauge fills its element";
    Fm3::TriMesh* mesh = PictureMesh(*turn);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName().GetText(), "square_mesh");
    ASSERT_EQ(turn->GetClipNode(), turn->GetPicture());
    // With the default range this is half of it, so the picture turns by 180 degrees and the
    // corner (0, 0) lands on (1, 1).
    turn->SetValue(0.5f);
    Fm3::Node* clip = turn->GetClipNode();
    const Vector3f corner = clip->local.ApplyForward(mesh->local.ApplyForward(Vector3f(0.0f, 0.0f, 0.0f)));
    ExpectNear(corner, Vector3f(1.0f, 1.0f, 0.0f));

    auto* cut = Find<Fm3::GuiGauge>("cut");
    ASSERT_NE(cut, nullptr);
    // The mesh belongs to the new picture and has to be fetched again; it must carry the working
    // effect, or later values would not show.
    mesh = PictureMesh(*cut);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetEffectCount(), 1);
    EXPECT_EQ(mesh->GetEffect(0), cut->GetWorkingEffect());
    EXPECT_EQ(cut->GetTextureBounds().size(), 3u);
    // No value was set after the picture changed, so this half cut was made by the change itself.
    ExpectCorners(cut->GetWorkingEffect(), 0, {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}, {0.5f, 1.0f}});
}

TEST_F(GaugeTest, ATextureSetWithEqualCoordinatesKeepsThem)
{
    // "flat": set 0 spans the whole texture, set 1 lies at (0.5, 0.5)
    // everywhere, set 2 has u 0.3 everywhere and v 0..1.
    Start(R"(<dialog id="right"><tr><gauge id="g" src="flat" direction="right" value="0.5"/></tr></dialog>)"
          R"(<dialog id="up"><tr><gauge id="g" src="flat" direction="up" value="0.5"/></tr></dialog>)");
    struct Case
    {
        const char* id;
        // Expected corners of the sets 0 to 2 at the value 0.5. A cut along an axis where a set
        // has no extent leaves it alone: in set 2 "right" keeps u at 0.3, while "up" cuts v to
        // 0.5..1.
        std::vector<Corners> sets;
    } cases[] = {
        {"right",
         {{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}, {0.5f, 1.0f}},
          {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
          {{0.3f, 0.0f}, {0.3f, 0.0f}, {0.3f, 1.0f}, {0.3f, 1.0f}}}},
        {"up",
         {{{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}},
          {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
          {{0.3f, 0.5f}, {0.3f, 0.5f}, {0.3f, 1.0f}, {0.3f, 1.0f}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        ASSERT_NE(Make(c.id, "dialog"), nullptr);
        auto* gauge = Find<Fm3::GuiGauge>("g");
        ASSERT_NE(gauge, nullptr);
        const auto& bounds = gauge->GetTextureBounds();
        ASSERT_EQ(bounds.size(), 3u);
        // Equal bounds mark a set without extent in u; scaling by that extent would divide zero by
        // zero.
        EXPECT_FLOAT_EQ(bounds[1].uMin, 0.5f);
        EXPECT_FLOAT_EQ(bounds[1].uMax, 0.5f);
        EXPECT_FLOAT_EQ(bounds[2].uMin, 0.3f);
        EXPECT_FLOAT_EQ(bounds[2].vMax, 1.0f);
        for (int set = 0; set < 3; ++set)
            ExpectCorners(gauge->GetWorkingEffect(), set, c.sets[static_cast<std::size_t>(set)]);
        // Every value on the way: never a coordinate that is not a number.
        for (float v = 0.0f; v <= 1.0f; v += 0.125f)
        {
            // The step of 0.125 is exact in binary, so the loop reaches both ends, 0 and 1.
            gauge->SetValue(v);
            Fm3::Effect* working = gauge->GetWorkingEffect();
            for (int set = 0; set < working->GetTextureCoordinateCount(); ++set)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const Vector2f uv = Coordinate(working, set, k);
                    EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << "set " << set << " at " << v;
                }
            }
        }
    }
}

TEST_F(GaugeTest, EveryLayoutPassShowsTheValueAgain)
{
    // A bar at 0.5 stretched to its row, which an item makes 0.3 high.
    Start(R"(<dialog id="d"><tr><gauge id="g" src="square" width="0.5" stretch="height" value="0.5"/>)"
          R"(<item height="0.3"/></tr></dialog>)");
    ASSERT_NE(Make("d", "dialog"), nullptr);
    auto* gauge = Find<Fm3::GuiGauge>("g");
    ASSERT_NE(gauge, nullptr);
    EXPECT_FLOAT_EQ(gauge->GetHeight(), 0.3f);
    // Half of the 0.5 width and the whole row height. By its picture alone a gauge 0.5 wide would
    // be 0.5 * 4/3 = 0.667 high.
    ExpectNear(gauge->GetNode()->local.GetScale(), Vector3f(0.25f, 0.3f, 1.0f));

    gauge->StretchHeight(0.4f);
    ExpectNear(gauge->GetNode()->local.GetScale(), Vector3f(0.25f, 0.4f, 1.0f));
    // The pass starts from the full width again; starting from the bar's 0.25 would halve it to
    // 0.125.
    made->UpdateLayout();
    ExpectNear(gauge->GetNode()->local.GetScale(), Vector3f(0.25f, 0.4f, 1.0f));
    // Half the width to lay out in: the element becomes 0.5 * 0.5 = 0.25 wide, of which the value
    // shows half, 0.125. The stretched height stays.
    gauge->Update(0.5f);
    ExpectNear(gauge->GetNode()->local.GetScale(), Vector3f(0.125f, 0.4f, 1.0f));
}

} // namespace ImageTests
