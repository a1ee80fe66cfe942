#pragma once

// What the button tests share: the text tests' GUI (its font, files and text
// table) with scene models built in the test in place of the model files,
// named colours of its own, and a record of the commands the elements raise;
// dialogs made and linked from layout definitions written in the test; and
// mouse and key events aimed at an element.

#include "tests/engine/gui/system/GuiSystemTestSupport.h"
#include "tests/engine/gui/widget/TextTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/state/FogState.h"

#include <string>
#include <vector>

namespace ButtonTests
{

// Engine key ids.
constexpr int KeyRight = 12;
constexpr int KeyUp = 13;
constexpr int KeyLeft = 14;
constexpr int KeyDown = 15;
constexpr int KeyEscape = 16;
constexpr int KeyEnter = 17;
constexpr int KeyTab = 18;
constexpr int KeyPadEnter = 54;
constexpr int KeyCharacter = 56;

// The named colours of the test GUI.
const Fm3::ColorRGBA TextColour(1.0f, 1.0f, 1.0f, 1.0f);
const Fm3::ColorRGBA ShadowColour(0.0f, 0.0f, 0.0f, 1.0f);
const Fm3::ColorRGBA LinkColour(0.0f, 0.0f, 1.0f, 1.0f);
const Fm3::ColorRGBA HoverColour(1.0f, 0.0f, 0.0f, 1.0f);

inline bool Same(const Fm3::ColorRGBA& a, const Fm3::ColorRGBA& b)
{
    return !(a != b);
}

// The GUI over the models of the test: "gui/gui" is the given node; the
// commands raised are recorded by the name of their source.
class ButtonGui : public TextTests::TextGui
{
public:
    ButtonGui(Fm3::FileIO* files, Fm3::Node* models, std::vector<std::string>& commands)
        : TextGui(files), models(models), commands(commands)
    {
    }

    void AddGuiElements(const Fm3::String& path) override
    {
        if (path == Fm3::String("gui/gui") && models)
            modelRoots.Append(Fm3::Pointer<Fm3::Node>(models));
    }
    Fm3::ColorRGBA ParseColor(const Fm3::String& text) override
    {
        const std::string name = text.GetText();
        if (name == "text")
            return TextColour;
        if (name == "shadow")
            return ShadowColour;
        if (name == "link")
            return LinkColour;
        if (name == "hover")
            return HoverColour;
        return GuiSystem::ParseColor(text);
    }
    bool SendCommand(Fm3::GuiElement* source) override
    {
        commands.push_back(source->GetName().GetText());
        return true;
    }

private:
    Fm3::Node* models;
    std::vector<std::string>& commands;
};

// A picture as the GUI models hold one: a node named name whose mesh is a
// quad one unit wide and 1 / aspect high (extra x positions add columns of
// vertices along its top edge).
inline Fm3::Pointer<Fm3::Node> MakePicture(const char* name, float aspect, std::vector<float> columns = {})
{
    std::vector<Fm3::Vector3f> points = {{0.0f, 0.0f, 0.0f},          {1.0f, 0.0f, 0.0f},
                                         {0.0f, 1.0f / aspect, 0.0f}, {1.0f, 0.0f, 0.0f},
                                         {1.0f, 1.0f / aspect, 0.0f}, {0.0f, 1.0f / aspect, 0.0f}};
    for (float x : columns)
    {
        points.push_back({x, 0.0f, 0.0f});
        points.push_back({x, 0.0f, 0.0f});
        points.push_back({x, 1.0f / aspect, 0.0f});
    }
    Fm3::Pointer<Fm3::TriMesh> mesh = GuiSystemTests::MakeMesh((std::string(name) + "_mesh").c_str(), points);
    Fm3::Pointer<Fm3::Node> picture(new Fm3::Node);
    picture->SetName(Fm3::String(name));
    picture->AttachChild(mesh);
    return picture;
}

class ButtonFixture : public TextTests::TextFixture
{
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        Fm3::Polyline::InitializeFactory();
        models = new Fm3::Node;
    }

