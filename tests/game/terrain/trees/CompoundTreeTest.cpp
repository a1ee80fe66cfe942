/*
 * Checks trees merged from a trunk, a top and scaled branch models. The first tests drive the
 * generator directly: DrawTree takes random numbers to choose a height and fill a list of
 * branches, and Merge turns both into one mesh. The later ones load an XML group through
 * EcoCompoundsType and inspect the models of the resulting incarnation, including parts that
 * cannot be found and parts without extent. Random sequences start from seed 0, so each run draws
 * the same trees.
 */
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/scene/effect/Effect.h"
#include "game/terrain/eco/EcoCompoundsType.h"
#include "game/terrain/eco/EcoIncarnation.h"
#include "game/terrain/trees/CompoundTreeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Fm3;
using namespace EcoTesting;

namespace
{

class CompoundTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEcoFactories();
        model = MakeEcoModel();
    }

    // The name must belong to a node whose first child is a geometry, as the casts check nothing.
    // The pointer returned is plain and relies on model to keep the part alive.
    Geometry* Part(const char* name)
    {
        return static_cast<Geometry*>(static_cast<Node*>(model->FindChild(name).Get())->GetChild(0).Get());
    }

    // Names count from 1 but the list from 0, so branch model 0 is tree_fir_branch1.
    std::vector<Geometry*> Branches(int count)
    {
        std::vector<Geometry*> out;
        for (int k = 1; k <= count; ++k)
            out.push_back(Part(("tree_fir_branch" + std::to_string(k)).c_str()));
        return out;
    }

    // The XML document lives only during this call, so the type must have taken what it needs when
    // Load returns.
    std::unique_ptr<EcoType> Load(const std::string& group, RandomGenerator& random)
    {
        Xml xml(group);
        auto type = std::make_unique<EcoCompoundsType>();
        type->Load(xml.Root(), model, random);
        return type;
    }

    Pointer<Node> model;
};

TEST_F(CompoundTreeTest, BranchesFollowTheSettings)
{
    struct Case
    {
        const char* name;
        CompoundTreeGenerator::Settings settings;
        int branchModels;
        bool anyBranch;
    };
    CompoundTreeGenerator::Settings base;
    CompoundTreeGenerator::Settings atTop = base;
    atTop.heightVariance = 0.0f;
    // The lowest branch starts at the full height of 10, which leaves no room for one.
    atTop.branchBegin = 10.0f;
    CompoundTreeGenerator::Settings below = base;
    below.height = 1.0f;
    below.heightVariance = 5.0f;
    below.branchBegin = -3.0f;
    CompoundTreeGenerator::Settings noDensity = base;
    noDensity.branchDensity = 0.0f;
    const Case cases[] = {
        {"defaults", base, 5, true},
        {"one branch model", base, 1, true},
        {"lowest branch at the top", atTop, 5, false},
        {"density 0", noDensity, 5, false},
    };
    for (const Case& c : cases)
    {
        const CompoundTreeGenerator generator(c.settings, Part("tree_fir_trunk"), Part("tree_fir_top"),
                                              Branches(c.branchModels));
        RandomGenerator random(0);
        std::vector<CompoundTreeGenerator::Branch> branches;
        // DrawTree returns the height and appends the branches; Merge needs both from the same
        // draw.
        const float height = generator.DrawTree(random, branches);
        EXPECT_EQ(!branches.empty(), c.anyBranch) << c.name;
        for (std::size_t j = 0; j < branches.size(); ++j)
        {
            EXPECT_GE(branches[j].model, 0) << c.name;
            EXPECT_LT(branches[j].model, c.branchModels) << c.name;
            EXPECT_LT(branches[j].height, height) << c.name;
            if (j > 0)
            {
                // Strictly rising: branches are drawn from the bottom up and no two share a
                // height.
                EXPECT_GT(branches[j].height, branches[j - 1].height) << c.name;
            }
        }
        // Trunk and top only: 8 + 8 vertices.
        Pointer<TriMesh> tree = generator.Merge("t", height, branches);
        // Each branch model adds 8 vertices to the 16 of trunk and top, so three branches would
        // make 40.
        EXPECT_EQ(tree->GetVertexQuantity(), 16 + 8 * static_cast<int>(branches.size())) << c.name;
    }

    // A height below 0 (variance beyond the height) ends at once without branches.
    const CompoundTreeGenerator negative(below, Part("tree_fir_trunk"), Part("tree_fir_top"), Branches(5));
    RandomGenerator random(0);
    int treesBelowZero = 0;
    for (int m = 0; m < 20; ++m)
    {
        std::vector<CompoundTreeGenerator::Branch> branches;
        // The lowest branch is at -3, so a height of -2 would still lie above it. An empty list
        // therefore shows that a height of 0 or less ends the tree by itself.
        if (negative.DrawTree(random, branches) <= 0.0f)
        {
            ++treesBelowZero;
            EXPECT_TRUE(branches.empty());
        }
    }
    // Makes sure the check inside the loop was reached at least once in the 20 draws.
    EXPECT_GT(treesBelowZero, 0);
}

