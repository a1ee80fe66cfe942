/*
 * Turns a cash race's shown deadline into whole seconds and puts them into the HUD as text.
 * Remaining reads the clock and Show takes its result as an argument, so a caller can act on the
 * same number that it shows.
 */
#include "game/race/cash/CashOnlineTime.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "game/race/cash/CashMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Fm3::String;

std::int32_t CashOnlineTime::Remaining(const CashMode& mode)
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    const double now = application ? application->GetTime() : 0.0;
    // Truncation goes towards zero, so the result is negative only from a full second past the
    // deadline: with a deadline of 100, a time of 100.5 gives 0 and 101 gives -1.
    const double left = std::trunc(static_cast<double>(mode.shownDeadline) - now);
    // clamp would let NaN through, and converting that to an integer is undefined.
    if (std::isnan(left))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(left, lowest, highest));
}

void CashOnlineTime::Show(CashMode& mode, std::int32_t remaining, std::int32_t timedOutBelow)
{
    Fm3::GuiSystem* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!mode.mpOnlineTimeHud || !gui)
        return;
    std::u16string text;
    // With timedOutBelow 1, 0 seconds shows the text, while 5 go to FormatTime as 5000. The
    // product needs 64 bits: from 2147484 seconds on it would overflow an int32.
    if (remaining < timedOutBelow)
        gui->GetElementText(text, String("timed_out"), String("online"));
    else
        text = mode.FormatTime(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(remaining) * 1000,
                                                               std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max())),
            0);
    mode.mpOnlineTimeHud->SetElementText(String("time"), text, Fm3::GuiText::ClassType());
}
