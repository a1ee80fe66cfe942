#pragma once

// The names of the edition's files that "AppConfig.xml" names, relative to
// the data folder (the video files relative to its "videoencoder/" folder,
// where the race video capture looks for them). Each writer of such a file
// writes it under the name given here, so that the configuration and the
// files cannot drift apart. Letter case counts: the game runs on file
// systems that compare names exactly.
namespace DemoData::EditionFiles
{

// The edition's id (the option "edition" selects it) and its shown name.
inline constexpr const char* EditionId = "demo";
inline constexpr const char* EditionName = "Demo";

// Pictures.
inline constexpr const char* MenuBackground = "textures/menubackground.jpg";
inline constexpr const char* FlagSource = "textures/flags/demo.png";
inline constexpr const char* Splash1 = "textures/splash1.jpg";
inline constexpr const char* Splash2 = "textures/splash2.jpg";

// The avatar: the dress and ski styles the player may choose from.
inline constexpr int DressCount = 2;
inline constexpr int SkiCount = 2;

// Music: the menu's and one per race track ("sound/music/<track>.wav").
inline constexpr const char* MenuMusic = "sound/music/menu.wav";
inline constexpr const char* TrackMusicFolder = "sound/music/";
inline constexpr const char* TrackMusicSuffix = ".wav";

// The race video's intro, outro and music, below "videoencoder/".
inline constexpr const char* VideoFolder = "videoencoder/";
inline constexpr const char* VideoIntro = "intro.wmv";
inline constexpr const char* VideoOutro = "outro.wmv";
inline constexpr const char* VideoMusic = "music.wma";

// The edition's extra race sound.
inline constexpr const char* AdiediSound = "sound/adiedi.wav";

// The name of the texture that the track-side ad boards carry (the ad
// rectangles of the configuration name it; the boards carry it inside the
// track scene).
inline constexpr const char* AdTextureName = "adboard";

} // namespace DemoData::EditionFiles
