#pragma once

// Test support of the edition's screens: the whole edition written once per
// test program into a folder of its own, and a running system over it (the
// files read from that folder, the text table of "strings.xml" for a
// language) with a GUI system started over "gui/gui.xml" that knows the
// game's colour names and dialog kinds. Lines logged meanwhile are kept.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/text/TextTable.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/runtime/system/XmlLoading.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/files/FileIO.h"
#include "tools/demodata/EditionTestSupport.h"
#include "tools/demodata/gui/screens/CommonScreens.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/gui/screens/MenuScreens.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ScreenTesting
{

// The edition's screens, written once for the whole test program.
inline const std::string& EditionFolder()
{
    static const std::string folder = []
    {
        const std::string made = MakeTempDirectory("screens") + "/data";
        EditionTesting::WriteScreens(made);
        return made;
    }();
    return folder;
}

// The whole edition (scenes, flags, sounds and videos too), written once
// for the whole test program.
inline const std::string& WholeEditionFolder()
{
    static const std::string folder = []
    {
        const std::string made = MakeTempDirectory("edition") + "/data";
        EditionTesting::WriteEdition(made);
        return made;
    }();
    return folder;
}

// The definitions of the menu pages and of the boxes common to all modes.
inline std::vector<DemoData::ScreenDefinition> MenuAndCommonScreens()
{
    std::vector<DemoData::ScreenDefinition> definitions = DemoData::MenuScreens::File().definitions;
    for (const DemoData::ScreenDefinition& definition : DemoData::CommonScreens::File().definitions)
        definitions.push_back(definition);
    return definitions;
}

// Reads files by their names relative to a folder, as the game's file
// access reads them from its data folder.
class FolderFiles : public Fm3::FileIO
{
public:
    explicit FolderFiles(std::string folder) : folder(std::move(folder)) {}

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        return Fm3::SystemCalls::Load((folder + "/" + name.GetText()).c_str(), data, length);
    }

private:
    std::string folder;
};

// The game's dialog kinds, made as plain dialogs; a "messagebox" takes only
// an "id", a "width" and a "height", as the game's does.
inline Fm3::GuiElement* CreateGameDialog(Fm3::GuiSystem* gui, TiXmlElement* xml)
{
    if (std::strcmp(xml->Value(), "messagebox") == 0)
    {
        if (!xml->Attribute("id") || !xml->Attribute("width"))
            return nullptr;
        for (const TiXmlAttribute* a = xml->FirstAttribute(); a; a = a->Next())
        {
            const std::string name = a->Name();
            if (name != "id" && name != "width" && name != "height")
            {
                Fm3::Log::Error("messagebox: unknown Attribute. %s", name.c_str());
                return nullptr;
            }
        }
    }
    return Fm3::GuiDialog::Create(gui, xml);
}

// The GUI system with the game's colour names and dialog kinds.
class GameLikeGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;

    bool Initialize(TiXmlElement* root, ApplicationConfig* config) override
    {
        for (const char* kind : {"profilemenu", "registration", "optionssoundmenu", "messagebox"})
            RegisterFactory(Fm3::String(kind), &CreateGameDialog);
        const bool started = GuiSystem::Initialize(root, config);
        AddGuiElements(Fm3::String("gui/flags"));
        return started;
    }

    Fm3::ColorRGBA ParseColor(const Fm3::String& text) override
    {
        const std::string name = text.GetText();
        if (name == "text" || name == "hover" || name == "white")
            return Fm3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        if (name == "shadow" || name == "link")
            return Fm3::ColorRGBA(0.0f, 0.31f, 0.49f, 1.0f);
        if (name == "black")
            return Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        if (name == "blue" || name == "player")
            return Fm3::ColorRGBA(40 / 255.0f, 80 / 255.0f, 240 / 255.0f, 1.0f);
        if (name == "cyan" || name == "ghost")
            return Fm3::ColorRGBA(85 / 255.0f, 195 / 255.0f, 1.0f, 1.0f);
        if (name == "green")
            return Fm3::ColorRGBA(85 / 255.0f, 1.0f, 90 / 255.0f, 1.0f);
        if (name == "red")
            return Fm3::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
        return GuiSystem::ParseColor(text);
    }
};

