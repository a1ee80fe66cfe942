#include "compat/gl/GlProcFilter.h"

#include <gtest/gtest.h>

using namespace Fm3;

TEST(GlProcFilter, VersionIsTakenFromTheLeadingNumbers)
{
    struct Case
    {
        const char* text;
        int version;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 45},
        {"2.1.2 NVIDIA 304.137", 21},
        {"1.1.0", 11},
        {"OpenGL ES 3.2 Mesa 22.3.6", 0},
        {"3", 0},
        {"3.", 0},
        {"", 0},
        {nullptr, 0},
        {"1.12", 19},
    };
    for (const Case& c : cases)
    {
        GlProcFilter filter;
        filter.SetContextStrings(c.text, "");
        EXPECT_EQ(filter.GetVersion(), c.version) << (c.text ? c.text : "null");
    }
}

TEST(GlProcFilter, NameCountsWhenItsCoreVersionOrAnAdvertisedExtensionListsIt)
{
    struct Case
    {
        const char* version;
        const char* extensions;
        const char* name;
        bool admitted;
    } cases[] = {
        // Core versions: a version admits its own names and those of every
        // version before it, none of later ones.
        {"1.3", "", "glActiveTexture", true},
        {"1.2", "", "glActiveTexture", false},
        {"2.0", "", "glUseProgram", true},
        {"2.0", "", "glBindFramebuffer", false},
        {"4.5", "", "glBindFramebuffer", true},
        // The imaging subset belongs to OpenGL 1.2; glBlendColor is also 1.4's.
        {"1.2", "", "glColorTable", true},
        {"1.1", "", "glColorTable", false},
        {"1.2", "", "glBlendColor", true},
        // Extension names: no core version lists them.
        {"4.5", "", "glActiveTextureARB", false},
        {"1.1", "GL_ARB_multitexture", "glActiveTextureARB", true},
        {"1.1", "GL_EXT_texture3D  GL_ARB_multitexture ", "glActiveTextureARB", true},
        {"1.1", "GL_ARB_multitexture_more GL_ARB_multitextur", "glActiveTextureARB", false},
        {"1.1", "GL_EXT_framebuffer_object", "glBindFramebufferEXT", true},
        // A core name also comes with an extension that lists it.
        {"2.1", "GL_ARB_framebuffer_object", "glBindFramebuffer", true},
        // A name shared by two extensions comes with either.
        {"1.1", "GL_ARB_fragment_program", "glProgramStringARB", true},
        {"1.1", "GL_ARB_vertex_program", "glProgramStringARB", true},
        // Names the registry does not know never count.
        {"4.6", "GL_SGIX_sprite", "glSpriteParameterfSGIXX", false},
        {"4.6", "", "glFooBar", false},
        {"4.6", "", "", false},
        // Without strings nothing counts.
        {nullptr, nullptr, "glActiveTexture", false},
    };
    for (const Case& c : cases)
    {
        GlProcFilter filter;
        filter.SetContextStrings(c.version, c.extensions);
        EXPECT_EQ(filter.Admits(c.name), c.admitted) << c.name << " with " << (c.version ? c.version : "null")
                                                     << " / " << (c.extensions ? c.extensions : "null");
    }
}

TEST(GlProcFilter, NewStringsReplaceTheOldOnes)
{
    GlProcFilter filter;
    filter.SetContextStrings("4.5", "GL_SGIX_sprite");
    EXPECT_TRUE(filter.Admits("glSpriteParameterfSGIX"));
    filter.SetContextStrings("4.5", "GL_ARB_multitexture");
    EXPECT_FALSE(filter.Admits("glSpriteParameterfSGIX"));
    EXPECT_TRUE(filter.Admits("glActiveTextureARB"));
}
