/*
 * Checks that skinning gives the same mesh whether it runs on the processor, plain or SSE, or is
 * left to a vertex program that receives the bone matrices as constants. Most cases call Build,
 * move a bone by writing its world transform, then call Update on the controller and read back the
 * arrays of the mesh. The SkinningData object links the parts: the controller and the shader hold
 * the same one, so a moved bone shows up in both. The later tests check the register layout of the
 * shader, the saved size and links of the data, and the refusal of streams with impossible counts.
 * CurrentRendererKind is shared global state, so the fixture sets it before each test and puts it
 * back afterwards.
 */
#include "engine/effects/EffectsTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace
{

using namespace Fm3;
using namespace SceneTesting;
using EffectsTesting::MakeArray;

// Writes just the diagonal, so it relies on the default constructor of Matrix4f leaving the other
// twelve entries zero.
Matrix4f Identity()
{
    Matrix4f m;
    for (int i = 0; i < 4; ++i)
        m(i, i) = 1.0f;
    return m;
}

// The translation goes into the fourth column, which means matrices act on column vectors here.
// The checks on GetBoneMatrix and on the shader registers read it from the same place.
Matrix4f Translation(const Vector3f& t)
{
    Matrix4f m = Identity();
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

// Weights are stored as given, neither checked nor scaled to a sum of 1; the weight 0.5 case
// depends on that. The order of the braces becomes the index within the list.
SkinningInfluenceList Influences(std::initializer_list<SkinningInfluence> influences)
{
    SkinningInfluenceList list(1, 1);
    for (const SkinningInfluence& influence : influences)
        list.Append(influence);
    return list;
}

// Uses EXPECT rather than ASSERT, so one bad component does not hide the others or the remaining
// cases. The label names the table row that failed.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& label)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << label;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << label;
}

// A two-vertex mesh skinned by one bone (and a second, unmoved one); vertex
// 1 has no influences unless a case gives it some.
class SkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EffectsTesting::InstallEffectsFactories();
        kindBefore = CurrentRendererKind;
        CurrentRendererKind = 2;
    }
    void TearDown() override { CurrentRendererKind = kindBefore; }

    // Makes a new mesh, bone, data and controller on every call, so a table loop starts from an
    // unskinned mesh with no update behind it. Vertex 0 follows bone 0 with the given weight, and
    // vertex 1 gets an empty list. The emptyNormals flag counts only when withNormals is false;
    // with both false the mesh is given no normal array.
    void Build(double weight, bool withNormals, bool emptyNormals)
    {
        mesh = new TriMesh(MakeArray<Vector3fArray>({bindA, bindB}), MakeArray<IntArray>({0, 1, 1}), false,
                           false);
        if (withNormals)
            mesh->SetNormals(MakeArray<Vector3fArray>({normalA, normalB}));
        else if (emptyNormals)
            mesh->SetNormals(new Vector3fArray(0, nullptr, 0));
        // The bone stays reachable as a member because the tests move it after the data has
        // already been linked to it.
        bone = new Node;
        data = new SkinningData;
        data->AppendBone(bone, Identity());
        data->AppendBone(new Node, Identity());
        data->AppendInfluences(Influences({{0, weight}}));
        data->AppendInfluences(SkinningInfluenceList(1, 1));
        controller = new SkinningController;
        controller->SetData(data);
        mesh->AttachController(controller);
    }

    Vector3f Position(int i) const { return mesh->GetVertices()->GetData()[i]; }
    // Needs a mesh that has normals with an entry i, so callers must skip it for the cases built
    // without them.
    Vector3f Normal(int i) const { return mesh->GetNormals()->GetData()[i]; }

    const Vector3f bindA{1.0f, 2.0f, 3.0f};
    const Vector3f bindB{4.0f, 5.0f, 6.0f};
    const Vector3f normalA{0.0f, 1.0f, 0.0f};
    const Vector3f normalB{1.0f, 0.0f, 0.0f};
    Pointer<TriMesh> mesh;
    Pointer<Node> bone;
    Pointer<SkinningData> data;
    Pointer<SkinningController> controller;
    std::int32_t kindBefore = 3;
};

