/*
 * Loads object streams through StreamLoader and checks how it splits a path, follows a reference
 * to a second stream and reports failure. A null task manager makes the load finish inside
 * CreateStreamLoader, so those tests read the result at once; the worker test must wait and then
 * stop the manager first. PlainFileIO records the requested names, which shows not only whether a
 * load worked but also which files it tried to open.
 */
#include "engine/platform/LoaderTestSupport.h"

#include "engine/foundation/LineCapture.h"

#include "engine/platform/loading/StreamLoader.h"
#include "engine/runtime/system/TaskManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using namespace LoaderTesting;

namespace
{

// Gives each test its own directory and file reader, so the list of requested files starts empty.
class StreamLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        directory = MakeTempDirectory("loader");
        ASSERT_FALSE(directory.empty());
        fileIO = new PlainFileIO;
    }

    std::string directory;
    Pointer<PlainFileIO> fileIO;
};

} // namespace

TEST_F(StreamLoaderTest, PathSplitsAtItsLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* directory;
        const char* baseName;
        const char* requested;
    };
    // Both slash and backslash separate, and only the last one splits. The directory keeps its own
    // separators but is joined to the name with a slash, so "data\\scene\\track1" asks for
    // "data\\scene/track1.fmof". Without a separator the directory is empty and the joined path
    // still starts with a slash.
    const Case cases[] = {
        {"scene/track1", "scene", "track1", "scene/track1.fmof"},
        {"data/scene/track1", "data/scene", "track1", "data/scene/track1.fmof"},
        {"data\\scene\\track1", "data\\scene", "track1", "data\\scene/track1.fmof"},
        {"track1", "", "track1", "/track1.fmof"},
    };
    for (const Case& c : cases)
    {
        // None of these files is expected to exist. The split shows in the names and in the one
        // request, and the failed load supplies the log lines checked below.
        Pointer<PlainFileIO> files(new PlainFileIO);
        LineCapture log;
        Pointer<StreamLoader> loader = CreateStreamLoader(files, String(c.path), nullptr);
        EXPECT_EQ(std::string(loader->GetDirectory().GetText()), c.directory) << c.path;
        EXPECT_EQ(std::string(loader->GetBaseName().GetText()), c.baseName) << c.path;
        EXPECT_EQ(std::string(loader->GetPath().GetText()), std::string(c.directory) + "/" + c.baseName);
        EXPECT_EQ(files->Requested(), std::vector<std::string>{c.requested}) << c.path;
        EXPECT_TRUE(loader->HasFailed());
        EXPECT_FALSE(loader->IsLoaded());
        EXPECT_TRUE(log.Contains(std::string("could not load stream '") + c.baseName + "', dir '" +
                                 c.directory + "'"))
            << c.path;
        EXPECT_TRUE(log.Contains(std::string("StreamLoader for '") + c.baseName + "': loading failed"));
    }
}

TEST_F(StreamLoaderTest, LoadsTheSetOnTheWorkerAndLinksIt)
{
    SaveScene(directory);
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    LineCapture log;
    Pointer<StreamLoader> loader = CreateStreamLoader(fileIO, String((directory + "/track").c_str()), &tasks);
    // Failure also ends the wait, so a broken load is reported at once and not after a timeout.
    ASSERT_TRUE(WaitFor([&] { return loader->IsLoaded() || loader->HasFailed(); }));
    tasks.Stop();

    // The streamed text is built only when the assertion fails; it then shows the loader's own log
    // lines.
    ASSERT_TRUE(loader->IsLoaded()) << [&]
    {
        std::string all;
        for (const std::string& line : log.Lines())
            all += line + "\n";
        return all;
    }();
    EXPECT_FALSE(loader->HasFailed());
    // The root file comes first, because the reference to the mesh file is found in it.
    EXPECT_EQ(fileIO->Requested(),
              (std::vector<std::string>{directory + "/track.fmof", directory + "/mesh.fmof"}));

    // Only the root stream's top-level objects, linked across both files.
    ASSERT_EQ(loader->GetObjects().GetQuantity(), 1);
    Object* root = loader->GetObjects()[0];
    ASSERT_TRUE(root->IsKindOf(Node::ClassType()));
    EXPECT_EQ(root->GetName(), String("track"));
    // The path starts at the root's children, so it does not include "track".
    Array<String> path(2, 1);
    path.Append(String("body"));
    path.Append(String("mesh"));
    Pointer<Spatial> found = static_cast<Node*>(root)->FindChildByPath(path, 0);
    ASSERT_NE(found.Get(), nullptr);
    ASSERT_TRUE(found->IsKindOf(TriMesh::ClassType()));
    // The cast relies on the type check just above it.
    const TriMesh* mesh = static_cast<const TriMesh*>(found.Get());
    ASSERT_NE(mesh->GetVertices(), nullptr);
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 3);
    EXPECT_EQ(mesh->GetVertices()->GetData()[1], Vector3f(1, 0, 0));
    ASSERT_NE(mesh->GetIndices(), nullptr);
    EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 3);
}

