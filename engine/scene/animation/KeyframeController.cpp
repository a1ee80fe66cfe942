/*
 * Samples up to three key channels at the controller's time and writes the results into the local
 * transformation of the Spatial it drives. An update first counts the usable keys of each channel,
 * then finds the key pair around the time, and last interpolates between the two keys. Each
 * channel remembers where its last search ended, so a time that moves little between updates is
 * found in few steps. In a stream the arrays are six links in a fixed order, which reading,
 * linking and saving must all keep.
 */
#include "engine/scene/animation/KeyframeController.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(KeyframeController, "Fm3.KeyframeController", Controller)
FM3_IMPLEMENT_FACTORY(KeyframeController)

namespace
{

// Takes one id from the record on each call, even when the result is null, so the calls that
// follow stay in step with the ids. A target of another type is logged and becomes null, which
// leaves its channel without that array.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record, const char* owner, const char* what)
{
    Object* target = stream.GetLinkedObject(record->GetNextId());
    if (!target)
        return nullptr;
    if (!target->IsKindOf(T::ClassType()))
    {
        Log::Error("KeyframeController::Link %s: the %s is a %s, no %s", owner, what,
                   target->GetType()->GetName(), T::ClassType().GetName());
        return nullptr;
    }
    return static_cast<T*>(target);
}

// The keys of a channel that runs: both arrays present and of one length.
template <typename Data>
int KeyCount(const FloatArray* times, const Data* data)
{
    // Zero stands for every reason a channel cannot run, two empty arrays included, so callers
    // need only test for more than zero before they touch the data.
    if (!times || !data || times->GetQuantity() != data->GetQuantity())
        return 0;
    return times->GetQuantity();
}

// Reports a channel that will not run although it has arrays. The arrays
// stay: other objects of the stream may not be linked yet.
template <typename Data>
void CheckChannel(const FloatArray* times, const Data* data, const char* owner, const char* channel)
{
    // A channel with neither array is simply absent and not worth a message. Two empty arrays are
    // reported, as 0 times and 0 keys.
    if ((!times && !data) || KeyCount(times, data) > 0)
        return;
    Log::Error("KeyframeController::Link %s: the %s channel does not run, %d times and %d keys", owner,
               channel, times ? times->GetQuantity() : 0, data ? data->GetQuantity() : 0);
}

// Result of one search, read as data[i0] + u * (data[i1] - data[i0]). With u at 0 the key i0
// counts alone.
struct KeyPair
{
    float u;
    int i0;
    int i1;
};

// Expects a times array that KeyCount has accepted; it is read without a null test.
KeyPair Search(float t, const FloatArray* times, int& lastIndex)
{
    KeyPair p{0.0f, 0, 0};
    KeyframeController::FindKeyPair(t, times->GetQuantity(), times->GetData(), lastIndex, p.u, p.i0, p.i1);
    return p;
}

} // namespace

KeyframeController::KeyframeController() : lastTranslationIndex(0), lastRotationIndex(0), lastScaleIndex(0)
{
}

KeyframeController::~KeyframeController() = default;