// The game-like GUI that notes every dialog and HUD it creates, hides, shows
// or closes and every alias set, as "gui ..." lines of the journal.
class JournalingGui : public GameLikeGui
{
public:
    JournalingGui(Fm3::FileIO* files, std::vector<std::string>* journal)
        : GameLikeGui(files), journal(journal)
    {
    }

    bool SetAlias(const Fm3::String& id, const Fm3::String& target) override
    {
        journal->push_back(std::string("gui alias ") + id.GetText() + " " + target.GetText());
        return GameLikeGui::SetAlias(id, target);
    }
    Fm3::GuiDialog* CreateDialog(const Fm3::String& name, bool modal, const Fm3::String& tag,
                                 int linkAnimation) override
    {
        journal->push_back(std::string("gui dialog ") + name.GetText() + " modal " + std::to_string(modal) +
                           " tag '" + tag.GetText() + "' link " + std::to_string(linkAnimation));
        return GameLikeGui::CreateDialog(name, modal, tag, linkAnimation);
    }
    Fm3::GuiHUD* CreateHud(const Fm3::String& name, int linkAnimation, int horizontal, int vertical,
                           float margin) override
    {
        char line[160];
        std::snprintf(line, sizeof line, "gui hud %s %d %d %d %g", name.GetText(), linkAnimation, horizontal,
                      vertical, static_cast<double>(margin));
        journal->push_back(line);
        return GameLikeGui::CreateHud(name, linkAnimation, horizontal, vertical, margin);
    }
    bool CloseDialog(Fm3::GuiElement* dialog, int closeAnimation) override
    {
        journal->push_back("gui close " + NameOf(dialog) + " " + std::to_string(closeAnimation));
        return GameLikeGui::CloseDialog(dialog, closeAnimation);
    }
    bool HideDialog(Fm3::GuiDialog* dialog) override
    {
        journal->push_back("gui hide " + NameOf(dialog));
        return GameLikeGui::HideDialog(dialog);
    }
    bool ShowDialog(Fm3::GuiDialog* dialog) override
    {
        journal->push_back("gui show " + NameOf(dialog));
        return GameLikeGui::ShowDialog(dialog);
    }

    static std::string NameOf(Fm3::GuiElement* element)
    {
        return element ? std::string(element->GetName().GetText()) : std::string("<null>");
    }

protected:
    std::vector<std::string>* journal;
};

