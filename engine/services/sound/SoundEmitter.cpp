/*
 * Starts one of the sounds below its object at random intervals. Update notes the time, and
 * UpdateForCamera does the work: once the next start is due and the camera is near enough, it
 * collects the sound nodes, picks one by chance, marks its channel for play and draws the next
 * start time. The renderer then does the playing.
 */
#include "engine/services/sound/SoundEmitter.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/services/sound/SoundRandom.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SoundEmitter, "Sound.SoundEmitter", Controller)
FM3_IMPLEMENT_FACTORY(SoundEmitter)

SoundEmitter::SoundEmitter()
    : minInterval(1.0f), maxInterval(1.0f), allowOverlap(true), distanceCheck(false), maxDistance(0.0f),
      skipPlaying(true), time(0.0), nextStart(1.0), nodes(8, 8)
{
}

SoundEmitter::~SoundEmitter() = default;

bool SoundEmitter::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    // UpdateForCamera measures nextStart against this time, which stands still while the base
    // refuses the update.
    time = applicationTime;
    return true;
}

void SoundEmitter::CollectNodes(SceneObject* object)
{
    if (!object)
        return;
    if (object->GetType() == &SoundNode::ClassType())
        nodes.Append(static_cast<SoundNode*>(object));
    else if (object->GetType() == &Node::ClassType())
    {
        Node* node = static_cast<Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectNodes(node->GetChild(i).Get());
    }
}

namespace
{

bool IsPlaying(SoundNode* node)
{
    Channel* channel = node->GetChannel();
    return channel && channel->IsPlaying();
}

} // namespace

bool SoundEmitter::UpdateForCamera(Camera* camera)
{
    // Every way out returns this answer of the base; whether a sound was started is not reported.
    const bool active = Controller::UpdateForCamera(camera);
    if (!active || !camera)
        return active;
    SceneObject* object = GetObject();
    if (!object || !object->IsKindOf(Spatial::ClassType()))
        return active;
    const Vector3f offset = camera->GetLocation() - static_cast<Spatial*>(object)->world.GetTranslate();
    const float distance = offset.Length();
    // The camera must be strictly nearer than maxDistance. Written as a negation, the test also
    // refuses a distance that is not a number.
    if (distanceCheck && !(maxDistance > distance))
        return active;
    // A round given up before a start leaves nextStart alone, so a due sound starts as soon as the
    // conditions allow it.
    if (nextStart > time)
        return active;

    // Collected afresh, so nodes added or taken away since the last round are seen.
    nodes.SetQuantity(0);
    CollectNodes(object);
    const int count = nodes.GetQuantity();
    const float r = static_cast<float>(SoundRandom()) / 32767.0f;
    // The 0.01 keeps the index below count when r is 1: four nodes give 3.99, cut to 3. With no
    // nodes the index is 0 and must not be used before the count test below.
    int index = static_cast<int>((static_cast<float>(count) - 0.01f) * r);
    if (!allowOverlap)
    {
        for (int i = 0; i < count; ++i)
        {
            if (IsPlaying(nodes[i]))
                return active;
        }
    }
    if (skipPlaying && count > 1)
    {
        // Steps on from the drawn node, wrapping at the end, to one that has a channel not
        // playing. If there is none, count steps lead back to the drawn node.
        for (int step = 0; step < count; ++step)
        {
            SoundNode* node = nodes[index];
            if (node->GetChannel() && !IsPlaying(node))
                break;
            index = (index + 1) % count;
        }
    }
    if (count == 0)
        return active;
    if (Channel* channel = nodes[index]->GetChannel())
        channel->request = Channel::RequestPlay;
    // Counted from now, so missed starts are not made up. With intervals 2 and 6, a draw of half
    // the range gives 4 seconds.
    nextStart = time + minInterval + (maxInterval - minInterval) * static_cast<double>(SoundRandom()) / 32767.0;
    return active;
}

void SoundEmitter::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    stream.ReadValue4(minInterval);
    stream.ReadValue4(maxInterval);
    stream.ReadBool(allowOverlap);
    stream.ReadBool(distanceCheck);
    stream.ReadValue4(maxDistance);
}

void SoundEmitter::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(minInterval);
    stream.WriteValue4(maxInterval);
    stream.WriteBool(allowOverlap);
    stream.WriteBool(distanceCheck);
    stream.WriteValue4(maxDistance);
}

int SoundEmitter::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three floats and two bools: 12 + 2 = 14. The times and skipPlaying are not streamed.
    return Controller::GetStreamSize(version) + 14;
}

} // namespace Fm3
