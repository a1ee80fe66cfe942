#include "game/app/Game.h"

#include "engine/services/config/SystemConfig.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/system/DisplayMode.h"
#include "engine/runtime/system/System.h"
#include "game/app/SceneStandInMode.h"

#include <cstdlib>
#include <string>
#include <tinyxml.h>

namespace
{

// The game whose avatar settings the skiers read.
Game* avatarGame = nullptr;

AvatarSettings* CurrentAvatarSettings()
{
    return avatarGame;
}

RaceHost* CurrentRaceHost()
{
    return avatarGame;
}

} // namespace

Game::Game()
{
    avatarGame = this;
    AvatarSettings::RegisterAccessor(&CurrentAvatarSettings);
    RaceHost::RegisterAccessor(&CurrentRaceHost);
}

Game::~Game()
{
    if (avatarGame == this)
    {
        avatarGame = nullptr;
        AvatarSettings::RegisterAccessor(nullptr);
        RaceHost::RegisterAccessor(nullptr);
    }
    delete SetMode(nullptr);
}

namespace
{

// The options of "SystemConfig.xml" and their defaults; a first start
// selects the presets that suit the machine from them.
const char* const SystemConfigDefaults = R"(<appconfig><systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="resolution" selected="1024 x 768">
    <option id="640 x 480"/><option id="800 x 600"/><option id="1024 x 768"/><option id="1280 x 720"/>
    <option id="1280 x 1024"/>
  </attribute>
  <attribute id="colordepth" selected="32"><option id="16"/><option id="24"/><option id="32"/></attribute>
  <attribute id="fullscreen" selected="off"><option id="off"/><option id="on"/></attribute>
  <attribute id="refresh" selected="60"/>
  <attribute id="viewdist" selected="300"/>
  <attribute id="texturequality" selected="2"><option id="0"/><option id="1"/><option id="2"/><option id="3"/></attribute>
  <attribute id="sound" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
</systemconfig></appconfig>)";

} // namespace

bool Game::PreStartup(Fm3::CommandLine& commandLine)
{
    if (!Application::PreStartup(commandLine))
        return false;
    if (!mpAppConfig)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(SystemConfigDefaults);
        mpAppConfig = new ApplicationConfig(document);
    }
    return true;
}

bool Game::Startup(Fm3::CommandLine&)
{
    // The display settings of the system configuration.
    Fm3::System* system = Fm3::System::Current();
    Fm3::SystemConfig* config = GetSystemConfig();
    if (system && config)
    {
        Fm3::DisplayMode mode;
        mode.width = 640;
        mode.height = 480;
        std::string text;
        config->GetSelectedOptionString(Fm3::String("resolution"), text);
        const std::size_t cross = text.find('x');
        if (cross != std::string::npos && text.find('x', cross + 1) == std::string::npos)
        {
            const int width = std::atoi(text.substr(0, cross).c_str());
            const int height = std::atoi(text.substr(cross + 1).c_str());
            if (width > 0 && height > 0)
            {
                mode.width = width;
                mode.height = height;
            }
        }
        config->GetSelectedOptionString(Fm3::String("colordepth"), text);
        mode.colorDepth = text.empty() ? 16 : std::atoi(text.c_str());
        config->GetSelectedOptionString(Fm3::String("fullscreen"), text);
        mode.fullscreen = text == "on" ? 1 : 0;
        config->GetSelectedOptionString(Fm3::String("refresh"), text);
        mode.refreshRate = text.empty() ? 60 : std::atoi(text.c_str());
        Fm3::RendererSettings settings;
        settings.value[1] = 3;
        settings.value[2] = 1;
        settings.value[3] = 1;
        system->SetDisplaySettings(mode, settings);
    }
    return true;
}

bool Game::PostStartup(Fm3::CommandLine& commandLine)
{
    if (!Application::PostStartup(commandLine))
        return false;
    delete SetMode(new SceneStandInMode(224));
    return true;
}

Fm3::Launcher* Game::CreateLauncher(Fm3::CommandLine&)
{
    return nullptr;
}

Fm3::GuiSystemInterface* Game::CreateGuiSystem(Fm3::FileIO*)
{
    return nullptr;
}

Fm3::TextTableInterface* Game::LoadTexts(Fm3::FileIO*)
{
    return nullptr;
}