// A running system over the written edition's screens (or the whole
// edition), for one language.
class ScreenFixture : public testing::Test
{
protected:
    void Start(const char* language = "en", bool wholeEdition = false)
    {
        EditionTesting::InstallFactories();
        const std::string& folder = wholeEdition ? WholeEditionFolder() : EditionFolder();
        files = new FolderFiles(folder);
        fileIO = files;
        strings.reset(
            Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Texts), files, &application));
        ASSERT_NE(strings, nullptr);
        layouts.reset(
            Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), files, &application));
        ASSERT_NE(layouts, nullptr);
        texts = new Fm3::TextTable(strings->FirstChildElement());
        texts->SetEdition(Fm3::String("demo"));
        texts->SetLanguage(Fm3::String(language));
        ASSERT_TRUE(system.Startup(fileIO, commandLine, texts, nullptr, &application));
        system.renderer = &renderer;
        gui = std::make_unique<GameLikeGui>(files);
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
    }

    void TearDown() override
    {
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        gui.reset();
        system.renderer = nullptr;
    }

    // Opens the definition as the game does; null when it was not made.
    Fm3::GuiContainer* Open(const DemoData::ScreenDefinition& definition)
    {
        const Fm3::String id(definition.id.c_str());
        switch (definition.kind)
        {
            case DemoData::ScreenKind::Dialog:
                return gui->CreateDialog(id, false, Fm3::String(definition.tag.c_str()), 0);
            case DemoData::ScreenKind::Hud:
                return gui->CreateHud(id, 0, 1, 1, 0.0f);
            case DemoData::ScreenKind::Element:
                break;
        }
        Fm3::GuiElement* element = gui->CreateElement(id, Fm3::String(definition.tag.c_str()), 1.0f);
        if (!element)
            return nullptr;
        made.emplace_back(element);
        return dynamic_cast<Fm3::GuiContainer*>(element);
    }

    // The texts of the container (and of everything in it) that show their
    // own id, by their names.
    static std::vector<std::string> RawIds(Fm3::GuiContainer* container)
    {
        std::vector<std::string> raw;
        Fm3::Array<Fm3::GuiElement*> shown;
        container->CollectElements(Fm3::GuiText::ClassType(), shown);
        for (int i = 0; i < shown.GetQuantity(); ++i)
        {
            auto* text = static_cast<Fm3::GuiText*>(shown[i]);
            const std::string name = text->GetName().GetText();
            if (!name.empty() && SystemDoubles::Narrow(text->GetText()) == name)
                raw.push_back(name);
        }
        return raw;
    }

    // The buttons of the container (links, radios and check boxes among
    // them) that have no room to be seen or pressed, by their names.
    static std::vector<std::string> Unpressable(Fm3::GuiContainer* container)
    {
        std::vector<std::string> found;
        Fm3::Array<Fm3::GuiElement*> buttons;
        container->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            if (!(buttons[i]->GetWidth() > 0.0f) || !(buttons[i]->GetHeight() > 0.0f))
                found.push_back(buttons[i]->GetName().GetText());
        }
        return found;
    }

    // The buttons of the container whose label was shrunk to fit (scale
    // below 1), each with its label.
    static std::vector<std::string> ShrunkenLabels(Fm3::GuiContainer* container)
    {
        std::vector<std::string> found;
        Fm3::Array<Fm3::GuiElement*> buttons;
        container->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            auto* button = static_cast<Fm3::GuiButton*>(buttons[i]);
            if (button->GetScale() < 1.0f)
                found.push_back(std::string(button->GetName().GetText()) + " \"" +
                                SystemDoubles::Narrow(button->GetText()) + "\"");
        }
        return found;
    }

    // The window sizes the edition is played at, wide (4:3) and narrow (5:4):
    // the texts keep their height in the window's height, so a caption takes
    // more of the width in the narrower window.
    struct WindowSize
    {
        int width;
        int height;
    };
    static constexpr WindowSize WindowSizes[] = {{800, 600}, {1280, 1024}};

    // Lays out what opens from now on for a window of that size.
    void SetWindow(const WindowSize& size)
    {
        system.width = size.width;
        system.height = size.height;
    }

    // Fails for every caption of the screen that is shrunk below its size or
    // runs into its button's ends; the window names the size laid out.
    void ExpectCaptionsFit(Fm3::GuiContainer* screen, const std::string& id, const std::string& window)
    {
        for (const std::string& label : ShrunkenLabels(screen))
            ADD_FAILURE() << id << ": " << label << window;
        for (const std::string& label : CrampedCaptions(screen))
            ADD_FAILURE() << id << ": " << label << " runs into the button's ends" << window;
    }

    // The buttons and choices of the container whose caption runs into the
    // round ends of its picture: a caption leaves half the button's height
    // clear at either end, measured in the window's pixels. Round buttons
    // for one sign (less than twice as wide as high), links and check boxes
    // keep their own looks.
    std::vector<std::string> CrampedCaptions(Fm3::GuiContainer* container)
    {
        const float pixelsAcross = static_cast<float>(system.GetWidth());
        const float pixelsDown = static_cast<float>(system.GetHeight());
        std::vector<std::string> found;
        Fm3::Array<Fm3::GuiElement*> buttons;
        container->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            auto* button = static_cast<Fm3::GuiButton*>(buttons[i]);
            if (button->IsKindOf(Fm3::GuiAHref::ClassType()) || button->IsKindOf(Fm3::GuiCheckBox::ClassType()) ||
                button->IsKindOf(Fm3::GuiSlider::ClassType()))
                continue;
            const std::u16string& caption = button->GetText();
            const float width = button->GetWidth() * pixelsAcross;
            const float height = button->GetHeight() * pixelsDown;
            if (caption.empty() || !button->GetFont() || width < 2.0f * height)
                continue;
            const float captionWidth =
                button->GetScale() *
                button->GetFont()->GetTextWidth(caption, 0, static_cast<int>(caption.size())) * pixelsAcross;
            if (captionWidth + height > width)
                found.push_back(std::string(button->GetName().GetText()) + " \"" + SystemDoubles::Narrow(caption) +
                                "\"");
        }
        return found;
    }

    // The texts of the container meant for one line that were broken onto
    // more, each with its text.
    static std::vector<std::string> BrokenOneLineTexts(Fm3::GuiContainer* container)
    {
        std::vector<std::string> found;
        Fm3::Array<Fm3::GuiElement*> texts;
        container->CollectElements(Fm3::GuiText::ClassType(), texts);
        for (int i = 0; i < texts.GetQuantity(); ++i)
        {
            auto* text = static_cast<Fm3::GuiText*>(texts[i]);
            if (text->GetMaxLines() <= 1 && text->GetShownLineQuantity() > 1)
                found.push_back(std::string(text->GetName().GetText()) + " \"" +
                                SystemDoubles::Narrow(text->GetText()) + "\"");
        }
        return found;
    }

    // The sliders of the container that run in no groove: a picture of the
    // container around the slider, at most twice its height.
    static std::vector<std::string> SlidersWithoutAGroove(Fm3::GuiContainer* container)
    {
        constexpr float Slack = 0.001f;
        std::vector<std::string> found;
        Fm3::Array<Fm3::GuiElement*> sliders;
        container->CollectElements(Fm3::GuiSlider::ClassType(), sliders);
        Fm3::Array<Fm3::GuiElement*> pictures;
        container->CollectElements(Fm3::GuiImage::ClassType(), pictures);
        for (int i = 0; i < sliders.GetQuantity(); ++i)
        {
            float x = 0.0f;
            float y = 0.0f;
            sliders[i]->GetAbsolutePosition(x, y);
            bool inGroove = false;
            for (int k = 0; k < pictures.GetQuantity() && !inGroove; ++k)
            {
                float px = 0.0f;
                float py = 0.0f;
                pictures[k]->GetAbsolutePosition(px, py);
                inGroove = px <= x + Slack && py <= y + Slack &&
                           px + pictures[k]->GetWidth() >= x + sliders[i]->GetWidth() - Slack &&
                           py + pictures[k]->GetHeight() >= y + sliders[i]->GetHeight() - Slack &&
                           pictures[k]->GetHeight() <= 2.0f * sliders[i]->GetHeight();
            }
            if (!inGroove)
                found.push_back(sliders[i]->GetName().GetText());
        }
        return found;
    }

    SystemDoubles::Journal journal;
    SystemDoubles::TestApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    Fm3::NullRenderer renderer{new Fm3::TextureManager};
    FolderFiles* files = nullptr;
    Fm3::Pointer<Fm3::FileIO> fileIO;
    std::unique_ptr<TiXmlDocument> strings;
    std::unique_ptr<TiXmlDocument> layouts;
    Fm3::TextTable* texts = nullptr;
    CapturedLog log;
    std::unique_ptr<GameLikeGui> gui;
    std::vector<std::unique_ptr<Fm3::GuiElement>> made;
};

} // namespace ScreenTesting
