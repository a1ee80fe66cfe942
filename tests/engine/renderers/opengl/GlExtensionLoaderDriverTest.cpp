/*
 * Runs the extension loader against a real EGL context and checks which records become complete.
 * Each test starts from a fresh 16 x 16 pbuffer context with both tables loaded, then reads the
 * statuses and calls some of the slots. One test loads again through a wrapper that hands out the
 * driver's raw answers, to show that the context's own name lookup is what keeps unadvertised
 * extensions incomplete.
 */
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include "compat/gl/EglContext.h"

#include <gtest/gtest.h>
#include <string>

using namespace Fm3;

namespace
{

// Asks the driver directly, past the filter.
class UnfilteredContext final : public GlContext
{
public:
    // Keeps only a reference, so the wrapped context has to outlive this one.
    explicit UnfilteredContext(GlContext& driver) : GlContext(GlTarget::Pbuffer, 1, 1), driver(driver) {}
    // Done in this destructor, because virtual calls made from the base destructor would no longer
    // reach the overrides of this class.
    ~UnfilteredContext() override { ReleaseIfCurrent(); }

    GlProc GetProcAddress(const char* name) override { return driver.GetDriverProcAddress(name); }
    GlProc GetDriverProcAddress(const char* name) override { return driver.GetDriverProcAddress(name); }
    bool SwapBuffers() override { return false; }
    bool SetSwapInterval(int) override { return false; }
    int GetSwapInterval() override { return 0; }

protected:
    // Reports success without touching the driver, since this context has no surface of its own.
    bool Activate() override { return true; }
    void Deactivate() override {}

private:
    GlContext& driver;
};

class GlExtensionLoaderOnMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        context = EglContext::Create(GlTarget::Pbuffer, 16, 16, {}, error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // context without checking it.
        ASSERT_TRUE(context) << error;
        LoadGlExtensions();
        LoadWglExtensions();
    }

    std::unique_ptr<EglContext> context;
};

} // namespace

TEST_F(GlExtensionLoaderOnMesa, CoreVersionsAndTheRendererExtensionsAreComplete)
{
    for (GlExtension record : {GlExtension::VERSION_1_1, GlExtension::VERSION_1_2, GlExtension::VERSION_1_3,
                               GlExtension::VERSION_1_4, GlExtension::VERSION_1_5, GlExtension::VERSION_2_0,
                               GlExtension::ARB_multitexture, GlExtension::ARB_vertex_program,
                               GlExtension::ARB_vertex_buffer_object, GlExtension::EXT_framebuffer_object,
                               GlExtension::ARB_texture_env_add, GlExtension::ARB_texture_env_combine})
        EXPECT_EQ(GetExtensionStatus(record), GlExtensionComplete)
            << GlExtensionRecords[static_cast<int>(record)].name;

    // The slots call the driver's functions.
    ASSERT_TRUE(Gl::glActiveTextureARB);
    // Set through the loaded slot but read back through the directly linked function, so a match
    // shows that both act on the same context.
    Gl::glActiveTextureARB(GL_TEXTURE0 + 2);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, static_cast<GLint>(GL_TEXTURE0 + 2));
    GLuint buffer = 0;
    Gl::glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    // A generated name becomes a buffer object only once it is bound; without this line
    // glIsBufferARB would answer false.
    Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    EXPECT_TRUE(Gl::glIsBufferARB(buffer));
    Gl::glDeleteBuffersARB(1, &buffer);
    EXPECT_FALSE(Gl::glIsBufferARB(buffer));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlExtensionLoaderOnMesa, UnadvertisedRecordStaysIncompleteUnlessTheDriverIsAskedDirectly)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    // The added spaces make this a search for a whole name, even at either end of the string, so a
    // longer name that merely contains this one doesn't count.
    ASSERT_EQ(std::string(" ").append(extensions).append(" ").find(" GL_SGIX_sprite "), std::string::npos);
    EXPECT_EQ(GetExtensionStatus(GlExtension::SGIX_sprite), GlExtensionIncomplete);
    EXPECT_FALSE(Gl::glSpriteParameterfSGIX);
    EXPECT_FALSE(Gl::glSpriteParameterivSGIX);

    // Mesa answers every name with a stub of its own.
    UnfilteredContext unfiltered(*context);
    // Must come before the second load, which resolves names through the current context.
    ASSERT_TRUE(unfiltered.MakeCurrent());
    LoadGlExtensions();
    EXPECT_EQ(GetExtensionStatus(GlExtension::SGIX_sprite), GlExtensionComplete);
    EXPECT_TRUE(Gl::glSpriteParameterfSGIX);
}

TEST_F(GlExtensionLoaderOnMesa, OnlyTheSwapControlOfTheWindowSystemLoads)
{
    for (int i = 0; i < WglExtensionCount; ++i)
    {
        const GlExtensionRecord& record = WglExtensionRecords[i];
        const bool swapControl = std::string(record.name) == "WGL_EXT_swap_control";
        // A record without entry points has nothing that could fail to resolve, so it counts as
        // complete. WGL_ARB_pbuffer, with 5 names, is therefore incomplete here, while
        // WGL_3DFX_multisample, with none, is complete.
        EXPECT_EQ(WglExtensionStatus[i],
                  swapControl || record.entryPointCount == 0 ? GlExtensionComplete : GlExtensionIncomplete)
            << record.name;
    }
    ASSERT_TRUE(Wgl::wglSwapIntervalEXT);
    ASSERT_TRUE(Wgl::wglGetSwapIntervalEXT);
    EXPECT_FALSE(Wgl::wglGetExtensionsStringARB);
    // What the renderer does right after loading.
    EXPECT_EQ(Wgl::wglSwapIntervalEXT(0), 1);
    // Read back through the slot and from the context itself, so both have to agree on the
    // interval just set.
    EXPECT_EQ(Wgl::wglGetSwapIntervalEXT(), 0);
    EXPECT_EQ(context->GetSwapInterval(), 0);
}
