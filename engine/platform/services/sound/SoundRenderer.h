#pragma once

namespace Fm3
{

class SystemConfig;

// The sound back end. The system creates it from the system configuration
// (option "sound": none or one of the back ends) at the start of its run,
// owns it and deletes it; the application updates it once per frame.
//
// The platform layer registers the creator from a static initialiser; with
// none registered the game runs without sound.
class SoundRenderer
{
public:
    SoundRenderer();
    virtual ~SoundRenderer();

    virtual void Update(double time) = 0;

    using Creator = SoundRenderer* (*)(SystemConfig* config);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // The back end the configuration asks for, or null.
    static SoundRenderer* Create(SystemConfig* config)
    {
        return creatorFunction ? creatorFunction(config) : nullptr;
    }

    // Seconds between ticks: the single-precision 0.2, widened.
    double GetUpdateInterval() const { return updateInterval; }
    // Time of the last tick; 0 until the first.
    double GetLastTick() const { return lastTick; }

protected:
    // True when an update at this time is a tick: only then are finished
    // channels noticed and attributes and 3-D data sent to the device.
    bool IsTick(double time) const { return time >= lastTick + updateInterval; }
    // Moves the last tick after an update: one interval on at a tick, and
    // never more than one interval behind the time, so the ticks stay on
    // their grid without piling up after a long frame.
    void AdvanceTicks(double time);

private:
    double updateInterval;
    double lastTick;

    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
