// The game's parts make the operator's validation modes from the requests
// of the initial modes.

#include "engine/runtime/SystemDoubles.h"

#include "game/app/GameParts.h"
#include "game/race/cash/CashMode.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/ValidationMode.h"

#include <gtest/gtest.h>

#include <memory>

// Makes race modes through GameParts from hand-filled requests, and tells by dynamic_cast which
// class came back and whether the request's values reached it. The system is started first, on
// in-memory files. CreateRaceMode hands over a plain pointer, so each mode goes straight into a
// unique_ptr that deletes it. For the cash request the class alone is checked.
TEST(GamePartsValidationTest, TheValidationRequestsMakeTheirModes)
{
    SystemDoubles::Journal journal;
    SystemDoubles::TestApplication application(&journal);
    SystemDoubles::TestSystem system(&journal);
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    Fm3::Pointer<SystemDoubles::MemoryFileIO> files(new SystemDoubles::MemoryFileIO);
    ASSERT_TRUE(system.Startup(files, commandLine, nullptr, nullptr, &application));
    GameParts parts;

    struct Case
    {
        int tournament;
        bool armed;
    };
    // Both fields differ between the two passes, -1 with armed and 5 without, so a mode that kept
    // a fixed value for either would fail one of them.
    for (const Case& c : {Case{-1, true}, Case{5, false}})
    {
        RaceModeRequest request;
        request.kind = RaceModeRequest::Validation;
        request.tournament = c.tournament;
        request.armed = c.armed;
        std::unique_ptr<Fm3::Mode> mode(parts.CreateRaceMode(request));
        auto* validation = dynamic_cast<ValidationMode*>(mode.get());
        ASSERT_NE(validation, nullptr);
        EXPECT_EQ(validation->tournamentId, c.tournament);
        EXPECT_EQ(validation->armed, c.armed ? 1 : 0);
        // A mode of another kind is not initialised for the request.
        request.kind = RaceModeRequest::CashValidation;
        EXPECT_FALSE(parts.InitRaceMode(mode.get(), request));
    }

    RaceModeRequest request;
    request.kind = RaceModeRequest::CashValidation;
    std::unique_ptr<Fm3::Mode> cash(parts.CreateRaceMode(request));
    EXPECT_NE(dynamic_cast<CashValidationMode*>(cash.get()), nullptr);
}
