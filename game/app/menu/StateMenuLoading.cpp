#include "game/app/menu/StateMenuLoading.h"

#include "game/app/menu/StateMenuMain.h"
#include "engine/runtime/mode/Mode.h"

FM3_IMPLEMENT_TYPE(StateMenuLoading, "StateMenuLoading", Fm3::StateLoadingLegacy)

void StateMenuLoading::Enter(Fm3::ModeState* previous)
{
    StateLoadingLegacy::Enter(previous);
}

void StateMenuLoading::Leave(Fm3::ModeState*)
{
}

void StateMenuLoading::Update(double frameTime)
{
    StateLoadingLegacy::Update(frameTime);
}

void StateMenuLoading::Load1()
{
}

void StateMenuLoading::Load2()
{
}

void StateMenuLoading::Done()
{
    if (GetMode())
        GetMode()->SetState(&StateMenuMain::ClassType());
}
