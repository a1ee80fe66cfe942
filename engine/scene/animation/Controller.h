#pragma once

#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// The base of everything that changes a scene object over time. Application
// time is turned into control time by frequency and phase, then clamped,
// wrapped or cycled into [minTime, maxTime]. A controller drives exactly one
// object, which owns it; the back pointer holds no reference.
class Controller : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum RepeatType
    {
        RepeatClamp = 0,
        RepeatWrap = 1,
        RepeatCycle = 2 // any other value behaves the same
    };

    Controller();
    ~Controller() override;

    // The base update every subclass calls first: false while inactive or
    // when the time equals the last one that went through; -DBL_MAX always
    // goes through.
    virtual bool Update(double applicationTime);
    // Answers whether the controller is active.
    virtual bool UpdateForCamera(Camera* camera);
    virtual void SetObject(SceneObject* target);

    double GetControlTime(double applicationTime) const;

    int GetRepeatType() const { return repeatType; }
    void SetRepeatType(int type) { repeatType = type; }
    double GetMinTime() const { return minTime; }
    void SetMinTime(double time) { minTime = time; }
    double GetMaxTime() const { return maxTime; }
    void SetMaxTime(double time) { maxTime = time; }
    double GetPhase() const { return phase; }
    void SetPhase(double value) { phase = value; }
    double GetFrequency() const { return frequency; }
    void SetFrequency(double value) { frequency = value; }
    bool IsActive() const { return active; }
    void SetActive(bool value) { active = value; }
    SceneObject* GetObject() const { return object; }
    double GetLastApplicationTime() const { return lastApplicationTime; }
    void SetLastApplicationTime(double time) { lastApplicationTime = time; }

    // Stream form after the SceneObject part: int32 repeatType, doubles
    // minTime, maxTime, phase, frequency, one byte active, link to the object
    // (41 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int repeatType;
    double minTime;
    double maxTime;
    double phase;
    double frequency;
    bool active;
    SceneObject* object;
    double lastApplicationTime;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Controller)