// Runs the same table through the plain and the SSE path, so both must give the same answers,
// including for missing or empty normals and for an active vertex program.
TEST_F(SkinningTest, ProcessorSkinningOnBothPaths)
{
    const Vector3f t(0.5f, -2.0f, 7.0f);
    enum class Active
    {
        None,
        Skinning,
        OtherProgram
    };
    struct Case
    {
        const char* what;
        double weight;
        bool moveBone;
        bool withNormals;
        bool emptyNormals;
        Active active;
        Vector3f positionA;
        Vector3f normalA;
    };
    // A single weight below 1 shrinks the result, since nothing rescales it: 0.5 turns (1, 2, 3)
    // into (0.5, 1, 1.5) and the normal (0, 1, 0) into (0, 0.5, 0). With weight 1 and the bone
    // moved by (0.5, -2, 7), vertex 0 lands on (1.5, 0, 10), while the normal ignores the
    // translation. Rows without normals leave the last field empty, and it is not read.
    const Case cases[] = {
        {"weight 1 on identity keeps the bind position", 1.0, false, true, false, Active::None, bindA,
         normalA},
        {"weight 0.5 goes halfway to the origin", 0.5, false, true, false, Active::None, 0.5f * bindA,
         0.5f * normalA},
        {"a moved bone moves its vertex, not its normal", 1.0, true, true, false, Active::None, bindA + t,
         normalA},
        {"an empty normal array gives positions only", 1.0, true, false, true, Active::None, bindA + t, {}},
        {"no normals at all", 1.0, true, false, false, Active::None, bindA + t, {}},
        {"a skinning program leaves the arrays alone", 1.0, true, true, false, Active::Skinning, bindA,
         normalA},
        {"another program leaves them alone too", 1.0, true, true, false, Active::OtherProgram, bindA,
         normalA},
    };
    for (const bool sse : {false, true})
    {
        for (const Case& c : cases)
        {
            const std::string label = std::string(c.what) + (sse ? " (SSE)" : " (plain)");
            // Rebuilding is needed for each row: Update refuses a repeated time and works from a
            // captured bind pose, so a reused controller would fail at time 1.0 or start from old
            // data.
            Build(c.weight, c.withNormals, c.emptyNormals);
            controller->SetUseSse(sse);
            if (c.moveBone)
                bone->world.SetTranslate(t);
            if (c.active != Active::None)
            {
                // The effect has to be active before Update, because that is when the controller
                // decides whether to touch the arrays.
                Pointer<ShaderEffect> effect(new SkinningEffect);
                if (c.active == Active::Skinning)
                {
                    auto* shader = new SkinningShader;
                    shader->SetSkinningData(data);
                    effect->SetVertexShader(shader);
                }
                else
                {
                    // The effect class stays the same and just the vertex program differs, so this
                    // row covers a program that does not do this kind of skinning.
                    effect->SetVertexShader(new VertexBlendingShader);
                }
                mesh->SetActiveEffect(effect);
            }
            // Update returns true in the program rows too, so true does not mean that the arrays
            // were rewritten.
            ASSERT_TRUE(controller->Update(1.0)) << label;
            ExpectNear(Position(0), c.positionA, label);
            // Vertex 1 has no influences and keeps its position.
            ExpectNear(Position(1), bindB, label);
            if (c.withNormals)
            {
                ExpectNear(Normal(0), c.normalA, label);
                ExpectNear(Normal(1), normalB, label);
            }
            else if (c.emptyNormals)
            {
                // The empty array must stay empty; the skinning loop may not take the vertex count
                // as the normal count.
                EXPECT_EQ(mesh->GetNormals()->GetQuantity(), 0) << label;
            }
        }
    }
}

