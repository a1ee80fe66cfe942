/*
 * Checks how eco types read their variants from XML, and how those variants choose, copy and place
 * models. The fixture builds the eco model and passes it through an object stream; Load then
 * parses a group text and hands its root, the model and a random generator to the type under test.
 * Where draws matter, a second generator with the same seed replays them, so their number and
 * order are part of what is checked. Other tests pass the number r in directly, to hit the borders
 * between choices.
 */
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/scene/animation/VertexAnimationController.h"
#include "game/terrain/eco/EcoBillboardsType.h"
#include "game/terrain/eco/EcoFanflagsIncarnation.h"
#include "game/terrain/eco/EcoFanflagsType.h"
#include "game/terrain/eco/EcoIncarnation.h"
#include "game/terrain/eco/EcoInstance.h"
#include "game/terrain/eco/EcoSimpleType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace Fm3;
using namespace EcoTesting;

namespace
{

class EcoTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEcoFactories();
        model = Streamed(MakeEcoModel());
        // A fatal failure here makes gtest skip the test body, so the tests may use the model
        // without checking it again.
        ASSERT_TRUE(model);
    }

    // A type of the kind loaded from the group text with a fresh generator.
    template <typename T>
    std::unique_ptr<EcoType> Load(const std::string& group, RandomGenerator& random)
    {
        // The parsed document lives only until Load returns, so the tests can look only at what
        // the type took from it during the call.
        Xml xml(group);
        auto type = std::make_unique<T>();
        type->Load(xml.Root(), model, random);
        return type;
    }

    Pointer<Node> model;
};

