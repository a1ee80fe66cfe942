/*
 * Makes the concrete modes, profile store, GUI system and text table with new and hands them out
 * through base pointers, so callers need not know their classes. A race mode takes two steps with
 * the same request: CreateRaceMode picks the class by kind, then InitRaceMode casts the mode back
 * and passes the remaining values to its Init.
 */
#include "game/app/GameParts.h"

#include "engine/gui/text/TextTable.h"

#include "game/app/SplashMode.h"
#include "game/app/gui/GameGuiSystem.h"
#include "game/app/menu/MenuMode.h"
#include "game/race/benchmark/BenchmarkMode.h"
#include "game/race/cash/CashMode.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/tv/TvMode.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/ValidationMode.h"
#include "game/settings/profile/ProfileConfigStore.h"

Fm3::Mode* GameParts::CreateSplashMode()
{
    return new SplashMode();
}

Fm3::Mode* GameParts::CreateMenuMode()
{
    return new MenuMode();
}

Fm3::Mode* GameParts::CreateRaceMode(const RaceModeRequest& request)
{
    // A validation mode gets its tournament in the constructor, a live mode later, in Init; an
    // unmatched kind gives null.
    if (request.kind == RaceModeRequest::Live)
        return new RaceLiveMode();
    if (request.kind == RaceModeRequest::Cash)
        return new CashMode();
    if (request.kind == RaceModeRequest::Validation)
        return new ValidationMode(request.tournament, request.armed);
    if (request.kind == RaceModeRequest::CashValidation)
        return new CashValidationMode();
    if (request.kind == RaceModeRequest::Tv)
        return new TvMode(request.tournament);
    if (request.kind == RaceModeRequest::Benchmark)
        return new BenchmarkMode(request.fps);
    return nullptr;
}

bool GameParts::InitRaceMode(Fm3::Mode* mode, const RaceModeRequest& request)
{
    // dynamic_cast gives null for a null mode or an unrelated class, so a mode that does not fit
    // the request's kind ends in false.
    auto* live = dynamic_cast<RaceLiveMode*>(mode);
    if (request.kind == RaceModeRequest::Live && live)
        return live->Init(request.tournament, request.video, request.track, request.weather, request.raceType);
    auto* cash = dynamic_cast<CashMode*>(mode);
    if (request.kind == RaceModeRequest::Cash && cash)
        return cash->Init();
    auto* validation = dynamic_cast<ValidationMode*>(mode);
    if (request.kind == RaceModeRequest::Validation && validation)
        return validation->Init(request.track, request.weather, request.raceType);
    // This kind shares the CashMode cast above, so it depends on the mode being a CashMode.
    if (request.kind == RaceModeRequest::CashValidation && cash)
        return cash->Init();
    auto* tv = dynamic_cast<TvMode*>(mode);
    if (request.kind == RaceModeRequest::Tv && tv)
        return tv->Init(request.track, request.weather, request.raceType);
    // Benchmark has no case above: its fps went in through the constructor, and a call for it ends
    // here with false.
    return false;
}

ProfileStore* GameParts::CreateProfileStore()
{
    return new ProfileConfigStore();
}

Fm3::GuiSystemInterface* GameParts::CreateGuiSystem(Fm3::FileIO* fileIO)
{
    return new GameGuiSystem(fileIO);
}

Fm3::TextTableInterface* GameParts::CreateTextTable(TiXmlElement* root, const Fm3::String& edition,
                                                    const Fm3::String& language)
{
    auto* table = new Fm3::TextTable(root);
    table->SetEdition(edition);
    table->SetLanguage(language);
    return table;
}