TEST_F(CompoundTreeTest, HeightAndReachWithoutVariance)
{
    CompoundTreeGenerator::Settings settings;
    settings.heightVariance = 0.0f;
    settings.branchWidthVariance = 0.0f;
    const CompoundTreeGenerator generator(settings, Part("tree_fir_trunk"), Part("tree_fir_top"),
                                          Branches(5));
    RandomGenerator random(0);
    std::vector<CompoundTreeGenerator::Branch> first;
    std::vector<CompoundTreeGenerator::Branch> second;
    EXPECT_EQ(generator.DrawTree(random, first), 10.0f);
    EXPECT_EQ(generator.DrawTree(random, second), 10.0f);
    ASSERT_FALSE(first.empty());
    // Both trees come from one random sequence, so the second continues where the first stopped
    // and gets other angles.
    EXPECT_NE(first[0].angle, second[0].angle) << "the trees still differ";
    // Halfway between the lowest branch at 1 and the height of 10, which is 5.5.
    const float middle = (10.0f + 1.0f) / 2.0f;
    for (const auto& branch : first)
    {
        // Branch model k is k + 1 long, so the scale has to be divided by that length to give the
        // same reach with each model.
        const float length = static_cast<float>(branch.model + 1);
        // The share of the way through the lower or upper half, from 0 to 1. At height 3.25 it is
        // 2.25 / 4.5 = 0.5.
        const float e = branch.height < middle ? (branch.height - 1.0f) / (middle - 1.0f)
                                               : (branch.height - middle) / (10.0f - middle);
        // Reach falls from 3 at the lowest branch to 2 in the middle and 1 at the top. Height 3.25
        // gives 2.5, so model 1, of length 2, is scaled by 1.25.
        const float reach =
            branch.height < middle ? e * 2.0f + (1.0f - e) * 3.0f : e * 1.0f + (1.0f - e) * 2.0f;
        EXPECT_FLOAT_EQ(branch.scale * length, reach);
    }
}