TEST_F(EcoTypeTest, ReadsTheGroupAndChoosesIncarnationsByWeight)
{
    RandomGenerator random(0);
    auto empty = Load<EcoBillboardsType>(
        R"(<group likeliness="2.5" infectionrate="0.25" infectionradius="3"/>)", random);
    EXPECT_EQ(empty->GetName(), String("<not set>"));
    EXPECT_EQ(empty->GetLikeliness(), 2.5f);
    EXPECT_EQ(empty->GetInfectionRate(), 0.25f);
    EXPECT_EQ(empty->GetInfectionRadius(), 3.0f);
    EXPECT_EQ(empty->GetIncarnationCount(), 0);
    // With nothing to choose from, the choice is null and not an index into an empty list.
    EXPECT_EQ(empty->ChooseIncarnation(0.5), nullptr);

    auto zero = Load<EcoBillboardsType>(R"(<g name="z"><a name="first"/><b name="second"/></g>)", random);
    ASSERT_EQ(zero->GetIncarnationCount(), 2);
    EXPECT_EQ(zero->ChooseIncarnation(0.7), zero->GetIncarnation(0)) << "all weights 0";

    // Weights 1, 3: the first holds [0, 0.25], the second the rest.
    auto weighted = Load<EcoBillboardsType>(
        R"(<g name="w"><i name="a" likeliness="1"/><whatever name="b" likeliness="3"/></g>)", random);
    ASSERT_EQ(weighted->GetIncarnationCount(), 2);
    EXPECT_EQ(weighted->GetIncarnation(1)->GetName(), String("b")) << "any element name counts";
    const struct
    {
        // The border belongs to the lower variant: 1 / (1 + 3) = 0.25 still gives index 0, and
        // 0.2500001 is the first value tried that gives index 1.
        double r;
        int expected;
    } cases[] = {{0.0, 0}, {0.25, 0}, {0.2500001, 1}, {1.0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(weighted->ChooseIncarnation(c.r), weighted->GetIncarnation(c.expected)) << c.r;
    // Billboards keep the model itself; spawned nodes are copies of it.
    EXPECT_EQ(weighted->GetIncarnation(0)->GetModelCount(), 1);
    // Neither element names a model, yet the variant holds the mesh that MakeEcoModel puts under
    // "pPlane1".
    EXPECT_EQ(weighted->GetIncarnation(0)->GetModel(0)->GetName(), String("plane"));
}

TEST_F(EcoTypeTest, SimpleCopiesDrawTheirScaleOnlyWhenItVaries)
{
    struct Case
    {
        const char* group;
        // How many numbers loading must take from the generator: one per copy when the scale
        // limits differ, none when they are equal or there are no copies.
        int draws;
        int models;
    };
    const Case cases[] = {
        {R"(<g><i model="pPlane1" modelcount="3" scale_min="2" scale_max="2"/></g>)", 0, 3},
        {R"(<g><i model="pPlane1" modelcount="3" scale_min="1" scale_max="2"/></g>)", 3, 3},
        {R"(<g><i model="pPlane1" modelcount="0" scale_min="1" scale_max="2"/></g>)", 0, 0},
    };
    for (const Case& c : cases)
    {
        RandomGenerator random(0);
        auto type = Load<EcoSimpleType>(c.group, random);
        // Both generators start from seed 0. After the reference has skipped the expected draws,
        // the next number of the two agrees only if loading took just as many; one draw more or
        // less would shift the sequence.
        RandomGenerator reference(0);
        for (int i = 0; i < c.draws; ++i)
            reference.NextUnit();
        EXPECT_EQ(random.NextUInt32(), reference.NextUInt32()) << c.group;
        ASSERT_EQ(type->GetIncarnationCount(), 1) << c.group;
        EXPECT_EQ(type->GetIncarnation(0)->GetModelCount(), c.models) << c.group;
    }

    // The scale of each copy follows the draws in order.
    RandomGenerator random(0);
    auto type = Load<EcoSimpleType>(
        R"(<g><i model="pPlane1" modelcount="2" scale_min="1" scale_max="3"/></g>)", random);
    RandomGenerator reference(0);
    for (int i = 0; i < 2; ++i)
    {
        // The scale is min + (max - min) * draw, here 1 + 2 * draw, so a draw of 0.5 gives 2. The
        // comparison is exact, so the same float arithmetic has to be used on both sides.
        const float s = 1.0f + 2.0f * static_cast<float>(reference.NextUnit());
        EXPECT_EQ(type->GetIncarnation(0)->GetModel(i)->local.GetScale().x, s) << i;
    }
}

TEST_F(EcoTypeTest, SimpleBillboardsWrapEachCopy)
{
    // The offset goes on the holder node, not on the mesh below it, and has to be set before Load,
    // which makes the copies.
    model->FindChild("pPlane1")->local.SetTranslate(Vector3f(0.0f, 7.0f, 0.0f));
    RandomGenerator random(0);
    auto type = Load<EcoSimpleType>(R"(<g><i model="pPlane1" modelcount="2" billboard="1"/></g>)", random);
    EcoIncarnation* incarnation = type->GetIncarnation(0);
    ASSERT_EQ(incarnation->GetModelCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // The billboard takes over the name and the translation of the holder "pPlane1"; the mesh
        // "plane" hangs below it as its first child.
        Spatial* board = incarnation->GetModel(i);
        ASSERT_TRUE(board->IsKindOf(BillboardNode::ClassType()));
        EXPECT_EQ(board->GetName(), String("pPlane1"));
        EXPECT_EQ(board->local.GetTranslate().y, 7.0f);
        Pointer<Spatial> copy = static_cast<BillboardNode*>(board)->GetChild(0);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetName(), String("plane"));
    }
}

TEST_F(EcoTypeTest, UnresolvedModelsLeaveTheIncarnationEmpty)
{
    // Three ways to end without a model: a name that is not there, a path that goes on to the mesh
    // itself instead of stopping at its holder, and an empty path. The variant is still counted,
    // but with 0 models.
    const char* groups[] = {
        R"(<g><i model="nowhere"/></g>)",
        R"(<g><i model="pPlane1/plane"/></g>)",
        R"(<g><i model=""/></g>)",
    };
    for (const char* group : groups)
    {
        RandomGenerator random(0);
        auto type = Load<EcoSimpleType>(group, random);
        ASSERT_EQ(type->GetIncarnationCount(), 1) << group;
        EXPECT_EQ(type->GetIncarnation(0)->GetModelCount(), 0) << group;
    }
    // A path with repeated separators and a quoted part still resolves.
    Pointer<Node> outer(new Node);
    // The name itself contains the separator, so the path below has to quote it: the parts are
    // then "a/b" and "inner", and not "a", "b" and "inner".
    outer->SetName("a/b");
    Hold(outer, "inner",
         model->FindChild("pPlane1").Get()
             ? static_cast<Node*>(model->FindChild("pPlane1").Get())->GetChild(0).Get()
             : nullptr);
    model->AttachChild(outer);
    RandomGenerator random(0);
    auto type = Load<EcoBillboardsType>(R"(<g><i model="//&quot;a/b&quot;//inner"/></g>)", random);
    EXPECT_EQ(type->GetIncarnation(0)->GetModelCount(), 1);
}

TEST_F(EcoTypeTest, SpawningPlacesACopyAndComplainsWhenItCannot)
{
    // The capture has to exist before the first Spawn, because the counts below cover the messages
    // of the whole test.
    LogTesting::LogCapture log;
    RandomGenerator random(0);
    auto type = Load<EcoSimpleType>(
        R"(<g infectionrate="0.5"><i model="pPlane1" modelcount="3" scale_min="1" scale_max="2" likeliness="1"/><e model="pPlane1" modelcount="0" likeliness="1"/></g>)",
        random);
    // The first variant has three models of differing scale, the second has none. With equal
    // weights, r = 0 selects the first and r = 1 the second.
    EcoIncarnation* three = type->GetIncarnation(0);

    EcoInstance empty;
    EXPECT_FALSE(empty.Spawn(0.5));
    empty.SetType(type.get(), 1.0);
    ASSERT_EQ(empty.GetIncarnation(), type->GetIncarnation(1)) << "r = 1 takes the last incarnation";
    EXPECT_FALSE(empty.Spawn(0.5));
    // An instance without a type and one whose variant has no models are refused with the same
    // message, so the two calls add up to 2.
    EXPECT_EQ(CountOf(Logged(log), "EcoInstance::Spawn: EcoType has 0 incarnations"), 2);

    EcoInstance instance;
    instance.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    instance.SetType(type.get(), 0.0);
    ASSERT_EQ(instance.GetIncarnation(), three);
    // For three models r = 1 would scale to index 3, one past the end, so it must be held to index
    // 2. The scale tells which model was copied.
    Pointer<Spatial> last = instance.Spawn(1.0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->local.GetScale().x, three->GetModel(2)->local.GetScale().x)
        << "r = 1 takes the last model";
    EXPECT_NE(last.Get(), three->GetModel(2));
    EXPECT_EQ(last->local.GetTranslate().z, 3.0f);
    EXPECT_EQ(CountOf(Logged(log), "EcoInstance::Spawn: should be called only once"), 0);
    // A second Spawn is only complained about, not refused: it returns a new node, and GetNode now
    // gives that one instead of the first.
    Pointer<Spatial> first = instance.Spawn(0.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(instance.GetNode(), first.Get());
    EXPECT_EQ(first->local.GetScale().x, three->GetModel(0)->local.GetScale().x);
    EXPECT_EQ(CountOf(Logged(log), "EcoInstance::Spawn: should be called only once"), 1);
}

TEST_F(EcoTypeTest, InfectionUsesOneDrawForTheTestAndTheIncarnation)
{
    RandomGenerator random(0);
    // Rate 0.5; incarnation weights 1 and 1: every infection lands in the first half.
    auto strong = Load<EcoBillboardsType>(
        R"(<g infectionrate="0.5"><a likeliness="1"/><b likeliness="1"/></g>)", random);
    auto weak = Load<EcoBillboardsType>(R"(<g><a likeliness="1"/></g>)", random);
    struct Case
    {
        double r;
        bool infected;
        // Index of the variant the neighbour ends up with; -1 marks the rows without infection,
        // where it is not read.
        int incarnation;
    };
    // The rate is an open limit: 0.49 < 0.5 infects, 0.5 does not. The same 0.49 then chooses the
    // variant, and as the first of two equal weights reaches up to 0.5, the second is not reached
    // at this rate.
    const Case cases[] = {{0.0, true, 0}, {0.49, true, 0}, {0.5, false, -1}, {0.9, false, -1}};
    for (const Case& c : cases)
    {
        EcoInstance source;
        source.SetType(strong.get(), 0.0);
        EcoInstance neighbour;
        neighbour.SetType(weak.get(), 0.0);
        EXPECT_EQ(source.Infect(neighbour, c.r), c.infected) << c.r;
        if (c.infected)
        {
            EXPECT_EQ(neighbour.GetType(), strong.get()) << c.r;
            EXPECT_EQ(neighbour.GetIncarnation(), strong->GetIncarnation(c.incarnation)) << c.r;
        }
        else
        {
            EXPECT_EQ(neighbour.GetType(), weak.get()) << c.r;
        }
    }
}

TEST_F(EcoTypeTest, FanflagsGetTheirOwnPhaseAndHeading)
{
    RandomGenerator random(0);
    auto type = Load<EcoFanflagsType>(
        R"(<g><i model="fanflag" uvset="flagmap" modelcount="2" scale_min="1" scale_max="3" speed_min="2" speed_max="4"/></g>)",
        random);
    auto* incarnation = static_cast<EcoFanflagsIncarnation*>(type->GetIncarnation(0));
    ASSERT_EQ(incarnation->GetModelCount(), 2);
    RandomGenerator reference(0);
    // One draw per copy serves both ranges: the second copy has scale 1 + r1 * 2 and sets the
    // speed 2 + r1 * 2. A separate draw for the speed would break these lines and the replay
    // further down.
    const auto r0 = static_cast<float>(reference.NextUnit());
    const auto r1 = static_cast<float>(reference.NextUnit());
    EXPECT_EQ(incarnation->GetModel(0)->local.GetScale().x, 1.0f + r0 * 2.0f);
    EXPECT_EQ(incarnation->GetModel(1)->local.GetScale().x, 1.0f + r1 * 2.0f);
    EXPECT_EQ(incarnation->GetSpeed(), 2.0f + r1 * 2.0f) << "the speed of the last copy";
    // Only the named coordinate set is kept.
    Effect* effect = incarnation->GetModel(0)->GetEffect(0);
    ASSERT_EQ(effect->GetTextureCoordinateCount(), 1);
    ASSERT_TRUE(effect->GetTextureCoordinates(0));
    EXPECT_EQ(effect->GetTextureCoordinates(0)->GetName(), String("flagmap"));

    Pointer<Spatial> node = incarnation->CreateNode(0);
    ASSERT_TRUE(node);
    // The reference continues after the two draws of loading. The heading comes from the second
    // draw of CreateNode, so the first has to be taken here even though its value is not compared.
    const double phaseDraw = reference.NextUnit();
    const double turnDraw = reference.NextUnit();
    EXPECT_EQ(random.NextUInt32(), reference.NextUInt32()) << "two draws per node";
    auto* animation = static_cast<VertexAnimationController*>(node->GetController(0));
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_TRUE(animation->HasFrames());
    // The heading is a turn about the y axis by draw * 2 pi, so a draw of 0.25 is a quarter turn.
    const Matrix3f turn(Vector3f(0.0f, 1.0f, 0.0f), static_cast<float>(turnDraw * 2.0 * std::numbers::pi));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(node->local.GetRotate().GetEntries()[i], turn.GetEntries()[i]);
    (void)phaseDraw;

    // An unknown coordinate set leaves an empty entry; no model count, no models.
    RandomGenerator other(0);
    auto bare =
        Load<EcoFanflagsType>(R"(<g><i model="fanflag" modelcount="1"/><j model="fanflag"/></g>)", other);
    Effect* bareEffect = bare->GetIncarnation(0)->GetModel(0)->GetEffect(0);
    ASSERT_EQ(bareEffect->GetTextureCoordinateCount(), 1);
    EXPECT_EQ(bareEffect->GetTextureCoordinates(0), nullptr);
    EXPECT_EQ(bare->GetIncarnation(1)->GetModelCount(), 0);
}

// A model count no edition has is refused before a copy is made, naming
// the attribute; the variant then has no models and the load goes on.
TEST_F(EcoTypeTest, ModelCountsBeyondTheLimitAreRefused)
{
    struct Case
    {
        const char* what;
        // The type is a template argument of Load and cannot be stored in a table, so each row
        // wraps its own call in a function.
        std::function<std::unique_ptr<EcoType>(const std::string&, RandomGenerator&)> load;
        const char* model;
    };
    const Case cases[] = {
        {"fan flags", [this](const std::string& g, RandomGenerator& r) { return Load<EcoFanflagsType>(g, r); },
         "fanflag"},
        {"simple", [this](const std::string& g, RandomGenerator& r) { return Load<EcoSimpleType>(g, r); },
         "pPlane1"},
    };
    for (const Case& c : cases)
    {
        // The largest 32-bit integer, a negative count, and both sides of the limit: 257 is
        // refused and 256 still gives 256 models.
        for (const char* count : {"2147483647", "-3", "257", "256"})
        {
            SCOPED_TRACE(std::string(c.what) + " " + count);
            LineCapture log;
            RandomGenerator random(0);
            auto type = c.load(std::string("<g><i name=\"many\" model=\"") + c.model + "\" modelcount=\"" + count +
                                   "\"/></g>",
                               random);
            ASSERT_EQ(type->GetIncarnationCount(), 1);
            const bool allowed = std::string(count) == "256";
            EXPECT_EQ(type->GetIncarnation(0)->GetModelCount(), allowed ? 256 : 0);
            // The message has to appear exactly when the count is refused; it quotes the count as
            // written and the name "many" of the variant.
            EXPECT_EQ(log.Contains(std::string("EcoIncarnation: \"modelcount\" ") + count +
                                   " of 'many' refused: 0 to 256 models"),
                      !allowed);
        }
    }
}

TEST_F(EcoTypeTest, FanflagsWithoutAnimationStandStill)
{
    RandomGenerator random(0);
    auto type = Load<EcoFanflagsType>(
        R"(<g><i model="pPlane1" modelcount="1" scale_min="1" scale_max="1"/></g>)", random);
    ASSERT_EQ(type->GetIncarnation(0)->GetModelCount(), 1);
    // The mesh under "pPlane1" has no controller. CreateNode must cope with that, still return a
    // node, and not add a controller of its own.
    Pointer<Spatial> node = type->GetIncarnation(0)->CreateNode(0);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetControllerCount(), 0);
}

} // namespace
