#pragma once

#include "engine/foundation/core/String.h"
#include "game/app/menu/StateMenuMode.h"

#include <string>

// The exit screen. A registered, mature player sees the edition's exit
// banners in turn, one more on every visit; everyone else the plain exit
// question.
class StateMenuExit : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // "ad_exit" with the next exit banner, or the plain "exit".
    void Enter(Fm3::ModeState* previous) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The banner's address as it is opened after the run: the link with
    // "&id_lang=" and the language, percent-encoded so that it cannot add
    // or change parameters of the query.
    static std::u16string ExitBannerUrl(const std::u16string& link, const Fm3::String& language);

private:
    // The banner's index advanced and stored; false when the profile or the
    // edition shows no banner.
    bool AdvanceBanner(int& index);
};
