/*
 * Plays a vertex animation by swapping the index array of a mesh, where successive frames index
 * successive copies of the vertices. Setup derives the frames from the mesh's own indices, Play
 * sets the timing, and Update picks a frame and writes the blend factor into a shader constant. A
 * fixture builds mesh, shader and controller together, and the tests watch which array the mesh
 * shows. Other cases cover frame counts and durations that cannot play, extreme times, and frames
 * that come from a stream or a copy instead of Setup.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/scene/animation/VertexAnimationController.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Polypoint.h"
#include "engine/scene/shader/VertexBlendingShader.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

class VertexAnimationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallAnimationFactories();
        VertexAnimationController::InitializeFactory();
        Polypoint::InitializeFactory();
        ShaderEffect::InitializeFactory();
        VertexBlendingShader::InitializeFactory();
        ShaderConstant::InitializeFactory();
    }
};

// Writes frame count and duration without checking them, so that tests can pass zero and negative
// values on to Setup.
class Frames : public VertexAnimationController
{
public:
    Frames(int count, float length)
    {
        frameCount = count;
        duration = length;
    }
};

// A mesh of three vertices stored four times (three frames and the one the
// shader blends towards), with a blending shader whose factor is watched.
struct Fixture
{
    explicit Fixture(int frames = 3, float duration = 3.0f)
    {
        mesh = new Polypoint;
        // The positions are all zero because the tests look at indices and never at vertex values;
        // what matters is the count, 4 x 3 = 12.
        mesh->SetVertices(Vectors({{0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0},
                                   {0, 0, 0}}));
        first = Ints({0, 1, 2});
        // Setup builds the frame names from this one, so it must be set before Setup runs.
        first->SetName("N");
        mesh->SetIndices(first);
        shader = new VertexBlendingShader;
        // BlendFactor reads constant 0, so this has to be the first constant appended.
        shader->AppendConstant(new ShaderConstant(ShaderConstant::UserDefined, -1, 10, 1));
        ShaderEffect* effect = new ShaderEffect;
        effect->SetVertexShader(shader);
        mesh->SetActiveEffect(effect);
        controller = new Frames(frames, duration);
        // Attaching does not build the frames; each test calls Setup itself.
        mesh->AttachController(controller);
    }

    // Compares addresses, not contents: a frame counts as shown when the mesh holds that very
    // array. The result is -1 when the mesh shows none of the controller's frames.
    int ShownFrame() const
    {
        for (int i = 0; i < controller->GetFrameCount(); ++i)
        {
            if (mesh->GetIndices() == controller->GetFrame(i))
                return i;
        }
        return -1;
    }
    float BlendFactor() const { return shader->GetConstant(0)->GetRegisterData()[0]; }

    Pointer<Polypoint> mesh;
    Pointer<IntArray> first;
    Pointer<VertexBlendingShader> shader;
    Pointer<Frames> controller;
};

TEST_F(VertexAnimationControllerTest, SetupBuildsNamedFramesIntoTheCopies)
{
    Fixture f;
    f.controller->Setup();
    ASSERT_TRUE(f.controller->HasFrames());
    // A duration of 3 over 3 frames.
    EXPECT_FLOAT_EQ(f.controller->GetFrameDuration(), 1.0f);
    const char* names[] = {"N_0", "N_1", "N_2"};
    for (int i = 0; i < 3; ++i)
    {
        IntArray* frame = f.controller->GetFrame(i);
        ASSERT_TRUE(frame) << i;
        EXPECT_STREQ(frame->GetName().GetText(), names[i]);
        EXPECT_EQ(frame->GetUsage(), 2);
        ASSERT_EQ(frame->GetQuantity(), 3);
        // Frame 2 is {6, 7, 8}. Vertices 9 to 11 belong to no frame and remain as the copy the
        // last frame blends towards.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(frame->GetData()[j], 3 * i + j) << i; // step 12 / 4
    }
    EXPECT_EQ(f.controller->GetFrame(0), f.first.Get()) << "frame 0 is the mesh's own index array";
}

TEST_F(VertexAnimationControllerTest, TimeSelectsTheFrameAndTheBlendWithinIt)
{
    Fixture f;
    f.controller->Setup();
    // The last three arguments are start time, speed and phase. The first makes the animation
    // repeat, which the cases beyond 3 need.
    f.controller->Play(true, 100.0, 1.0f, 0.0f);
    struct Case
    {
        double t;
        int frame;
        float blend;
    } cases[] = {
        {0.0, 0, 0.0f},   //
        {0.5, 0, 0.5f},   //
        {1.5, 1, 0.5f},   //
        {2.0, 2, 1.0f},   // reduced while above one frame: 1, not 0
        {3.0, 2, 1.0f},   // the end of the cycle still shows the last frame
        {4.25, 1, 0.25f}, // beyond it wraps
        {9.5, 0, 0.5f},   //
    };
    for (const Case& c : cases)
    {
        // All cases run on one controller with rising times. For 4.25 one cycle of 3 is taken off,
        // leaving 1.25: frame 1 with blend 0.25. For 9.5 three cycles come off, leaving 0.5.
        ASSERT_TRUE(f.controller->Update(100.0 + c.t)) << c.t;
        EXPECT_EQ(f.ShownFrame(), c.frame) << c.t;
        EXPECT_NEAR(f.BlendFactor(), c.blend, 1e-6f) << c.t;
    }
    EXPECT_TRUE(f.controller->IsPlaying());
}

TEST_F(VertexAnimationControllerTest, StartTimes)
{
    Fixture f;
    f.controller->Setup();
    f.controller->Play(false, 10.0, 2.0f, 0.5f);
    // An update before the start time still succeeds and shows the first frame, but the animation
    // does not count as playing yet.
    ASSERT_TRUE(f.controller->Update(5.0)) << "not yet started";
    EXPECT_FALSE(f.controller->IsPlaying());
    EXPECT_EQ(f.ShownFrame(), 0);
    ASSERT_TRUE(f.controller->Update(10.5)); // 0.5 x 2 + 0.5
    EXPECT_TRUE(f.controller->IsPlaying());
    EXPECT_EQ(f.ShownFrame(), 1);

    Fixture g;
    g.controller->Setup();
    g.controller->Play(true, 0.0, 1.0f, 0.0f); // from the next update
    ASSERT_TRUE(g.controller->Update(50.0));
    EXPECT_EQ(g.ShownFrame(), 0);
    // The update at 50 fixed the start, so 2.5 has passed and frame 2 shows. Counted from 0, 52.5
    // would leave 1.5 after 17 cycles and show frame 1.
    ASSERT_TRUE(g.controller->Update(52.5));
    EXPECT_EQ(g.ShownFrame(), 2);
}

TEST_F(VertexAnimationControllerTest, CyclesWithoutLengthOrFramesDoNothing)
{
    struct Case
    {
        int frames;
        float duration;
    } cases[] = {{3, 0.0f}, {3, -2.0f}, {0, 3.0f}, {-1, 3.0f}};
    for (const Case& c : cases)
    {
        Fixture f(c.frames, c.duration);
        f.controller->Setup();
        EXPECT_FALSE(f.controller->HasFrames()) << c.frames << " " << c.duration;
        // A successful Setup would have renamed the array to N_0, so the old name shows that it
        // stopped before changing the mesh.
        EXPECT_STREQ(f.first->GetName().GetText(), "N");
        f.controller->Play(true, 1.0, 1.0f, 0.0f);
        EXPECT_FALSE(f.controller->Update(5.0));
    }

    // A stream may carry frames with such values: the update refuses at once.
    Fixture f;
    f.controller->Setup();
    std::string bytes = SaveRoots({f.mesh});
    const std::size_t at = FindRecord(bytes, "Fm3.VertexAnimationController");
    ASSERT_NE(at, std::string::npos);
    // frame count, duration, hasFrames, three frame links
    const std::size_t durationAt =
        at + f.controller->GetStreamSize(StreamFormatVersion::Current()) - 3 * 4 - 1 - 4;
    // Confirms that the offset, counted back from the end of the record, really lands on the
    // duration before it is overwritten.
    ASSERT_EQ(SceneTesting::ReadAt<float>(bytes, durationAt), 3.0f);
    SceneTesting::WriteAt<float>(bytes, durationAt, 0.0f);
    auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded =
        static_cast<VertexAnimationController*>(static_cast<Polypoint*>(roots[0].Get())->GetController(0));
    // The loaded controller claims to have frames although its duration is 0, so Update cannot
    // rely on HasFrames alone and has to check the duration too.
    ASSERT_TRUE(loaded->HasFrames());
    loaded->Play(true, 1.0, 1.0f, 0.0f);
    EXPECT_FALSE(loaded->Update(5.0));
}

TEST_F(VertexAnimationControllerTest, HugeTimesWrapAtOnce)
{
    Fixture f(3, 3.0f);
    f.controller->Setup();
    // One unit of time at this speed gives 1e30. Taking off 3 at a time would never end, since
    // 1e30 - 3 rounds back to 1e30.
    f.controller->Play(true, 1.0, 1e30f, 0.0f);
    ASSERT_TRUE(f.controller->Update(2.0));
    // At this size the remainder has no meaningful digits, so any valid frame is accepted.
    EXPECT_GE(f.ShownFrame(), 0);
    f.controller->Play(true, 1.0, -1e30f, 0.0f);
    ASSERT_TRUE(f.controller->Update(3.0));
    EXPECT_EQ(f.ShownFrame(), 0) << "a time before the cycle shows the first frame";
}

TEST_F(VertexAnimationControllerTest, SetupRefusesIndicesBeyondTheLastCopy)
{
    Fixture f;
    f.first->GetData()[2] = 6; // frame 2 would name vertex 6 + 2 x 3 = 12 of 12
    f.controller->Setup();
    EXPECT_FALSE(f.controller->HasFrames());
    // The indices are checked before anything is renamed, so a refused Setup leaves the mesh as it
    // was.
    EXPECT_STREQ(f.first->GetName().GetText(), "N");
}

TEST_F(VertexAnimationControllerTest, LoadedFramesPlayWithoutSetup)
{
    Fixture f;
    f.mesh->SetName("flag");
    // Index arrays of usage 2 are registered under the name of their owner when streamed, so both
    // the mesh and the controller carry one.
    f.controller->SetName("flag animation");
    f.controller->Setup();
    // Static index arrays live in the stream of their owner: copy through a group.
    Pointer<Object> copy = f.mesh->Copy();
    ASSERT_TRUE(copy && copy->IsKindOf(Polypoint::ClassType()));
    auto* mesh = static_cast<Polypoint*>(copy.Get());
    auto* loaded = static_cast<VertexAnimationController*>(mesh->GetController(0));
    ASSERT_TRUE(loaded->IsKindOf(VertexAnimationController::ClassType()));
    ASSERT_TRUE(loaded->HasFrames());
    EXPECT_EQ(loaded->GetFrameCount(), 3);
    EXPECT_FLOAT_EQ(loaded->GetFrameDuration(), 1.0f);
    EXPECT_STREQ(loaded->GetFrame(2)->GetName().GetText(), "N_2");
    // The copy keeps the sharing: the mesh's indices and frame 0 are one object again, not two
    // equal arrays.
    EXPECT_EQ(mesh->GetIndices(), loaded->GetFrame(0));

    loaded->Play(true, 10.0, 1.0f, 0.0f);
    // 1.5 after the start, with no Setup call on the copy.
    ASSERT_TRUE(loaded->Update(11.5));
    EXPECT_EQ(mesh->GetIndices(), loaded->GetFrame(1));
}

} // namespace