TEST_F(StreamLoaderTest, FailuresEndTheWholeLoad)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*prepare)(const std::string& directory);
        const char* line; // with %s for the directory
    };
    const Case cases[] = {
        {"referenced stream missing",
         [](const std::string& dir)
         {
             // The whole set is saved first and the mesh file then deleted, so the root reads well
             // and only its reference fails.
             SaveScene(dir);
             std::remove((dir + "/mesh.fmof").c_str());
         },
         "could not load stream 'mesh', dir '%s'"},
        {"corrupt root",
         [](const std::string& dir) { WriteFile(dir + "/track.fmof", "not an object stream"); },
         "could not load stream 'track', dir '%s'"},
        {"root missing", [](const std::string&) {}, "could not load stream 'track', dir '%s'"},
    };
    for (const Case& c : cases)
    {
        // A new directory for each case, so files left by an earlier one cannot turn a failure
        // into a success.
        const std::string dir = MakeTempDirectory("loaderfail");
        c.prepare(dir);
        LineCapture log;
        Pointer<StreamLoader> loader = CreateStreamLoader(fileIO, String((dir + "/track").c_str()), nullptr);
        EXPECT_TRUE(loader->HasFailed()) << c.name;
        EXPECT_FALSE(loader->IsLoaded()) << c.name;
        // A readable root does not help when its reference is missing: the loader hands out no
        // partial result.
        EXPECT_EQ(loader->GetObjects().GetQuantity(), 0) << c.name;
        std::string expected = c.line;
        // The directory is known only at run time, so it is put in here. Each line must hold one
        // %s, as replace throws when find comes back empty-handed.
        expected.replace(expected.find("%s"), 2, dir);
        EXPECT_TRUE(log.Contains(expected)) << c.name;
        EXPECT_TRUE(log.Contains("StreamLoader for 'track': loading failed")) << c.name;
    }
}

TEST_F(StreamLoaderTest, StreamNamesFromAFileStayInItsDirectory)
{
    struct Case
    {
        const char* meshName;
        bool accepted;
    };
    // Two dots in a row are refused even inside a name, as in "a..b", while the single dot in
    // "v1.2" is allowed.
    const Case cases[] = {
        {"../outside", false}, {"sub/mesh", false}, {"sub\\mesh", false},
        {"a..b", false},       {"v1.2", true},      {"mesh", true},
    };
    for (const Case& c : cases)
    {
        const std::string dir = MakeTempDirectory("loadername");
        SaveScene(dir, c.meshName);
        Pointer<PlainFileIO> files(new PlainFileIO);
        LineCapture log;
        Pointer<StreamLoader> loader = CreateStreamLoader(files, String((dir + "/track").c_str()), nullptr);
        EXPECT_EQ(loader->IsLoaded(), c.accepted) << c.meshName;
        const std::vector<std::string> requested = files->Requested();
        if (c.accepted)
        {
            EXPECT_EQ(requested.size(), 2u) << c.meshName;
            continue;
        }
        // The root is the only file asked for, so the name is refused before the file reader sees
        // it.
        EXPECT_EQ(requested, std::vector<std::string>{dir + "/track.fmof"}) << c.meshName;
        EXPECT_TRUE(log.Contains(std::string("refused stream name '") + c.meshName + "', dir '" + dir +
                                 "': a stream name may not hold '/', '\\' or '..'"))
            << c.meshName;
    }
}
