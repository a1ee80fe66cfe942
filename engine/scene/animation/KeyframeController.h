#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

namespace Fm3
{

// Drives the local transformation of its Spatial from three key channels:
// translation, rotation and uniform scale, each a times array and a data
// array. A channel runs only when both arrays are present, of one length,
// and not empty.
// Channels may share one times array; it is then searched once per update.
class KeyframeController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    KeyframeController();
    ~KeyframeController() override;

    // The keys around t in times[0 .. quantity - 1] and the fraction u
    // between them, searched from lastIndex forward or backward (lastIndex
    // is left on the key the search ended on). Times at or outside the ends
    // give the end key with u = 0; a time on a key gives that key with u = 0.
    static void FindKeyPair(float t, int quantity, const float* times, int& lastIndex, float& u, int& i0,
                            int& i1);

    bool Update(double applicationTime) override;

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Controller part: links to the translation times
    // and data, the rotation times and data, the scale times and data.
    // Linking reports a channel whose arrays differ in length or are empty.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    FloatArray* GetTranslationTimes() const { return translationTimes; }
    Vector3fArray* GetTranslationData() const { return translationData; }
    FloatArray* GetRotationTimes() const { return rotationTimes; }
    QuaternionfArray* GetRotationData() const { return rotationData; }
    FloatArray* GetScaleTimes() const { return scaleTimes; }
    FloatArray* GetScaleData() const { return scaleData; }

protected:
    Pointer<FloatArray> translationTimes;
    Pointer<Vector3fArray> translationData;
    Pointer<FloatArray> rotationTimes;
    Pointer<QuaternionfArray> rotationData;
    Pointer<FloatArray> scaleTimes;
    Pointer<FloatArray> scaleData;
    int lastTranslationIndex;
    int lastRotationIndex;
    int lastScaleIndex;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::KeyframeController)