// Needs times in ascending order. Example: times {0, 1, 3}, lastIndex 0 and t = 2 move lastIndex
// to 1, where the scan stops because 3 is past t; i0 = 1, i1 = 2 and u = (2 - 1) / (3 - 1) = 0.5.
void KeyframeController::FindKeyPair(float t, int quantity, const float* times, int& lastIndex, float& u,
                                     int& i0, int& i1)
{
    u = 0.0f;
    if (quantity <= 0 || !times)
    {
        lastIndex = i0 = i1 = 0;
        return;
    }
    // The two end tests come before the scans, which have no bounds check of their own and rely on
    // t lying strictly between the first and the last time.
    if (t <= times[0])
    {
        lastIndex = i0 = i1 = 0;
        return;
    }
    if (t >= times[quantity - 1])
    {
        lastIndex = i0 = i1 = quantity - 1;
        return;
    }
    // A position left by a longer array starts from the last key.
    if (lastIndex < 0)
        lastIndex = 0;
    if (lastIndex > quantity - 1)
        lastIndex = quantity - 1;
    if (times[lastIndex] < t)
    {
        // times[quantity - 1] > t ends the scan.
        for (int i = lastIndex + 1; times[i] <= t; ++i)
            lastIndex = i;
        i0 = lastIndex;
        i1 = lastIndex + 1;
    }
    else if (times[lastIndex] > t)
    {
        // times[0] < t ends the scan.
        int i = lastIndex - 1;
        // Backward, lastIndex stays on the upper key of the pair: times {0, 1, 3}, lastIndex 2 and
        // t = 0.5 end with lastIndex = 1, i0 = 0 and i1 = 1.
        for (; times[i] >= t; --i)
            lastIndex = i;
        if (times[lastIndex] == t)
        {
            // Landed on a key: that key alone, as a forward search would give it.
            i0 = i1 = lastIndex;
            return;
        }
        i0 = i;
        i1 = lastIndex;
    }
    else
    {
        i0 = i1 = lastIndex;
        return;
    }
    // Both scans end with times[i1] greater than t and times[i0] not greater, so the divisor is
    // above zero even where neighbouring keys share a time.
    u = (t - times[i0]) / (times[i1] - times[i0]);
}

bool KeyframeController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    SceneObject* target = GetObject();
    // The cast below depends on this test: only a Spatial has the local transformation written
    // here.
    if (!target || !target->IsKindOf(Spatial::ClassType()))
        return false;
    Transformation& local = static_cast<Spatial*>(target)->local;
    const float t = static_cast<float>(GetControlTime(applicationTime));

    // These counts guard every later use of the arrays: above zero, both pointers are set and an
    // index found in the times is valid in the data too.
    const int translationKeys = KeyCount(translationTimes.Get(), translationData.Get());
    const int rotationKeys = KeyCount(rotationTimes.Get(), rotationData.Get());
    const int scaleKeys = KeyCount(scaleTimes.Get(), scaleData.Get());

    KeyPair translationPair{0.0f, 0, 0};
    KeyPair rotationPair{0.0f, 0, 0};
    KeyPair scalePair{0.0f, 0, 0};
    if (translationKeys > 0)
        translationPair = Search(t, translationTimes, lastTranslationIndex);
    if (rotationKeys > 0)
    {
        // The count of translation keys matters as well as the shared array: a translation channel
        // that does not run was never searched, and its pair is still the zero default. A reused
        // pair leaves lastRotationIndex where it was.
        if (translationKeys > 0 && rotationTimes == translationTimes.Get())
            rotationPair = translationPair;
        else
            rotationPair = Search(t, rotationTimes, lastRotationIndex);
    }
    if (scaleKeys > 0)
    {
        if (translationKeys > 0 && scaleTimes == translationTimes.Get())
            scalePair = translationPair;
        else if (rotationKeys > 0 && scaleTimes == rotationTimes.Get())
            scalePair = rotationPair;
        else
            scalePair = Search(t, scaleTimes, lastScaleIndex);
    }

    // A channel without keys writes nothing, so its part of the local transformation keeps the
    // value it had.
    if (translationKeys > 0)
    {
        const KeyPair p = translationPair;
        const Vector3f* data = translationData->GetData();
        if (p.u == 0.0f)
            local.SetTranslate(data[p.i0]);
        else
            local.SetTranslate(data[p.i0] + p.u * (data[p.i1] - data[p.i0]));
    }
    if (rotationKeys > 0)
    {
        const KeyPair p = rotationPair;
        const Quaternionf* data = rotationData->GetData();
        // The first key serves as it is when u is 0; otherwise Slerp replaces it with the rotation
        // between the two keys. The transformation takes a matrix, hence the conversion.
        Quaternionf q = data[p.i0];
        if (p.u != 0.0f)
            q.Slerp(p.u, data[p.i0], data[p.i1]);
        Matrix3f rotation;
        q.ToRotationMatrix(rotation);
        local.SetRotate(rotation);
    }
    if (scaleKeys > 0)
    {
        // Example: keys 2 and 6 with u = 0.25 give a scale of 2 + 0.25 * 4 = 3.
        const KeyPair p = scalePair;
        const float* data = scaleData->GetData();
        if (p.u == 0.0f)
            local.SetUniformScale(data[p.i0]);
        else
            local.SetUniformScale(data[p.i0] + p.u * (data[p.i1] - data[p.i0]));
    }
    return true;
}

