/*
 * Checks which back end the sound option of the system configuration yields. Each case builds a
 * small XML configuration, hands it to SoundRenderer::Create and examines the result through
 * dynamic casts and its initialised and enabled state. The mixer on a wave file is set up before
 * the first renderer and outlives them all.
 */
#include "engine/platform/sound/BassRendererTestSupport.h"

#include "engine/services/config/SystemConfig.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/platform/sound/Bass3dRenderer.h"
#include "engine/platform/sound/BassStereoRenderer.h"
#include "engine/platform/sound/SoundRendererCreation.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

using namespace Fm3;

namespace
{

// The configuration with "sound" selected as given, or without the option.
std::unique_ptr<SystemConfig> Config(TiXmlDocument& defaults, const char* sound)
{
    std::string xml = "<appconfig><systemconfig>";
    if (sound)
        xml += std::string("<attribute id=\"sound\" selected=\"") + sound + "\"/>";
    xml += "</systemconfig></appconfig>";
    defaults.Parse(xml.c_str());
    // The second argument points into the caller's document; the test declares that document
    // before the configuration, so it is destroyed after it.
    return std::make_unique<SystemConfig>(new TiXmlDocument("SystemConfig.xml"),
                                          defaults.FirstChildElement()->FirstChildElement("systemconfig"));
}

TEST(SoundRendererCreation, TheSoundOptionChoosesTheBackEnd)
{
    SoundTesting::MixerOnWaveFile wave;
    struct Case
    {
        const char* sound;
        bool made;
        bool enabled;
        bool stereo;
    };
    // "0" still makes an initialised renderer, only a disabled one. An unknown value such as "7"
    // and a missing option both give null.
    const Case cases[] = {{"0", true, false, false},
                          {"1", true, true, false},
                          {"2", true, true, true},
                          {"7", false, false, false},
                          {nullptr, false, false, false}};
    for (const Case& c : cases)
    {
        TiXmlDocument defaults;
        std::unique_ptr<SystemConfig> config = Config(defaults, c.sound);
        std::unique_ptr<SoundRenderer> renderer(SoundRenderer::Create(config.get()));
        const std::string what = c.sound ? c.sound : "none";
        ASSERT_EQ(renderer != nullptr, c.made) << what;
        if (!renderer)
            continue;
        // This holds for "2" as well, so only the next cast tells stereo from 3D.
        EXPECT_NE(dynamic_cast<Bass3dRenderer*>(renderer.get()), nullptr) << what;
        EXPECT_EQ(dynamic_cast<BassStereoRenderer*>(renderer.get()) != nullptr, c.stereo) << what;
        EXPECT_TRUE(renderer->IsInitialized()) << what;
        EXPECT_EQ(renderer->IsEnabled(), c.enabled) << what;
    }
}

} // namespace
