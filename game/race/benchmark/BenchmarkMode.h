#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/race/core/RaceMode.h"

// The graphics benchmark: track 18 with two skiers sliding off without
// input, the quality raised level by level through fourteen levels while
// the frame rate is measured for a little over two seconds each; the last
// level whose frame rate stays above the target becomes the application's
// quality setting, and the program ends. The picture "gui/benchmark.jpg"
// covers the screen meanwhile with a progress display.
class BenchmarkMode : public RaceMode
{
public:
    static constexpr int LevelCount = 14;
    // The six quality values of a level, in the application's order: view
    // distance, a switch, shadow, scenery, particles and a sixth value.
    static const int Levels[LevelCount][6];
    static constexpr const char* Picture = "gui/benchmark.jpg";
    static constexpr int Track = 18;

    // The target frame rate; level 0; the measuring state, the picture's
    // screen and the track (weather 3, training). The GUI is drawn only
    // over the picture.
    explicit BenchmarkMode(int targetFrameRate);
    ~BenchmarkMode() override;

    // The picture's screen at the application time, then the race frame
    // with the frame time as it is.
    void Update(double frameTime) override;
    // While loading the edition's screen is finished first; while measuring
    // the picture and the GUI are drawn over the race scene.
    void Draw() override;
    // Level 0 becomes the application's quality and the sound effects are
    // silent; then the race scene.
    void InitScene() override;
    // The start place, the two skiers, the level's settings, the camera and
    // the measurement.
    void EnterFirstState() override;
    // No banners behind the benchmark.
    void ShowMenuBackAds() override {}
    void FreeAdBanners() override {}

    // The skiers back at the start place, each a metre further aside and
    // down than the one before.
    void PlaceSkiers();
    // The settings of the level that differ from the level before it.
    void ApplyLevel(int newLevel);
    // A measurement ended: the level passed when the frame rate is above
    // the target (equal fails).
    void OnMeasured(double framesPerSecond);

    int targetFrameRate;
    int level;
    Fm3::Vector3f startPosition;
    Fm3::Matrix3f startRotation;

private:
    // The picture's name, made once: the frames look its screen up by it.
    Fm3::String picture;

    // The camera follows the first skier; the measurement starts (again).
    void Measure();
    // The level's settings become the application's; the mode stops and
    // the program ends.
    void Finish(int settingsLevel);
};