// Guards against skinning the already skinned mesh, which would make the vertices drift further
// with every frame.
TEST_F(SkinningTest, TheBindPoseIsTakenAtTheFirstUpdate)
{
    Build(1.0, true, false);
    const Vector3f t(1.0f, 0.0f, 0.0f);
    bone->world.SetTranslate(t);
    ASSERT_TRUE(controller->Update(1.0));
    ExpectNear(Position(0), bindA + t, "first update");
    // The capture holds the whole mesh, including vertex 1, which has no influences.
    ASSERT_EQ(controller->GetBindPositions().GetQuantity(), 2);
    ExpectNear(controller->GetBindPositions()[0], bindA, "bind pose");
    // The second update starts from the bind pose, not from the moved mesh.
    ASSERT_TRUE(controller->Update(2.0));
    // Still (2, 2, 3). Starting from the moved mesh would have added the translation again and
    // given (3, 2, 3).
    ExpectNear(Position(0), bindA + t, "second update");
    // The same time goes nowhere.
    bone->world.SetTranslate(2.0f * t);
    // The bone now stands at x = 2, so a real update would move vertex 0 to x = 3. Staying at x =
    // 2 shows that the call returned before any skinning.
    EXPECT_FALSE(controller->Update(2.0));
    ExpectNear(Position(0), bindA + t, "repeated time");
}

// The order of the product matters: the offset is applied first and the world transform second.
// The quarter turn carries the offset (1, 0, 0) to (0, 1, 0), and the world translation then lifts
// it to (0, 1, 5). The opposite order would give (1, 0, 5).
TEST_F(SkinningTest, BoneMatrixIsWorldTimesOffsetAndMovesTheModelBound)
{
    Build(1.0, true, false);
    // Offset: one step along x; world: a quarter turn about z, then up by 5.
    data = new SkinningData;
    // This data replaces the one from Build in the fixture, but the controller goes on using the
    // old one until SetData is called further down.
    data->AppendBone(bone, Translation(Vector3f(1.0f, 0.0f, 0.0f)));
    bone->world.SetRotate(Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), static_cast<float>(M_PI / 2)));
    bone->world.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    const Matrix4f m = data->GetBoneMatrix(0);
    EXPECT_NEAR(m(0, 3), 0.0f, 1e-6f);
    EXPECT_NEAR(m(1, 3), 1.0f, 1e-6f);
    EXPECT_NEAR(m(2, 3), 5.0f, 1e-6f);
    EXPECT_EQ(m(3, 3), 1.0f);
    // Indices are clamped.
    const Matrix4f beyond = data->GetBoneMatrix(7);
    // With one bone, index 7 falls back to index 0. The same computation runs twice, so the
    // entries can be compared bit for bit.
    EXPECT_EQ(std::memcmp(beyond.entry, m.entry, sizeof m.entry), 0);

    Pointer<SphereBV> bindBound(new SphereBV);
    bindBound->SetRadius(2.0f);
    // The bind bound is carried along by the root bone, so both must be set for the model bound to
    // follow. The bone has no scale, so the radius stays 2 while the centre rises to z = 5.
    data->SetBindBound(bindBound);
    data->SetRootBone(0);
    data->AppendInfluences(Influences({{0, 1.0}}));
    controller->SetData(data);
    // The mesh gets a bound object of its own, separate from the bind bound, for Update to fill
    // in.
    mesh->SetModelBound(new SphereBV);
    ASSERT_TRUE(controller->Update(1.0));
    EXPECT_NEAR(mesh->GetModelBound()->GetCenter().z, 5.0f, 1e-6f);
    EXPECT_NEAR(mesh->GetModelBound()->GetRadius(), 2.0f, 1e-6f);
}