    void TearDown() override
    {
        TextFixture::TearDown();
        models = nullptr;
    }

public:
    // A picture of the models; the four state pictures of a base name.
    void AddPicture(const char* name, float aspect, std::vector<float> columns = {})
    {
        models->AttachChild(MakePicture(name, aspect, std::move(columns)));
    }
    void AddStates(const std::string& base, float aspect)
    {
        for (const char* suffix : {"_n", "_mo", "_dwn", "_dwnmo"})
            AddPicture((base + suffix).c_str(), aspect);
    }

protected:
    // Starts the GUI over the definitions (the children of one wrapper
    // element) on a window of the size.
    void Begin(const std::string& definitions, int windowWidth = 640, int windowHeight = 640)
    {
        system.width = windowWidth;
        system.height = windowHeight;
        layout.Parse(("<gui>" + definitions + "</gui>").c_str());
        ASSERT_FALSE(layout.Error()) << layout.ErrorDesc();
        gui = std::make_unique<ButtonGui>(files, models, commands);
        ASSERT_TRUE(gui->Initialize(layout.RootElement()->FirstChildElement(), nullptr));
    }

    // The dialog of the name, made and linked.
    Fm3::GuiDialog* Open(const char* name)
    {
        dialog = gui->CreateDialog(Fm3::String(name), false, Fm3::String("dialog"), 0);
        gui->Update(0.0);
        return dialog;
    }

    template <typename T = Fm3::GuiButton>
    T* Find(const char* id)
    {
        Fm3::GuiElement* found = dialog ? dialog->FindElementByName(Fm3::String(id)) : nullptr;
        return found && found->IsKindOf(T::ClassType()) ? static_cast<T*>(found) : nullptr;
    }

    // The centre of the element on the screen, or a point to its right
    // outside it.
    static Fm3::MouseEvent Pointer(const Fm3::GuiElement* element, bool inside)
    {
        float x = 0.0f;
        float y = 0.0f;
        element->GetAbsolutePosition(x, y);
        x += inside ? element->GetWidth() / 2.0f : element->GetWidth() + 0.01f;
        y += element->GetHeight() / 2.0f;
        return Fm3::MouseEvent(x, y);
    }

    // The left mouse button pressed or released over the element (or beside
    // it); whether the GUI took it.
    bool Mouse(const Fm3::GuiElement* element, bool pressed, bool inside = true)
    {
        Fm3::KeyEvent event(1, 1, u'\0', pressed ? 1 : 0, Pointer(element, inside));
        return gui->HandleEvent(&event);
    }
    bool MoveTo(const Fm3::GuiElement* element, bool inside)
    {
        Fm3::MouseEvent event = Pointer(element, inside);
        return gui->HandleEvent(&event);
    }
    bool Key(int keyId, bool pressed, char16_t character = u'\0')
    {
        Fm3::KeyEvent event(0, keyId, character, pressed ? 1 : 0, Fm3::MouseEvent(0.0f, 0.0f));
        return gui->HandleEvent(&event);
    }
    // Pressed and released.
    void Stroke(int keyId, char16_t character = u'\0')
    {
        Key(keyId, true, character);
        Key(keyId, false, character);
    }
    void Click(const Fm3::GuiElement* element)
    {
        Mouse(element, true);
        Mouse(element, false);
    }

    // The fog of a disabled button on the element's node; null when none.
    static Fm3::FogState* Fog(const Fm3::GuiElement* element)
    {
        return static_cast<Fm3::FogState*>(element->GetNode()->GetGlobalState(Fm3::GlobalState::Fog));
    }

    // The name of the picture a state node holds; empty without one.
    static std::string PictureOf(const Fm3::GuiButton* button, int state)
    {
        Fm3::Node* node = button->GetStateNode(state);
        if (!node || node->GetQuantity() == 0)
            return "";
        return node->GetChild(0)->GetName().GetText();
    }

    // The state nodes drawn now, by index.
    static std::vector<int> Shown(const Fm3::GuiButton* button)
    {
        std::vector<int> shown;
        for (int i = 0; i < 4; ++i)
        {
            Fm3::Node* node = button->GetStateNode(i);
            if (node && !node->forceCull)
                shown.push_back(i);
        }
        return shown;
    }

    Fm3::Pointer<Fm3::Node> models;
    std::vector<std::string> commands;
    Fm3::GuiDialog* dialog = nullptr;
};

} // namespace ButtonTests
