#pragma once

// Test support: a profiles list over a document made from text, with a
// running test system whose scan codes are easy to tell apart (engine key
// id k gives 1000 + k, a character c gives 2000 + c) and an application
// whose edition "demo" has the avatar the test gives.

#include "engine/foundation/XmlTestSupport.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/runtime/startup/CommandLine.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/Profile.h"

#include <tinyxml.h>

#include <memory>
#include <string>

namespace ProfileTesting
{

constexpr int KeyScanBase = 1000;
constexpr int CharScanBase = 2000;

class KeySystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;

    int GetScanCode(int device, int keyId) override { return device == 0 ? KeyScanBase + keyId : -1; }
    int ScanCodeFromChar(char16_t character) override { return CharScanBase + character; }
};

// An application whose configuration has the edition "demo" with the
// given avatar element (none when empty).
class AvatarApplication : public SystemDoubles::TestApplication
{
public:
    AvatarApplication(SystemDoubles::Journal* journal, const std::string& avatar) : TestApplication(journal)
    {
        const std::string text =
            "<appconfig><editions><edition id=\"demo\">" + avatar + "</edition></editions></appconfig>";
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        auto* config = new AppConfig(document);
        parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
        config->SetAppContext(&parameters);
        mpAppConfig = config;
    }
};

class ProfileTest : public XmlTestSupport::XmlTest
{
protected:
    void SetUp() override { StartSystem(R"(<avatar dressCount="4" skiCount="3"/>)"); }

    // Runs a new system over an application with that avatar.
    void StartSystem(const std::string& avatar)
    {
        system.reset();
        application = std::make_unique<AvatarApplication>(&journal, avatar);
        system = std::make_unique<KeySystem>(&journal);
        Fm3::CommandLine commandLine("game -installation 00112233445566778899aabbccddeeff");
        ASSERT_TRUE(system->Startup(Fm3::Pointer<Fm3::FileIO>(new SystemDoubles::MemoryFileIO()), commandLine,
                                    nullptr, nullptr, application.get()));
        ClearLog();
    }

    // A new list over the document parsed from text (no text: an empty
    // document), named fileName.
    GameProfileConfig& Load(const std::string& text, const char* fileName = "ProfileConfig.xml")
    {
        auto* document = new TiXmlDocument(fileName);
        if (!text.empty())
        {
            document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
            EXPECT_FALSE(document->Error()) << document->ErrorDesc();
        }
        profiles = std::make_unique<GameProfileConfig>();
        EXPECT_TRUE(profiles->Load(document));
        return *profiles;
    }

    // The profile's element as it would be saved.
    static std::string Xml(Profile* profile) { return profile ? Print(*profile->GetElement()) : "(none)"; }

    // The value of an attribute of the profile's child element; "(none)"
    // when either is missing.
    static std::string Attribute(Profile* profile, const char* section, const char* name)
    {
        const TiXmlElement* element = profile ? profile->GetElement()->FirstChildElement(section) : nullptr;
        const char* value = element ? element->Attribute(name) : nullptr;
        return value ? value : "(none)";
    }

    SystemDoubles::Journal journal;
    std::unique_ptr<AvatarApplication> application;
    std::unique_ptr<KeySystem> system;
    std::unique_ptr<GameProfileConfig> profiles;
};

} // namespace ProfileTesting