// Many bones, four influences per vertex: the SSE path agrees with the plain
// one up to rounding; data beyond the SSE buffer's 256 bones take the plain
// path.
TEST_F(SkinningTest, SsePathAgreesWithThePlainOne)
{
    for (const int boneCount : {12, 300})
    {
        // Fixed seeds make a failure repeatable from run to run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<int> pick(0, boneCount - 1);
        const int vertexCount = 300;
        Pointer<SkinningData> shared(new SkinningData);
        std::vector<Pointer<Node>> bones;
        for (int j = 0; j < boneCount; ++j)
        {
            Pointer<Node> node(new Node);
            // With z fixed at 1 the axis is at least one unit long, so Normalize has no zero
            // length to deal with.
            Vector3f axis(unit(random), unit(random), 1.0f);
            axis.Normalize();
            node->world.SetRotate(Matrix3f(axis, unit(random)));
            node->world.SetTranslate(
                Vector3f(10.0f * unit(random), 10.0f * unit(random), 10.0f * unit(random)));
            // The scale lies between 0.5 and 1.5, so a bone neither collapses nor mirrors its
            // vertices.
            node->world.SetUniformScale(1.0f + 0.5f * unit(random));
            shared->AppendBone(node, Translation(Vector3f(unit(random), unit(random), unit(random))));
            bones.push_back(node);
        }
        for (int i = 0; i < vertexCount; ++i)
        {
            // The four weights add up to 1. The same bone may be drawn more than once for a
            // vertex, and its weights then simply add up on both paths.
            shared->AppendInfluences(Influences(
                {{pick(random), 0.4}, {pick(random), 0.3}, {pick(random), 0.2}, {pick(random), 0.1}}));
        }
        Pointer<TriMesh> meshes[2];
        for (int path = 0; path < 2; ++path)
        {
            // Restarting the generator for each path gives both meshes the same vertices and
            // normals. Two meshes are needed because Update overwrites the arrays it skins, while
            // the bones and influences can be shared.
            std::mt19937 shape(11);
            // Allocate hands out raw memory, so the loop below must fill all the entries before
            // the mesh is built on them.
            auto* vertices = new Vector3fArray(
                vertexCount, static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * vertexCount)),
                0);
            auto* normals = new Vector3fArray(
                vertexCount, static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * vertexCount)),
                0);
            for (int i = 0; i < vertexCount; ++i)
            {
                vertices->GetData()[i] = Vector3f(5.0f * unit(shape), 5.0f * unit(shape), 5.0f * unit(shape));
                normals->GetData()[i] = Vector3f(unit(shape), unit(shape), unit(shape));
            }
            meshes[path] = new TriMesh(vertices, MakeArray<IntArray>({0, 1, 2}), false, false);
            meshes[path]->SetNormals(normals);
            Pointer<SkinningController> skinning(new SkinningController);
            skinning->SetData(shared);
            skinning->SetUseSse(path == 1);
            meshes[path]->AttachController(skinning);
            ASSERT_TRUE(skinning->Update(1.0));
        }
        // The largest plain coordinate has two uses. It scales the tolerance, since float rounding
        // grows with the size of the values: coordinates up to 20 allow a difference of 0.0002. It
        // also shows that the bones had an effect, because the input coordinates stay within 5.
        float largest = 0.0f;
        for (int i = 0; i < vertexCount; ++i)
        {
            const Vector3f& p = meshes[0]->GetVertices()->GetData()[i];
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        const float tolerance = 1e-5f * largest;
        for (int i = 0; i < vertexCount; ++i)
        {
            const Vector3f& plain = meshes[0]->GetVertices()->GetData()[i];
            const Vector3f& sse = meshes[1]->GetVertices()->GetData()[i];
            ASSERT_NEAR(plain.x, sse.x, tolerance) << boneCount << " bones, vertex " << i;
            ASSERT_NEAR(plain.y, sse.y, tolerance);
            ASSERT_NEAR(plain.z, sse.z, tolerance);
            const Vector3f& plainNormal = meshes[0]->GetNormals()->GetData()[i];
            const Vector3f& sseNormal = meshes[1]->GetNormals()->GetData()[i];
            ASSERT_NEAR(plainNormal.x, sseNormal.x, tolerance);
            ASSERT_NEAR(plainNormal.y, sseNormal.y, tolerance);
            ASSERT_NEAR(plainNormal.z, sseNormal.z, tolerance);
        }
        // The mesh moved at all.
        EXPECT_GT(largest, 5.0f);
    }
}