// The base class is asked first, then the arrays in channel order; the first match ends the
// search.
Object* KeyframeController::FindObjectNamed(const String& objectName)
{
    if (Object* found = Controller::FindObjectNamed(objectName))
        return found;
    Object* arrays[6] = {translationTimes, translationData, rotationTimes,
                         rotationData,     scaleTimes,      scaleData};
    for (Object* array : arrays)
    {
        if (!array)
            continue;
        if (Object* found = array->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

void KeyframeController::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Controller::CollectObjectsNamed(objectName, found);
    Object* arrays[6] = {translationTimes, translationData, rotationTimes,
                         rotationData,     scaleTimes,      scaleData};
    for (Object* array : arrays)
    {
        if (array)
            array->CollectObjectsNamed(objectName, found);
    }
}

void KeyframeController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t ids[6] = {};
    // The ids are read before the record is tested, so the stream moves past them even without a
    // record. None is added unless all six were read.
    if (!stream.ReadValues4(6, ids) || !record)
        return;
    for (std::uint32_t id : ids)
        record->AddId(id);
}

void KeyframeController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    const char* owner = GetName().GetText();
    // Same order as the ids in Load. The type check would not notice a swap among the four float
    // arrays, such as scale times for scale data.
    translationTimes = LinkedAs<FloatArray>(stream, record, owner, "translation times");
    translationData = LinkedAs<Vector3fArray>(stream, record, owner, "translation data");
    rotationTimes = LinkedAs<FloatArray>(stream, record, owner, "rotation times");
    rotationData = LinkedAs<QuaternionfArray>(stream, record, owner, "rotation data");
    scaleTimes = LinkedAs<FloatArray>(stream, record, owner, "scale times");
    scaleData = LinkedAs<FloatArray>(stream, record, owner, "scale data");
    CheckChannel(translationTimes.Get(), translationData.Get(), owner, "translation");
    CheckChannel(rotationTimes.Get(), rotationData.Get(), owner, "rotation");
    CheckChannel(scaleTimes.Get(), scaleData.Get(), owner, "scale");
}

bool KeyframeController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    Object* arrays[6] = {translationTimes, translationData, rotationTimes,
                         rotationData,     scaleTimes,      scaleData};
    for (Object* array : arrays)
    {
        // The result of each array is ignored, so one that returns false does not keep the others
        // from being registered.
        if (array)
            array->Register(stream, this, streamName);
    }
    return true;
}

void KeyframeController::Save(Stream& stream)
{
    Controller::Save(stream);
    // All six links are written whether or not the array is set, because Load always reads six
    // ids.
    stream.WriteLink(translationTimes.Get());
    stream.WriteLink(translationData.Get());
    stream.WriteLink(rotationTimes.Get());
    stream.WriteLink(rotationData.Get());
    stream.WriteLink(scaleTimes.Get());
    stream.WriteLink(scaleData.Get());
}

int KeyframeController::GetMemorySize() const
{
    // Counts the pointers and indices held here, not the arrays behind the pointers.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(KeyframeController) - sizeof(Controller));
}

int KeyframeController::GetStreamSize(const StreamFormatVersion& version) const
{
    // 24 bytes are the six links at 4 bytes each.
    return Controller::GetStreamSize(version) + 24;
}

} // namespace Fm3