TEST_F(CompoundTreeTest, IncarnationsGrowNamedShadedMeshes)
{
    RandomGenerator random(0);
    auto type = Load(R"(<g><fir name="fir" modelcount="2" heightvariance="0"/></g>)", random);
    ASSERT_EQ(type->GetIncarnationCount(), 1);
    EcoIncarnation* incarnation = type->GetIncarnation(0);
    ASSERT_EQ(incarnation->GetModelCount(), 2);
    for (int m = 0; m < 2; ++m)
    {
        const std::string p = "fir_" + std::to_string(m);
        auto* mesh = static_cast<TriMesh*>(incarnation->GetModel(m));
        EXPECT_EQ(mesh->GetName(), String((p + "_mesh").c_str()));
        EXPECT_EQ(mesh->GetVertices()->GetName(), String((p + "_vertices").c_str()));
        EXPECT_EQ(mesh->GetIndices()->GetName(), String((p + "_indices").c_str()));
        EXPECT_EQ(mesh->GetVertices()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetIndices()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetNormals(), nullptr);
        ASSERT_EQ(mesh->GetEffectCount(), 1);
        Effect* effect = mesh->GetEffect(0);
        EXPECT_EQ(effect->GetName(), String((p + "_textureeffect").c_str()));
        EXPECT_EQ(effect->GetTexture(0)->GetName(), String("bark"));
        EXPECT_EQ(effect->GetTexture(0)->GetApplyMode(), 2);
        EXPECT_EQ(effect->GetTextureCoordinates(0)->GetName(), String((p + "_uvs").c_str()));
        EXPECT_EQ(effect->GetTextureCoordinates(0)->GetUsage(), 2);
        const ColorRGBArray* colors = effect->GetColorRGBs();
        ASSERT_TRUE(colors);
        EXPECT_EQ(colors->GetName(), String((p + "_colors").c_str()));
        EXPECT_EQ(colors->GetUsage(), 2);
        ASSERT_EQ(colors->GetQuantity(), mesh->GetVertexQuantity());
        // Both start at the opposite end of the range, so the first vertex replaces them.
        float darkest = 1.0f;
        float lightest = 0.0f;
        for (int i = 0; i < colors->GetQuantity(); ++i)
        {
            const ColorRGB& c = colors->GetData()[i];
            EXPECT_GE(c.r, 0.0f);
            EXPECT_LE(c.r, 1.0f);
            EXPECT_EQ(c.r, c.g);
            EXPECT_EQ(c.r, c.b);
            darkest = std::min(darkest, c.r);
            lightest = std::max(lightest, c.r);
        }
        // The shades are spread over the full range: the darkest vertex is exactly 0 and the
        // lightest exactly 1.
        EXPECT_EQ(darkest, 0.0f);
        EXPECT_EQ(lightest, 1.0f);
        // Every index lies within the merged vertices; the trunk reaches
        // the tree's height and the top sits on it.
        for (int i = 0; i < mesh->GetIndices()->GetQuantity(); ++i)
            EXPECT_LT(mesh->GetIndices()->GetData()[i], mesh->GetVertexQuantity());
        // The trunk's 8 vertices come first in the merged mesh, so vertex 2 belongs to the trunk
        // and vertex 8 is the first of the top.
        EXPECT_EQ(mesh->GetVertices()->GetData()[2].y, 10.0f);
        EXPECT_EQ(mesh->GetVertices()->GetData()[8].y, 10.0f);
    }
}

TEST_F(CompoundTreeTest, AnUnresolvablePartLeavesNoModels)
{
    const char* groups[] = {
        R"(<g><t modelcount="2" trunk="nowhere"/></g>)",
        R"(<g><t modelcount="2" branchmodels="6"/></g>)",
        R"(<g><t modelcount="2" sickbranch="pPlane1/plane"/></g>)",
        R"(<g><t modelcount="2" top=""/></g>)",
    };
    for (const char* group : groups)
    {
        LogTesting::LogCapture log;
        RandomGenerator random(0);
        auto type = Load(group, random);
        // The incarnation is still created, only without models, so code that uses it must allow
        // for a model count of 0.
        ASSERT_EQ(type->GetIncarnationCount(), 1) << group;
        EXPECT_EQ(type->GetIncarnation(0)->GetModelCount(), 0) << group;
        // Logged once per group although two models were asked for.
        EXPECT_EQ(CountOf(Logged(log), "EcoCompoundsType: not a valid geometric type"), 1) << group;
    }
}

TEST_F(CompoundTreeTest, AFlatPartIsNotDividedByZero)
{
    // A trunk without height and a top without length keep their size.
    Pointer<Texture> bark(new Texture);
    // A separate model is extended with the flat parts and put in place of the fixture's before
    // Load, which resolves part names in the model member.
    Pointer<Node> root = MakeEcoModel();
    Hold(root, "flat_trunk", MakeMesh("flat", {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}}, {0, 1, 2}, bark));
    Hold(root, "flat_top", MakeMesh("flat", {{-1, 0, -1}, {1, 0, -1}, {-1, 1, -2}}, {0, 1, 2}, bark));
    model = root;
    RandomGenerator random(0);
    auto type = Load(R"(<g><t trunk="flat_trunk" top="flat_top" heightvariance="0"/></g>)", random);
    ASSERT_EQ(type->GetIncarnation(0)->GetModelCount(), 1);
    auto* mesh = static_cast<TriMesh*>(type->GetIncarnation(0)->GetModel(0));
    const Vector3f* v = mesh->GetVertices()->GetData();
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[3].x, -1.0f);
    // Trunk vertices are 0 to 2 and the top's 3 to 5. The top's last vertex has y = 1 and is
    // lifted by the height of 10 to 11, while its z of -2 stays unscaled.
    EXPECT_EQ(v[5].y, 11.0f);
    EXPECT_EQ(v[5].z, -2.0f);
}

} // namespace