// Pins both the order of the constants and their registers, since the vertex program finds its
// inputs by register number alone.
TEST_F(SkinningTest, SkinningShaderBuildsItsTenConstantsOnce)
{
    struct Expected
    {
        int type, option, first, count;
    };
    using C = ShaderConstant;
    // Fields are type, option, first register and register count. The two matrices take 0 to 7,
    // the bones 8 to 217, and the single registers 220 to 226, so no two constants overlap.
    const Expected order[] = {
        {C::UserDefined, -1, 8, 210},       {C::ModelViewProjectionMatrix, 0, 0, 4},
        {C::ModelMatrix, 0, 4, 4},          {C::LightDirection, 0, 220, 1},
        {C::LightDiffuse, 0, 222, 1},       {C::LightSpecular, 0, 226, 1},
        {C::MaterialDiffuse, -1, 221, 1},   {C::MaterialSpecular, -1, 225, 1},
        {C::MaterialShininess, -1, 224, 1}, {C::CameraDirection, 2, 223, 1},
    };
    // More bones than fit: 210 registers at three rows a bone hold 70 bones, so bones 70 to 79 are
    // left out. Bone b is moved to x = b, which makes each one recognisable in the register data.
    Pointer<SkinningData> many(new SkinningData);
    for (int b = 0; b < 80; ++b)
    {
        Pointer<Node> node(new Node);
        node->world.SetTranslate(Vector3f(static_cast<float>(b), 0.0f, 0.0f));
        many->AppendBone(node, Identity());
    }
    Pointer<SkinningShader> shader(new SkinningShader);
    shader->UpdateConstants(); // no data: nothing built
    EXPECT_FALSE(shader->AreConstantsBuilt());
    EXPECT_EQ(shader->GetConstantCount(), 0);

    shader->SetSkinningData(many);
    shader->UpdateConstants();
    ASSERT_TRUE(shader->AreConstantsBuilt());
    ASSERT_EQ(shader->GetConstantCount(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const ShaderConstant* constant = shader->GetConstant(i);
        EXPECT_EQ(constant->GetConstantType(), order[i].type) << i;
        EXPECT_EQ(constant->GetOption(), order[i].option) << i;
        EXPECT_EQ(constant->GetFirstRegister(), order[i].first) << i;
        EXPECT_EQ(constant->GetRegisterCount(), order[i].count) << i;
    }
    // Bone b's rows fill registers 8 + 3b to 10 + 3b: its translation is the
    // fourth float of the first row.
    const float* bones = shader->GetConstant(0)->GetRegisterData();
    // A bone takes 12 floats, so the last one that fits, bone 69, starts at float 828. Offsets 0
    // and 10 from there are the first two diagonal entries checked, in rows one and three.
    EXPECT_EQ(bones[3], 0.0f);
    EXPECT_EQ(bones[12 * 69 + 3], 69.0f);
    EXPECT_EQ(bones[12 * 69 + 0], 1.0f);
    EXPECT_EQ(bones[12 * 69 + 8 + 2], 1.0f);

    // Three bones: nine registers. Bones added later find no room.
    Pointer<SkinningData> few(new SkinningData);
    for (int b = 0; b < 3; ++b)
        few->AppendBone(new Node, Translation(Vector3f(0.0f, static_cast<float>(b + 1), 0.0f)));
    Pointer<SkinningShader> small(new SkinningShader);
    small->SetSkinningData(few);
    small->UpdateConstants();
    ASSERT_EQ(small->GetConstant(0)->GetRegisterCount(), 9);
    // Float 31 is bone 2, second row, fourth column: its y translation, which the loop set to 2 +
    // 1 = 3.
    EXPECT_EQ(small->GetConstant(0)->GetRegisterData()[12 * 2 + 7], 3.0f);
    for (int b = 0; b < 5; ++b)
        few->AppendBone(new Node, Identity());
    // Eight bones would need 24 registers. The constant built for three is kept, the very same
    // object, so a shader has to be given its bones before its first update with data.
    const ShaderConstant* kept = small->GetConstant(0);
    small->UpdateConstants();
    EXPECT_EQ(small->GetConstant(0), kept);
    EXPECT_EQ(small->GetConstant(0)->GetRegisterCount(), 9);
}

// The test never calls UpdateConstants itself, so the ten constants can come only from the Update
// of the controller. Two bones at three registers each give 6, and float 3 is the x translation of
// bone 0.
TEST_F(SkinningTest, ControllerFeedsTheSkinningProgramOfItsMesh)
{
    Build(1.0, true, false);
    Pointer<SkinningShader> shader(new SkinningShader);
    shader->SetSkinningData(data);
    Pointer<ShaderEffect> effect(new SkinningEffect);
    effect->SetVertexShader(shader);
    mesh->SetActiveEffect(effect);
    bone->world.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(controller->Update(1.0));
    ASSERT_EQ(shader->GetConstantCount(), 10);
    EXPECT_EQ(shader->GetConstant(0)->GetRegisterCount(), 6);
    EXPECT_EQ(shader->GetConstant(0)->GetRegisterData()[3], 3.0f);
    // The arrays are left to the program; nothing is captured either.
    EXPECT_EQ(controller->GetBindPositions().GetQuantity(), 0);
    // The moving arrays are marked changing, the indices static.
    EXPECT_EQ(mesh->GetVertices()->GetUsage(), 0);
    EXPECT_EQ(mesh->GetNormals()->GetUsage(), 0);
    EXPECT_EQ(mesh->GetIndices()->GetUsage(), 1);
}

TEST_F(SkinningTest, StreamsRoundTripWithTheirStatedSizes)
{
    Build(1.0, true, false);
    data->SetName("skin");
    data->SetRootBone(1);
    // A third list, though the mesh has two vertices: GetVertexCount on the data counts lists, not
    // mesh vertices. Together the lists cover one, none and two influences.
    data->AppendInfluences(Influences({{0, 0.25}, {1, 0.75}}));
    Pointer<SphereBV> bindBound(new SphereBV);
    bindBound->SetRadius(3.0f);
    data->SetBindBound(bindBound);
    Pointer<Node> skeleton(new Node(2, 1));
    // Attaching both bones to the skeleton lets the test check that loaded bone links lead to the
    // nodes in the loaded graph and not to copies.
    skeleton->AttachChild(bone);
    skeleton->AttachChild(data->GetBone(1));
    bone->SetName("first");

    // The sum is 200 bytes: two counts of 4, two bones of 68 (a 4-byte link and sixteen floats),
    // three lists with a 4-byte count and 12 bytes per influence, and 4 each for the root bone and
    // bind bound links. The base class size is subtracted so that just the own part is tested.
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // Two bones, three lists of 1, 0 and 2 influences.
    EXPECT_EQ(data->GetStreamSize(version) - data->SceneObject::GetStreamSize(version),
              8 + 68 * 2 + (4 + 12) + 4 + (4 + 24) + 8);
    EXPECT_EQ(controller->GetStreamSize(version) - controller->Controller::GetStreamSize(version), 4);

    const std::string bytes = SaveRoots({skeleton, mesh});
    ASSERT_FALSE(bytes.empty());
    // The raw pointers taken below stay valid only while this list keeps the loaded objects alive.
    const auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 2u);
    auto* loadedMesh = static_cast<TriMesh*>(roots[1].Get());
    auto* loadedController = static_cast<SkinningController*>(loadedMesh->GetController(0));
    ASSERT_NE(loadedController, nullptr);
    ASSERT_TRUE(loadedController->IsKindOf(SkinningController::ClassType()));
    SkinningData* loaded = loadedController->GetData();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), String("skin"));
    ASSERT_EQ(loaded->GetBoneCount(), 2);
    EXPECT_EQ(loaded->GetBone(0)->GetName(), String("first"));
    EXPECT_EQ(loaded->GetBone(0).Get(), static_cast<Node*>(roots[0].Get())->GetChild(0));
    EXPECT_EQ(loaded->GetRootBone().Get(), static_cast<Node*>(roots[0].Get())->GetChild(1));
    ASSERT_EQ(loaded->GetVertexCount(), 3);
    EXPECT_EQ(loaded->GetInfluences(1).GetQuantity(), 0);
    ASSERT_EQ(loaded->GetInfluences(2).GetQuantity(), 2);
    EXPECT_EQ(loaded->GetInfluences(2)[1].bone, 1);
    EXPECT_EQ(loaded->GetInfluences(2)[1].weight, 0.75);
    EXPECT_EQ(loaded->GetInfluences(9)[0].bone, 0); // clamped to the last list
    ASSERT_NE(loaded->GetBindBound(), nullptr);
    EXPECT_EQ(loaded->GetBindBound()->GetRadius(), 3.0f);

    // A skinning shader saves its data link and drops built constants.
    Pointer<SkinningShader> shader(new SkinningShader);
    shader->SetSkinningData(data);
    // The constants are built before saving on purpose; otherwise finding none after the load
    // would prove nothing.
    shader->UpdateConstants();
    const auto shaderRoots = LoadRoots(SaveRoots({skeleton, shader}));
    ASSERT_EQ(shaderRoots.size(), 2u);
    auto* loadedShader = static_cast<SkinningShader*>(shaderRoots[1].Get());
    EXPECT_FALSE(loadedShader->AreConstantsBuilt());
    ASSERT_NE(loadedShader->GetSkinningData(), nullptr);
    EXPECT_EQ(loadedShader->GetSkinningData()->GetBoneCount(), 2);
    EXPECT_EQ(loadedShader->FindObjectNamed("skin"), loadedShader->GetSkinningData());
}

