#pragma once

// What the element tests share: a running system with a window of a chosen
// size (the layout snaps to its pixels), a host that hands the elements their
// attribute reader, a loader that builds an element tree from XML text, and a
// plain element that records what reaches it.

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/element/GuiElementHost.h"
#include "engine/gui/element/GuiLayout.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/runtime/SystemDoubles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ElementTests
{

// Started as the running system for the life of the object.
class WindowSystem
{
public:
    WindowSystem(int width, int height) : system(&journal)
    {
        system.width = width;
        system.height = height;
        EXPECT_TRUE(system.Startup(new SystemDoubles::MemoryFileIO, commandLine, nullptr, nullptr, nullptr));
    }

private:
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    SystemDoubles::TestSystem system;
};

// Gives each element made under Make the reader of its XML element and
// collects the attribute problems the readers found.
class TestHost : public Fm3::GuiElementHost
{
public:
    Fm3::GuiDialog* GetLoadingDialog() override { return nullptr; }
    Fm3::XmlAttributeReader* GetAttributeReader() override { return reader.get(); }

    template <typename Maker>
    Fm3::GuiElement* Make(const TiXmlElement* xml, Maker make)
    {
        reader = std::make_unique<Fm3::XmlAttributeReader>(xml);
        Fm3::GuiElement* element = make();
        if (reader->CheckForErrors())
            problems.push_back(xml->Value());
        reader.reset();
        return element;
    }

    std::vector<std::string> problems;

private:
    std::unique_ptr<Fm3::XmlAttributeReader> reader;
};

// Keeps the size its attributes give; counts its layout passes and records
// the position of the events it is offered, answering `takes`.
class RecordingElement : public Fm3::GuiElement
{
public:
    RecordingElement(Fm3::GuiElementHost* host, const TiXmlElement* xml) : GuiElement(host, xml) {}

    void Update(float) override { ++updates; }
    bool HandleEvent(Fm3::Event* event) override
    {
        ++offered;
        float px = -1.0f;
        float py = -1.0f;
        hadPosition = GetEventPosition(event, px, py);
        lastX = px;
        lastY = py;
        return takes;
    }

    int updates = 0;
    int offered = 0;
    bool takes = false;
    bool hadPosition = false;
    float lastX = 0.0f;
    float lastY = 0.0f;
};

// A button made without XML and without GUI system (so without pictures),
// named and sized as a layout would make it.
class NamedButton : public Fm3::GuiButton
{
public:
    NamedButton(const char* id, float buttonWidth, float buttonHeight) : GuiButton(nullptr, nullptr)
    {
        name = id;
        width = buttonWidth;
        height = buttonHeight;
    }
};

// The same for a radio button of a group.
class NamedRadio : public Fm3::GuiRadio
{
public:
    NamedRadio(const char* id, const char* radioGroup, float buttonWidth, float buttonHeight)
        : GuiRadio(nullptr, nullptr)
    {
        name = id;
        group = radioGroup;
        width = buttonWidth;
        height = buttonHeight;
    }
};

// Builds the tree of "td", "tr", "layout", "el" (RecordingElement) and
// "button" (a button of the "width" and "height" given) elements, nodes
// included, as the GUI system would.
inline Fm3::GuiElement* Build(TestHost& host, const TiXmlElement* xml)
{
    const std::string tag = xml->Value();
    Fm3::GuiElement* element = host.Make(xml, [&]() -> Fm3::GuiElement* {
        if (tag == "td" || tag == "tr")
            return new Fm3::GuiContainer(&host, xml);
        if (tag == "layout")
            return new Fm3::GuiLayout(&host, xml);
        if (tag == "el")
            return new RecordingElement(&host, xml);
        double width = 0.0;
        double height = 0.0;
        xml->Attribute("width", &width);
        xml->Attribute("height", &height);
        const char* id = xml->Attribute("id");
        return new NamedButton(id ? id : "", static_cast<float>(width), static_cast<float>(height));
    });
    element->RecreateNode(nullptr);
    if (element->IsKindOf(Fm3::GuiContainer::ClassType()))
    {
        for (const TiXmlElement* child = xml->FirstChildElement(); child; child = child->NextSiblingElement())
            static_cast<Fm3::GuiContainer*>(element)->AddChild(Build(host, child));
    }
    return element;
}

// A parsed layout and the tree built from it; the tree is deleted with it.
class Tree
{
public:
    explicit Tree(const std::string& text)
    {
        document.Parse(text.c_str());
        EXPECT_FALSE(document.Error()) << document.ErrorDesc() << " in " << text;
        if (document.RootElement())
            root.reset(static_cast<Fm3::GuiContainer*>(Build(host, document.RootElement())));
    }

    Fm3::GuiContainer& Root() { return *root; }
    Fm3::GuiElement* Find(const char* name) { return root->FindElementByName(name); }
    template <typename T>
    T* Find(const char* name)
    {
        return static_cast<T*>(root->FindElementByName(name));
    }
    const std::vector<std::string>& Problems() const { return host.problems; }

private:
    TiXmlDocument document;
    TestHost host;
    std::unique_ptr<Fm3::GuiContainer> root;
};

} // namespace ElementTests
