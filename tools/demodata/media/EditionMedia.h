#pragma once

#include "tools/demodata/gui/screens/EditionScreens.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// The edition's pictures, sounds and first screen files, written into the
// data folder beside the scenes:
// - pictures: the menu background, the settings window's background
//   "textures/launcher.jpg" and the two splash pictures (JPEG), these with
//   the edition's title;
// - "gui/loading.fmof": the loading animation, a node holding the twelve
//   frames "loading_ani_0_shape" .. "loading_ani_11_shape" (a bar turning
//   round a circle);
// - the screens: "gui/gui.xml" with its include files and "strings.xml"
//   (EditionScreens);
// - sounds (WAV, 16-bit stereo): the start beep, the skier's samples, the
//   menu and race music and the extra race sound.
// Every file is made from fixed formulas: the same bytes on every run.
class EditionMedia
{
public:
    // Relative to the data folder.
    static constexpr const char* MenuBackground = "gui/menubackground.jpg";
    static constexpr const char* Launcher = "textures/launcher.jpg";
    static constexpr const char* Splash1 = "gui/splash1.jpg";
    static constexpr const char* Splash2 = "gui/splash2.jpg";
    static constexpr const char* LoadingAnimation = "gui/loading.fmof";
    static constexpr const char* Texts = EditionScreens::Texts;
    static constexpr const char* Layouts = EditionScreens::Layouts;
    static constexpr int LoadingFrames = 12;

    // Sounds: the files below "sounds/" (the names the configuration and
    // the scenes' samples give).
    static constexpr const char* StartBeep = "startbeep.wav";
    static constexpr const char* MenuMusic = "music/menu.wav";
    static constexpr const char* RaceMusic = "music/race.wav";
    static constexpr const char* ExtraRaceSound = "adiedi.wav";
    // The skier's samples: wind, jump landing, knocks and the three grounds.
    static std::vector<std::string> SkierSamples();

    // Writes them all; false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error);
    static bool WritePictures(const std::string& folder, std::string& error);
    // The still pictures of the race videos' intro (outro false) and outro
    // at width x height (RGB, rows from the top): the slope under its sky
    // with the edition's title; false with a reason on failure.
    static bool ClipPicture(bool outro, int width, int height, std::vector<std::uint8_t>& rgb,
                            std::string& error);
    static bool WriteLoadingAnimation(const std::string& folder, std::string& error);
    static bool WriteScreenFiles(const std::string& folder, std::string& error);
    static bool WriteSounds(const std::string& folder, std::string& error);
};

} // namespace DemoData
