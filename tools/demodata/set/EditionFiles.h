#pragma once

#include "tools/demodata/media/EditionMedia.h"
#include "tools/demodata/media/VideoFiles.h"
#include "tools/demodata/skier/AvatarStyles.h"

// The names of the edition's files that "AppConfig.xml" names, relative to
// the data folder unless said otherwise. Each writer of such a file writes
// it under the name given here (or under the name its own header gives and
// this one repeats), so that the configuration and the files cannot drift
// apart. Letter case counts: the game runs on file systems that compare
// names exactly.
namespace DemoData::EditionFiles
{

// The edition's id (the option "edition" selects it) and its shown name.
inline constexpr const char* EditionId = "demo";
inline constexpr const char* EditionName = "Demo";

// Pictures.
inline constexpr const char* MenuBackground = EditionMedia::MenuBackground;
inline constexpr const char* FlagSource = "gui/flags/demo.png";
inline constexpr const char* Splash1 = EditionMedia::Splash1;
inline constexpr const char* Splash2 = EditionMedia::Splash2;

// Sounds: the music files are named from the data folder, the extra race
// sound from "sounds/" (the race mode puts that folder in front).
inline constexpr const char* SoundFolder = "sounds/";
inline constexpr const char* MenuMusic = EditionMedia::MenuMusic;
inline constexpr const char* RaceMusic = EditionMedia::RaceMusic;
inline constexpr const char* AdiediSound = EditionMedia::ExtraRaceSound;
inline constexpr const char* StartBeep = EditionMedia::StartBeep;

// The race video's intro, outro and music, below "videoencoder/" (where the
// race video capture looks for them).
inline constexpr const char* VideoFolder = VideoFiles::Folder;
inline constexpr const char* VideoIntro = VideoFiles::Intro;
inline constexpr const char* VideoOutro = VideoFiles::Outro;
inline constexpr const char* VideoMusic = VideoFiles::Music;

// The name of the texture that the track-side ad boards carry (the ad
// rectangles of the configuration name it; the boards carry it inside the
// track scene).
inline constexpr const char* AdTextureName = "adboard";

} // namespace DemoData::EditionFiles
