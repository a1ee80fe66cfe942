/*
 * Plays a vertex animation by swapping index arrays: the geometry holds its poses one after
 * another in a single vertex buffer, and a frame is a copy of the first index array shifted to
 * another pose. Setup builds these arrays from the geometry, or Load and Link bring them from a
 * stream; until hasFrames is set, Update returns false. Play sets the clock, and Update turns the
 * application time into a frame. If the active effect has a vertex blending shader, it also
 * receives the position within that frame as a blend factor.
 */
#include "engine/scene/animation/VertexAnimationController.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/shader/VertexBlendingShader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexAnimationController, "Fm3.VertexAnimationController", Controller)
FM3_IMPLEMENT_FACTORY(VertexAnimationController)

namespace
{

// The index arrays of the frames never change: renderers may keep them.
constexpr int StaticUsage = 2;

// Null unless both the active effect and its vertex shader are of the needed kinds. Update then
// just switches frames without blending.
VertexBlendingShader* BlendingShaderOf(const Geometry* geometry)
{
    Effect* effect = geometry->GetActiveEffect();
    if (!effect || !effect->IsKindOf(ShaderEffect::ClassType()))
        return nullptr;
    VertexShader* shader = static_cast<ShaderEffect*>(effect)->GetVertexShader();
    if (!shader || !shader->IsKindOf(VertexBlendingShader::ClassType()))
        return nullptr;
    return static_cast<VertexBlendingShader*>(shader);
}

} // namespace

VertexAnimationController::VertexAnimationController()
    : frameCount(0), duration(0.0f), startTime(0.0), speed(1.0f), timeOffset(0.0f), playing(false),
      frames(0, 0), hasFrames(false), frameDuration(0.0f)
{
}

VertexAnimationController::~VertexAnimationController() = default;

IntArray* VertexAnimationController::GetFrame(int i) const
{
    return i >= 0 && i < frames.GetQuantity() ? frames[i].Get() : nullptr;
}

// Makes the geometry's current index array frame 0 and builds the others from it. The members are
// changed after the last step that can fail, so an early return keeps the former frames.
void VertexAnimationController::Setup()
{
    SceneObject* target = GetObject();
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!target || !target->IsKindOf(Geometry::ClassType()) || frameCount < 1 || !(duration > 0.0f))
        return;
    Geometry* geometry = static_cast<Geometry*>(target);
    IntArray* first = geometry->GetIndices();
    if (!first)
        return;
    const int vertexCount = geometry->GetVertexQuantity();
    // The vertices are divided into one more block than there are frames: 40 vertices and 3 frames
    // give blocks of 10, with the frames starting at 0, 10 and 20.
    const int step = vertexCount / (frameCount + 1);
    const int quantity = first->GetQuantity();
    const std::int32_t* source = first->GetData();
    const std::int64_t shift = std::int64_t(frameCount - 1) * step;
    for (int j = 0; j < quantity; ++j)
    {
        // Testing the largest shift covers the smaller ones, so the int additions below stay
        // within the vertex count. With 40 vertices and a shift of 20, index 19 passes as 39 and
        // index 20 is refused. The 64-bit shift keeps this test itself from overflowing.
        if (source[j] < 0 || source[j] + shift >= vertexCount)
        {
            Log::Error("VertexAnimationController::Setup %s: index %d of frame %d names no vertex of %d",
                       GetName().GetText(), j, frameCount - 1, vertexCount);
            return;
        }
    }

    Array<Pointer<IntArray>> built(frameCount, 0);
    const String baseName = first->GetName();
    for (int i = 1; i < frameCount; ++i)
    {
        auto* block =
            static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * std::size_t(quantity)));
        // Null is accepted for an empty index array, as nothing is written to the block then.
        if (!block && quantity > 0)
            return;
        for (int j = 0; j < quantity; ++j)
            block[j] = source[j] + i * step;
        IntArray* frame = new IntArray(quantity, block, StaticUsage);
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "_%d", i);
        frame->SetName(baseName + String(suffix));
        built.SetElement(i, Pointer<IntArray>(frame));
    }
    first->SetUsage(StaticUsage);
    first->SetName(baseName + String("_0"));
    built.SetElement(0, Pointer<IntArray>(first));
    frames = built;
    hasFrames = true;
    frameDuration = duration / static_cast<float>(frameCount);
}

// A startTime of 0 stands for a start at the next update: Update replaces it with the application
// time it is given. The parameters hide the members of the same names, hence this->.
void VertexAnimationController::Play(bool playing, double startTime, float speed, float timeOffset)
{
    this->playing = playing;
    this->startTime = startTime;
    this->speed = speed;
    this->timeOffset = timeOffset;
    SetActive(true);
}

