#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"

#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/ImageSource.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

using namespace Fm3;

// An image source that makes an image in memory, or none, and counts how
// often it is asked.
class MemoryImageSource : public ImageSource
{
public:
    explicit MemoryImageSource(bool makes) : makes(makes) {}

    void CreateImage(Pointer<Image>& out) override
    {
        ++asked;
        if (!makes)
            return;
        out = new Image(Image::RGBA8, 4, 2, 1, "baked");
        auto* pixels = static_cast<std::uint8_t*>(SystemCalls::Allocate(4 * 2 * 4));
        std::memset(pixels, 0x7F, 4 * 2 * 4);
        out->SetLevelData(0, pixels);
        made = out;
    }

    bool makes;
    int asked = 0;
    Pointer<Image> made;
};

long Uploads(const RecordingRenderer& renderer)
{
    return std::count_if(renderer.calls.begin(), renderer.calls.end(),
                         [](const std::string& call) { return call.rfind("LoadTexture", 0) == 0; });
}

class ImageSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        textures.Initialize(&renderer);
        renderer.SetTextureManager(&textures);
    }
    void TearDown() override { renderer.SetTextureManager(nullptr); }

    RecordingRenderer renderer;
    TextureManager textures;
};

TEST_F(ImageSourceTest, TheSourceIsAskedOnceAndItsImageUploaded)
{
    Pointer<MemoryImageSource> source(new MemoryImageSource(true));
    // It passes for a plain scene object.
    EXPECT_EQ(source->GetType(), &SceneObject::ClassType());
    Pointer<Texture> texture(new Texture(source));
    textures.Bind(texture);
    EXPECT_EQ(source->asked, 0);
    EXPECT_FALSE(textures.AreAllLoaded());

    textures.LoadTexture();
    textures.LoadTexture();
    EXPECT_EQ(source->asked, 1);
    EXPECT_EQ(Uploads(renderer), 1);
    const TextureManager::Entry* entry = textures.GetEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->uploaded);
    EXPECT_EQ(entry->width, 4);
    EXPECT_EQ(entry->height, 2);
    EXPECT_EQ(entry->bytes, TextureManager::CountBytes(*source->made));
    EXPECT_TRUE(textures.AreAllLoaded());

    // Released uploads are made again from a new image.
    textures.ReleaseAll();
    textures.LoadTexture();
    EXPECT_EQ(source->asked, 2);
    EXPECT_EQ(Uploads(renderer), 2);
    textures.Release(texture);
}

TEST_F(ImageSourceTest, ASourceWithoutImageLeavesTheTextureBareAndIsNotAskedAgain)
{
    Pointer<MemoryImageSource> source(new MemoryImageSource(false));
    Pointer<Texture> texture(new Texture(source));
    textures.Bind(texture);
    textures.LoadTexture();
    textures.LoadTexture();
    EXPECT_EQ(source->asked, 1);
    EXPECT_EQ(Uploads(renderer), 0);
    EXPECT_FALSE(textures.GetEntry(0)->uploaded);
    // Nothing waits for it.
    EXPECT_TRUE(textures.AreAllLoaded());
    std::uint8_t id[8];
    textures.GetResourceId(texture, 8, id);
    EXPECT_EQ(std::count(id, id + 8, 0), 8);

    // Until the uploads are released, when it is asked once more.
    textures.ReleaseAll();
    textures.LoadTexture();
    EXPECT_EQ(source->asked, 2);
    textures.Release(texture);
}

// A damaged stream may link a texture to any kind of scene object: it is
// taken as a source that made no image, logged, and nothing waits for it.
TEST_F(ImageSourceTest, AnotherKindOfObjectInTheImagesPlaceMakesNoImage)
{
    for (SceneObject* other : {static_cast<SceneObject*>(new Node), static_cast<SceneObject*>(new Texture)})
    {
        Pointer<SceneObject> held(other);
        Pointer<Texture> texture(new Texture(other));
        texture->SetName("linked");
        textures.Bind(texture);
        textures.LoadTexture();
        EXPECT_EQ(Uploads(renderer), 0) << other->GetType()->GetName();
        EXPECT_TRUE(textures.AreAllLoaded()) << other->GetType()->GetName();
        textures.Release(texture);
    }
}

} // namespace
