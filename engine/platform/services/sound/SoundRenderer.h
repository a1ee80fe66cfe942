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
    virtual ~SoundRenderer() = default;

    virtual void Update(double time) = 0;

    using Creator = SoundRenderer* (*)(SystemConfig* config);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // The back end the configuration asks for, or null.
    static SoundRenderer* Create(SystemConfig* config)
    {
        return creatorFunction ? creatorFunction(config) : nullptr;
    }

private:
    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