bool VertexAnimationController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime) || !hasFrames)
        return false;
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Geometry::ClassType()) || frameCount < 1 || !(duration > 0.0f) ||
        frames.GetQuantity() < 1)
        return false;
    Geometry* geometry = static_cast<Geometry*>(target);
    // Before the start the geometry keeps the indices it has, yet the update counts as done.
    if (applicationTime < startTime)
        return true;
    if (startTime == 0.0)
        startTime = applicationTime;
    playing = true;

    // With duration 2 and 4 frames, a frame lasts 0.5. At t = 1.25 the position is 2.5, so frame 2
    // is shown, and 0.25 within it gives the blend factor 0.5. At t = 2 the position 4 is held to
    // frame 3 with factor 1, and t = 2.5 wraps to 0.5.
    double t = (applicationTime - startTime) * speed + timeOffset;
    // The end of the cycle itself still shows the last frame.
    if (t > duration)
        t = std::fmod(t, static_cast<double>(duration));

    int frame = 0;
    if (t > 0.0)
    {
        const double position = t / duration * frameCount;
        // The comparison comes before the cast, so the cast sees just values that fit an int.
        frame = position < frames.GetQuantity() ? static_cast<int>(position) : frames.GetQuantity() - 1;
    }
    if (frame > frames.GetQuantity() - 1)
        frame = frames.GetQuantity() - 1;
    // A frame whose link found no index array is null; the geometry then keeps its present
    // indices.
    if (IntArray* indices = frames[frame])
        geometry->SetIndices(indices);

    if (VertexBlendingShader* shader = BlendingShaderOf(geometry))
    {
        // The time within the frame: (0, frameDuration] past the first frame.
        double within = t;
        if (frameDuration > 0.0f && within > frameDuration)
        {
            within = std::fmod(within, static_cast<double>(frameDuration));
            if (within == 0.0)
                within = frameDuration;
        }
        shader->SetBlendFactor(frameDuration > 0.0f ? static_cast<float>(within / frameDuration) : 0.0f);
    }
    return true;
}

void VertexAnimationController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t count = 0;
    if (!stream.ReadValue4(count) || !stream.ReadValue4(duration) || !stream.ReadBool(hasFrames))
        return;
    frameCount = count;
    frameDuration = frameCount > 0 ? duration / static_cast<float>(frameCount) : 0.0f;
    frames.SetCapacity(0, false);
    if (!hasFrames)
        return;
    // Tested before the array is sized, so a damaged count cannot ask for a huge allocation. The
    // product is made in 64 bits, as a large count times 4 would overflow an int.
    if (count < 0 || std::int64_t(count) * 4 > stream.GetBytesLeft())
    {
        stream.Fail();
        return;
    }
    frames.SetQuantity(count);
    if (frames.GetQuantity() != count)
    {
        stream.Fail();
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
}

void VertexAnimationController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    // Load adds no frame ids when hasFrames is false, so none may be taken here.
    if (!record || !hasFrames)
        return;
    for (int i = 0; i < frames.GetQuantity(); ++i)
    {
        // One id is taken per frame, in Load's order, even if its object is missing or of another
        // kind. A missing object is not logged.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(IntArray::ClassType()))
            frames[i] = static_cast<IntArray*>(target);
        else if (target)
            Log::Error("VertexAnimationController::Link %s: frame %d is a %s, no index array",
                       GetName().GetText(), i, target->GetType()->GetName());
    }
}

bool VertexAnimationController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    if (hasFrames)
    {
        for (int i = 0; i < frames.GetQuantity(); ++i)
        {
            // Passes on the same frames that Save links to.
            if (frames[i])
                frames[i]->Register(stream, this, streamName);
        }
    }
    return true;
}

void VertexAnimationController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(frameCount));
    stream.WriteValue4(duration);
    stream.WriteBool(hasFrames);
    if (!hasFrames)
        return;
    // Runs to frameCount, the count written above; GetFrame gives null past the end of the array,
    // so the number of links still agrees.
    for (int i = 0; i < frameCount; ++i)
        stream.WriteLink(GetFrame(i));
}

int VertexAnimationController::GetMemorySize() const
{
    // Counts the slots the array has room for, used or not, but not the index arrays behind them.
    return Controller::GetMemorySize() +
           static_cast<int>(sizeof(VertexAnimationController) - sizeof(Controller)) +
           frames.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<IntArray>));
}

int VertexAnimationController::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 9 bytes are the count and the duration at 4 each and 1 for the flag. With 4 linked
    // frames the sum is 9 + 16 = 25.
    return Controller::GetStreamSize(version) + 9 + (hasFrames && frameCount > 0 ? 4 * frameCount : 0);
}

} // namespace Fm3
