#pragma once

// What the GUI system tests share: a running system with an application whose
// clock the test sets, a text table, files in memory and a null renderer; a
// GUI system started over layout definitions written in the test; a small
// element for the tag "item" that counts its deletions and the events it is
// offered; scene models saved as object streams; and the log lines written
// meanwhile.

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/platform/CapturedLog.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace GuiSystemTests
{

class ClockedApplication : public SystemDoubles::TestApplication
{
public:
    using Fm3::Application::time;
    using TestApplication::TestApplication;
};

// "item": takes the width it is given and a height of 0.1 unless it has one;
// its attribute "takes" (0 or 1) tells whether it handles the events it is
// offered; with "text" it looks that text up as it is made. A factory that
// is asked for the tag "broken" throws.
class ItemElement : public Fm3::GuiElement
{
public:
    ItemElement(Fm3::GuiSystem* gui, const TiXmlElement* xml) : GuiElement(gui, xml)
    {
        Fm3::String textId;
        if (Fm3::XmlAttributeReader* reader = gui->GetAttributeReader())
        {
            reader->ReadInt(&takes, Fm3::String("takes"), false, 0, 1);
            reader->ReadString(&textId, Fm3::String("text"), false);
        }
        if (textId.GetLength() > 0)
        {
            std::u16string text;
            gui->GetText(text, textId);
            shown = SystemDoubles::Narrow(text);
        }
    }
    ~ItemElement() override { ++deleted; }

    void Update(float given) override
    {
        width = given;
        if (height <= 0.0f)
            height = 0.1f;
    }
    bool HandleEvent(Fm3::Event*) override
    {
        ++offered;
        return takes != 0;
    }

    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
    {
        if (std::string(xml->Value()) == "broken")
            throw 1;
        return new ItemElement(gui, xml);
    }

    int takes = 0;
    std::string shown;
    static inline int deleted = 0;
    static inline int offered = 0;
};

// A triangle mesh over the given points, named.
inline Fm3::Pointer<Fm3::TriMesh> MakeMesh(const char* name, const std::vector<Fm3::Vector3f>& points)
{
    using namespace Fm3;
    const int count = static_cast<int>(points.size());
    Vector3f* corners = static_cast<Vector3f*>(System::Allocate(points.size() * sizeof(Vector3f)));
    std::int32_t* triangle =
        static_cast<std::int32_t*>(System::Allocate(points.size() * sizeof(std::int32_t)));
    for (int i = 0; i < count; ++i)
    {
        corners[i] = points[static_cast<std::size_t>(i)];
        triangle[i] = i;
    }
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(count, corners, 1), new IntArray(count, triangle, 1), false, false));
    mesh->SetName(String(name));
    return mesh;
}

// Writes the object stream set of the root into the files as the model
// path (without ".fmof"): the root stream and one stream for each of the
// named meshes, which the stream group gives streams of their own.
inline void SaveModel(SystemDoubles::MemoryFileIO& files, const std::string& path, Fm3::Object* root,
                      const std::vector<std::string>& meshes)
{
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const std::string base = path.substr(directory.size());
    Fm3::StreamGroup group{Fm3::String(base.c_str())};
    if (root)
        group.Insert(root);
    group.DistributeObjects();
    std::vector<std::string> names = meshes;
    names.insert(names.begin(), base);
    for (const std::string& name : names)
    {
        Fm3::Stream* stream = group.GetStream(Fm3::String(name.c_str()));
        ASSERT_NE(stream, nullptr) << name;
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(stream->Save(buffer, length)) << name;
        files.files[directory + name + ".fmof"] =
            std::string(buffer ? buffer : "", static_cast<std::size_t>(length));
        Fm3::System::Deallocate(buffer);
    }
}

// The null renderer, counting the scenes begun and ended and keeping the
// last camera.
class CountingRenderer : public Fm3::NullRenderer
{
public:
    CountingRenderer() : NullRenderer(new Fm3::TextureManager) {}

    bool SetCamera(Fm3::Camera* camera) override
    {
        ++begun;
        lastCamera = camera;
        return NullRenderer::SetCamera(camera);
    }
    void EndScene() override
    {
        ++ended;
        NullRenderer::EndScene();
    }

    int begun = 0;
    int ended = 0;
    Fm3::Camera* lastCamera = nullptr;
};

class GuiSystemFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // The scene models are read from object streams and copied through them.
        Fm3::Node::InitializeFactory();
        Fm3::TriMesh::InitializeFactory();
        Fm3::Vector3fArray::InitializeFactory();
        Fm3::IntArray::InitializeFactory();
        Fm3::SphereBV::InitializeFactory();
        ItemElement::deleted = 0;
        ItemElement::offered = 0;
        texts = new SystemDoubles::JournalTextTable(&journal);
        files = new SystemDoubles::MemoryFileIO;
        ASSERT_TRUE(system.Startup(files, commandLine, texts, nullptr, &application));
        system.renderer = &renderer;
    }

    void TearDown() override
    {
        gui.reset();
        system.renderer = nullptr;
    }

    // Starts the GUI (of the given kind) over the definitions (the children
    // of one wrapper element) with the configuration (null: none) and
    // registers "item" and "broken".
    template <typename Kind = Fm3::GuiSystem>
    void Start(const std::string& definitions, ApplicationConfig* config = nullptr)
    {
        layout.Parse(("<gui>" + definitions + "</gui>").c_str());
        ASSERT_FALSE(layout.Error()) << layout.ErrorDesc();
        gui = std::make_unique<Kind>(files);
        ASSERT_TRUE(gui->Initialize(layout.RootElement()->FirstChildElement(), config));
        gui->RegisterFactory(Fm3::String("item"), &ItemElement::Create);
        gui->RegisterFactory(Fm3::String("broken"), &ItemElement::Create);
    }

    Fm3::GuiDialog* Create(const char* name, bool modal = false, const char* tag = "dialog")
    {
        return gui->CreateDialog(Fm3::String(name), modal, Fm3::String(tag), 0);
    }

    // Whether a log line holds the text.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : log.lines)
        {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string Text(const char* id)
    {
        std::u16string text;
        last = gui->GetText(text, Fm3::String(id));
        return SystemDoubles::Narrow(text);
    }

    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    ClockedApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    CountingRenderer renderer;
    SystemDoubles::JournalTextTable* texts = nullptr;
    SystemDoubles::MemoryFileIO* files = nullptr;
    TiXmlDocument layout;
    CapturedLog log;
    bool last = false;
    std::unique_ptr<Fm3::GuiSystem> gui;
};

} // namespace GuiSystemTests
