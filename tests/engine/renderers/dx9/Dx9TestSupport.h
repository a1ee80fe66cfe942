#pragma once

// Test support for the Direct3D 9 renderer: the recording Direct3D object
// installed for each test, a window that records where it was put, a texture
// manager that counts what the renderer asks of it, and a renderer that lets
// tests set its current geometry and keep device buffers for an array.

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dRecording.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/RecordingDevice.h"
#include "compat/d3d9/RecordingDirect3D.h"
#include "engine/renderers/dx9/Dx9ArrayBinding.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/texture/TextureManager.h"
#include "tests/engine/foundation/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Dx9Testing
{

class RecordingWindow : public Fm3::DeviceWindow
{
public:
    Fm3::RECT rect{10, 20, 810, 620};
    std::vector<std::string> calls;
    Fm3::RECT placedAt{};

    void Show() override { calls.push_back("show"); }
    void Activate() override { calls.push_back("activate"); }
    bool GetRect(Fm3::RECT& out) override
    {
        calls.push_back("rect");
        out = rect;
        return true;
    }
    void Place(const Fm3::RECT& where) override
    {
        calls.push_back("place");
        placedAt = where;
        rect = where;
    }
};

struct ManagerCounts
{
    int initialized = 0;
    int releasedAll = 0;
    int deleted = 0;
};

class CountingTextureManager : public Fm3::TextureManager
{
public:
    explicit CountingTextureManager(ManagerCounts& counts) : counts(counts) {}
    ~CountingTextureManager() override { ++counts.deleted; }

    void Initialize(Fm3::Renderer* renderer) override
    {
        ++counts.initialized;
        TextureManager::Initialize(renderer);
    }
    void ReleaseAll() override
    {
        ++counts.releasedAll;
        TextureManager::ReleaseAll();
    }

private:
    ManagerCounts& counts;
};

class TestDx9Renderer : public Fm3::Dx9Renderer
{
public:
    using Dx9Renderer::Dx9Renderer;

    void MakeCurrent(Fm3::Geometry* geometry) { currentGeometry = geometry; }
    void MakeCurrent(Fm3::LockableGeometry* geometry) { currentLockableGeometry = geometry; }
    // Marks a texture unit on, as a texture of the draw would.
    void SwitchUnit(int unit, bool on) { units[static_cast<std::size_t>(unit)].enabled = on ? 1 : 0; }
    void SetReverseCulling(bool on) { reverseCulling = on ? 1 : 0; }

    // Keeps a vertex buffer and a declaration of the device for the array,
    // as a draw would.
    void KeepBuffersFor(Fm3::Vector3fArray* array)
    {
        auto* record = new Fm3::Dx9ArrayBinding;
        device->CreateVertexBuffer(36, Fm3::D3DUSAGE_WRITEONLY, 0, Fm3::D3DPOOL_MANAGED,
                                   &record->vertexBuffer, nullptr);
        const Fm3::D3DVERTEXELEMENT9 elements[] = {
            {0, 0, Fm3::D3DDECLTYPE_FLOAT3, Fm3::D3DDECLMETHOD_DEFAULT, Fm3::D3DDECLUSAGE_POSITION, 0},
            {0xFF, 0, Fm3::D3DDECLTYPE_UNUSED, 0, 0, 0}};
        device->CreateVertexDeclaration(elements, &record->declaration);
        ++vertexBufferCount;
        ++declarationCount;
        array->GetRendererBindings().Add(new Fm3::RendererBinding(this, array, Fm3::Dx9ResourceIdOf(record)));
        GetResourceSet<Fm3::Vector3fArray>().Insert(array);
    }
};

// Installs the recording Direct3D object with a fresh record for each test,
// and a log file the test can read.
class Dx9Test : public ::testing::Test
{
protected:
    void SetUp() override { Fm3::RecordingDirect3D::Install(recording); }
    void TearDown() override
    {
        Fm3::RecordingDirect3D::Install(nullptr);
        Fm3::D3d9Layer::SetPresent(true);
    }

    static Fm3::RendererSettings Settings(bool fullscreen, int colour = 0, int multisampling = 0)
    {
        Fm3::RendererSettings settings;
        settings.value[0] = colour;
        settings.value[4] = multisampling;
        settings.value[6] = fullscreen ? 1 : 0;
        settings.value[7] = 75;
        return settings;
    }

    std::unique_ptr<TestDx9Renderer> Make(const Fm3::RendererSettings& settings, int width = 800,
                                          int height = 600, bool searchPerfHud = true)
    {
        return std::make_unique<TestDx9Renderer>(&window, settings, width, height,
                                                 new CountingTextureManager(counts), searchPerfHud);
    }

    Fm3::RecordingDevice& Device() { return *recording->device; }

    // Whether the log holds the line.
    bool Logged(const std::string& line) const
    {
        const std::u16string text = log.Text();
        return text.find(std::u16string(line.begin(), line.end())) != std::u16string::npos;
    }
    int LoggedCount(const std::string& line) const
    {
        const std::u16string text = log.Text();
        const std::u16string wanted(line.begin(), line.end());
        int count = 0;
        for (std::size_t at = text.find(wanted); at != std::u16string::npos; at = text.find(wanted, at + 1))
            ++count;
        return count;
    }

    LogTesting::LogCapture log;
    std::shared_ptr<Fm3::D3dRecording> recording = std::make_shared<Fm3::D3dRecording>();
    RecordingWindow window;
    ManagerCounts counts;
};

} // namespace Dx9Testing
