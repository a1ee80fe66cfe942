#pragma once

// Test support for the object-stream loader: a file access that reads plain
// files and records the names it was asked for, and a small scene saved as a
// set of ".fmof" files (a root stream and the stream its mesh data goes to).

#include "engine/platform/TempDirectory.h"

#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/services/files/FileIO.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LoaderTesting
{

// Reads the named file from the disk as it is (no search paths, no
// descrambling) and records every name it was asked for.
class PlainFileIO : public Fm3::FileIO
{
public:
    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            requested.push_back(name.GetText());
        }
        return Fm3::System::Load(name.GetText(), data, length);
    }

    std::vector<std::string> Requested()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return requested;
    }

private:
    std::mutex mutex;
    std::vector<std::string> requested;
};

inline void InstallSceneFactories()
{
    Fm3::Node::InitializeFactory();
    Fm3::TriMesh::InitializeFactory();
    Fm3::Vector3fArray::InitializeFactory();
    Fm3::IntArray::InitializeFactory();
    Fm3::SphereBV::InitializeFactory();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A root node "track" holding a node "body" that holds a triangle mesh; the
// mesh's vertex and index arrays go to a stream named after the mesh. Each
// stream of the group is written to directory/<stream name>.fmof; returns
// the stream names in group order. A stream name that would reach outside
// the directory is saved but not written.
inline std::vector<std::string> SaveScene(const std::string& directory, const char* meshName = "mesh")
{
    using namespace Fm3;
    Vector3f* corners = static_cast<Vector3f*>(System::Allocate(3 * sizeof(Vector3f)));
    corners[0] = Vector3f(0, 0, 0);
    corners[1] = Vector3f(1, 0, 0);
    corners[2] = Vector3f(0, 1, 0);
    std::int32_t* triangle = static_cast<std::int32_t*>(System::Allocate(3 * sizeof(std::int32_t)));
    triangle[0] = 0;
    triangle[1] = 1;
    triangle[2] = 2;
    // External references resolve by object name, so the arrays need their own.
    Pointer<Vector3fArray> vertices(new Vector3fArray(3, corners, 1));
    vertices->SetName(String("vertices"));
    Pointer<IntArray> indices(new IntArray(3, triangle, 1));
    indices->SetName(String("indices"));
    Pointer<TriMesh> mesh(new TriMesh(vertices, indices, false, false));
    mesh->SetName(String(meshName));
    Pointer<Node> body(new Node);
    body->SetName(String("body"));
    body->AttachChild(mesh);
    Pointer<Node> root(new Node);
    root->SetName(String("track"));
    root->AttachChild(body);

    StreamGroup group(String("track"));
    group.Insert(root);
    group.DistributeObjects();
    std::vector<std::string> names = {"track", meshName};
    for (const std::string& name : names)
    {
        Stream* stream = group.GetStream(String(name.c_str()));
        EXPECT_NE(stream, nullptr) << name;
        if (!stream)
            continue;
        char* buffer = nullptr;
        int length = 0;
        EXPECT_TRUE(stream->Save(buffer, length)) << name;
        // A name that would leave the directory is never written.
        if (name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos)
            WriteFile(directory + "/" + name + ".fmof",
                      std::string(buffer ? buffer : "", static_cast<std::size_t>(length)));
        System::Deallocate(buffer);
    }
    return names;
}

// Polls until the condition holds or five seconds have passed.
template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace LoaderTesting
