#pragma once

namespace Fm3
{

class SoundRenderer;
class SystemConfig;

// The sound back end the configuration's "sound" asks for, opened: 0 the 3-D
// back end on the silent device, 1 on the default device, 2 the stereo back
// end on the default device; null for anything else (also a missing
// option). Its samples load at once through the running system's file
// access. Registered as the sound renderer's creator.
SoundRenderer* CreateSoundRenderer(SystemConfig* config);

} // namespace Fm3
