#include "game/app/menu/StateMenuTrackSelectionVideo.h"

FM3_IMPLEMENT_TYPE(StateMenuTrackSelectionVideo, "StateMenuTrackSelectionVideo", StateMenuMode)