// Counts the bytes cannot hold fail the load before anything is allocated.
TEST_F(SkinningTest, ImpossibleCountsFailTheLoad)
{
    Build(1.0, false, false);
    Pointer<SkinningData> lonely(new SkinningData);
    lonely->AppendInfluences(Influences({{0, 1.0}}));
    // There are no bones here, so -1 leaves the root bone unset.
    lonely->SetRootBone(-1);
    const std::string bytes = SaveRoots({lonely});
    const std::string record = RecordOf(lonely);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // Own part: bone count 0, list count 1, {k = 1, influence}, root, bound.
    const std::size_t boneCountAt = at + record.size() - (4 + 4 + 4 + 12 + 8);
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, boneCountAt), 0);
    const std::size_t listCountAt = boneCountAt + 4;
    const std::size_t influenceCountAt = listCountAt + 4;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, listCountAt), 1);
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, influenceCountAt), 1);
    // The untouched bytes must load, so that a failure below can be put down to the patched count.
    EXPECT_FALSE(LoadRoots(bytes).empty());
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    };
    // The large values are valid positive integers that the short stream cannot back: 1 << 24
    // bones of 68 bytes would need over a billion bytes. The negative ones would slip past a check
    // that looks only for counts that are too big.
    const Case cases[] = {
        {"bone count", boneCountAt, 1 << 24},
        {"negative bone count", boneCountAt, -1},
        {"list count", listCountAt, 0x7fffffff},
        {"influence count", influenceCountAt, 1 << 25},
        {"negative influence count", influenceCountAt, -2},
    };
    for (const Case& c : cases)
    {
        // Each row patches its own copy, so exactly one count is wrong at a time.
        std::string broken = bytes;
        WriteAt<std::int32_t>(broken, c.offset, c.value);
        EXPECT_TRUE(LoadRoots(broken).empty()) << c.what;
    }
}

} // namespace
