/*
 * Checks the tables that the extension loader works from, without loading anything itself. A list
 * of names and counts written out above is parsed and compared with the records, whose entry
 * points must lie in the name table as one unbroken sequence of runs. Further tests tie the enum
 * numbers to record names and the slots used by the renderer to the names that fill them. The
 * check for untouched tables runs in a process of its own, since status and slots are global and
 * stay set after a load.
 */
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// The records with entry points in loading order, with their counts.
const char* const glRecordsWithEntryPoints = R"(
GL_VERSION_1_2 38 GL_VERSION_1_3 46 GL_VERSION_1_4 45 GL_VERSION_1_5 19 GL_VERSION_2_0 93
GL_ARB_multitexture 34 GL_ARB_transpose_matrix 4 GL_ARB_multisample 1 GL_ARB_texture_compression 7
GL_ARB_point_parameters 2 GL_ARB_vertex_blend 10 GL_ARB_matrix_palette 5 GL_ARB_window_pos 16
GL_ARB_vertex_program 62 GL_ARB_vertex_buffer_object 11 GL_ARB_occlusion_query 8 GL_ARB_shader_objects 39
GL_ARB_vertex_shader 3 GL_ARB_draw_buffers 1 GL_ARB_color_buffer_float 1
GL_EXT_blend_color 1 GL_EXT_polygon_offset 1 GL_EXT_texture3D 2 GL_SGIS_texture_filter4 2 GL_EXT_subtexture 2
GL_EXT_copy_texture 5 GL_EXT_histogram 10 GL_EXT_convolution 13 GL_SGI_color_table 7 GL_SGIX_pixel_texture 1
GL_SGIS_pixel_texture 6 GL_SGIS_texture4D 2 GL_EXT_texture_object 6 GL_SGIS_detail_texture 2
GL_SGIS_sharpen_texture 2 GL_SGIS_multisample 2 GL_EXT_vertex_array 9 GL_EXT_blend_minmax 1 GL_SGIX_sprite 4
GL_EXT_point_parameters 2 GL_SGIS_point_parameters 2 GL_SGIX_instruments 6 GL_SGIX_framezoom 1
GL_SGIX_tag_sample_buffer 1 GL_SGIX_polynomial_ffd 4 GL_SGIX_reference_plane 1 GL_SGIX_flush_raster 1
GL_SGIS_fog_function 2 GL_HP_image_transform 6 GL_EXT_color_subtable 2 GL_PGI_misc_hints 1
GL_EXT_paletted_texture 4 GL_SGIX_list_priority 6 GL_EXT_index_material 1 GL_EXT_index_func 1
GL_EXT_compiled_vertex_array 2 GL_EXT_cull_vertex 2 GL_SGIX_fragment_lighting 18 GL_EXT_draw_range_elements 1
GL_EXT_light_texture 3 GL_SGIX_async 6 GL_INTEL_parallel_arrays 4 GL_EXT_pixel_transform 4
GL_EXT_secondary_color 17 GL_EXT_texture_perturb_normal 1 GL_EXT_multi_draw_arrays 2 GL_EXT_fog_coord 5
GL_EXT_coordinate_frame 22 GL_SUNX_constant_data 1 GL_SUN_global_alpha 8 GL_SUN_triangle_list 7 GL_SUN_vertex 40
GL_EXT_blend_func_separate 1 GL_INGR_blend_func_separate 1 GL_EXT_vertex_weighting 3 GL_NV_vertex_array_range 2
GL_NV_register_combiners 13 GL_MESA_resize_buffers 1 GL_MESA_window_pos 24 GL_IBM_multimode_draw_arrays 2
GL_IBM_vertex_array_lists 8 GL_3DFX_tbuffer 1 GL_EXT_multisample 2 GL_SGIS_texture_color_mask 1
GL_SGIX_igloo_interface 1 GL_NV_fence 7 GL_NV_evaluators 9 GL_NV_register_combiners2 2 GL_NV_vertex_program 64
GL_ATI_envmap_bumpmap 4 GL_ATI_fragment_shader 14 GL_ATI_pn_triangles 2 GL_ATI_vertex_array_object 12
GL_EXT_vertex_shader 42 GL_ATI_vertex_streams 45 GL_ATI_element_array 3 GL_SUN_mesh_array 1
GL_NV_occlusion_query 7 GL_NV_point_sprite 2 GL_EXT_stencil_two_side 1 GL_APPLE_element_array 5 GL_APPLE_fence 8
GL_APPLE_vertex_array_object 4 GL_APPLE_vertex_array_range 3 GL_ATI_draw_buffers 1 GL_NV_fragment_program 6
GL_NV_half_float 46 GL_NV_pixel_data_range 2 GL_NV_primitive_restart 2 GL_ATI_map_object_buffer 2
GL_ATI_separate_stencil 2 GL_ATI_vertex_attrib_array_object 3 GL_EXT_depth_bounds_test 1
GL_EXT_blend_equation_separate 1 GL_EXT_framebuffer_object 17 GL_GREMEDY_string_marker 1
)";

// Same format as the list above: a name, then its count. The 20 records here add up to the 73
// names that the WGL test expects, so a changed count has to be matched there too.
const char* const wglRecordsWithEntryPoints = R"(
WGL_ARB_buffer_region 4 WGL_ARB_extensions_string 1 WGL_ARB_pixel_format 3 WGL_ARB_make_current_read 2
WGL_ARB_pbuffer 5 WGL_ARB_render_texture 3 WGL_EXT_make_current_read 2 WGL_EXT_pixel_format 3 WGL_EXT_pbuffer 5
WGL_I3D_digital_video_control 2 WGL_I3D_gamma 4 WGL_I3D_genlock 12 WGL_I3D_image_buffer 4
WGL_I3D_swap_frame_lock 4 WGL_I3D_swap_frame_usage 4 WGL_EXT_display_color_table 4 WGL_EXT_extensions_string 1
WGL_EXT_swap_control 2 WGL_NV_vertex_array_range 2 WGL_OML_sync_control 6
)";

// Turns alternating names and counts into pairs, keeping their order: "GL_VERSION_1_2 38" becomes
// {"GL_VERSION_1_2", 38}. Stream extraction skips spaces and line breaks alike, so the layout of
// the lists doesn't matter.
std::vector<std::pair<std::string, int>> ParseCounts(const char* text)
{
    std::vector<std::pair<std::string, int>> records;
    std::istringstream in(text);
    std::string name;
    int count;
    // Ends at the first pair that can't be read in full, normally at the end of the text. A name
    // without a number after it would also end the list there, and the comparison in ExpectTable
    // would then fail on the missing records.
    while (in >> name >> count)
        records.emplace_back(name, count);
    return records;
}

// One list as ExpectTable sees it, so that the GL and WGL tables go through the same checks. It
// only points at the global tables. The tests fill it by position, so the order of its members
// matters.
struct TableView
{
    const GlExtensionRecord* records;
    int recordCount;
    const GlEntryPointName* names;
    int nameCount;
};

// Checks the shape of one list: records with and without entry points, the
// counts and order of those with, runs of names that follow each other, and
// one distinct slot per distinct name.
void ExpectTable(const TableView& table, const char* expected, int withNames, int withoutNames, int slots)
{
    const auto counts = ParseCounts(expected);
    std::vector<std::pair<std::string, int>> actual;
    int without = 0;
    int next = 0;
    for (int i = 0; i < table.recordCount; ++i)
    {
        const GlExtensionRecord& record = table.records[i];
        // The running total is where the next run has to start, and a record without entry points
        // must still hold that position. For GL, version 1.1 has no names and starts at 0, version
        // 1.2 also starts at 0 with 38 names, version 1.3 starts at 38 with 46, and version 1.4
        // therefore starts at 84.
        EXPECT_EQ(record.firstEntryPoint, next) << record.name;
        next += record.entryPointCount;
        if (record.entryPointCount > 0)
            actual.emplace_back(record.name, record.entryPointCount);
        else
            ++without;
    }
    // The runs together must use up the name table exactly; a leftover name would belong to no
    // record and a shortfall would send the last run past the end.
    EXPECT_EQ(next, table.nameCount);
    EXPECT_EQ(table.nameCount, slots);
    EXPECT_EQ(static_cast<int>(actual.size()), withNames);
    EXPECT_EQ(without, withoutNames);
    // Compares names, counts and order at once, so moving a record within the table fails here
    // even when the totals still agree.
    EXPECT_EQ(actual, counts);

    // Sets drop duplicates, so a size equal to the number of entries proves that none repeats. If
    // two names shared one slot, the GL list would give 1085 addresses instead of 1086, and
    // loading the second name would overwrite the address of the first.
    std::set<std::string> names;
    std::set<const GlProc*> addresses;
    std::set<std::string> recordNames;
    for (int i = 0; i < table.nameCount; ++i)
    {
        names.insert(table.names[i].name);
        addresses.insert(table.names[i].slot);
    }
    for (int i = 0; i < table.recordCount; ++i)
        recordNames.insert(table.records[i].name);
    EXPECT_EQ(static_cast<int>(names.size()), slots);
    EXPECT_EQ(static_cast<int>(addresses.size()), slots);
    EXPECT_EQ(static_cast<int>(recordNames.size()), table.recordCount);
}

} // namespace

// Before any loader has run: in a fresh process of the program (the other
// suites of its ctest batch may have loaded the tables already), which names
// the first status or slot that is set.
TEST(GlEntryPointTable, BeforeLoadingEveryStatusIsZeroAndEverySlotNull)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the child doesn't inherit tables that an earlier test in this process has filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loops share one variable and stop as soon as it is set, so the first offender is the one
    // reported. The child exits with 0 in either case; what decides the test is the text on
    // stderr, which is also what shows the offending name when it fails.
    EXPECT_EXIT(
        {
            const char* set = nullptr;
            for (int i = 0; !set && i < GlExtensionCount; ++i)
                set = GlExtensionStatus[i] != GlExtensionNotLoaded ? GlExtensionRecords[i].name : nullptr;
            for (int i = 0; !set && i < WglExtensionCount; ++i)
                set = WglExtensionStatus[i] != GlExtensionNotLoaded ? WglExtensionRecords[i].name : nullptr;
            for (int i = 0; !set && i < GlEntryPointCount; ++i)
                set = *GlEntryPointNames[i].slot ? GlEntryPointNames[i].name : nullptr;
            for (int i = 0; !set && i < WglEntryPointCount; ++i)
                set = *WglEntryPointNames[i].slot ? WglEntryPointNames[i].name : nullptr;
            if (!set && Gl::glActiveTextureARB)
                set = "glActiveTextureARB";
            std::fprintf(stderr, "first set: %s\n", set ? set : "none");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "first set: none");
}

TEST(GlEntryPointTable, OpenGlListHasTheRecordsAndSlotsOfTheEra)
{
    // Fatal, because the lines below index the table and would make little sense with another
    // number of records.
    ASSERT_EQ(GlExtensionCount, 260);
    EXPECT_STREQ(GlExtensionRecords[0].name, "GL_VERSION_1_1");
    EXPECT_EQ(GlExtensionRecords[0].entryPointCount, 0);
    // 116 records with entry points and 144 without make up the 260. Version 1.1 is among the 144,
    // which is why the expected list starts at version 1.2.
    ExpectTable({GlExtensionRecords, GlExtensionCount, GlEntryPointNames, GlEntryPointCount},
                glRecordsWithEntryPoints, 116, 144, 1086);
    // The core versions come right after 1.1, before every extension.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(std::string(GlExtensionRecords[i].name).rfind("GL_VERSION_", 0), 0u) << i;
}

TEST(GlEntryPointTable, WglListHasTheRecordsAndSlotsOfTheEra)
{
    // 20 records with entry points and 9 without make up the 29.
    ASSERT_EQ(WglExtensionCount, 29);
    ExpectTable({WglExtensionRecords, WglExtensionCount, WglEntryPointNames, WglEntryPointCount},
                wglRecordsWithEntryPoints, 20, 9, 73);
}

// Guards the two ways the tables are reached from code: by enum number, used directly as an index
// into the records, and by slot variable, whose address has to be the one stored beside its name.
TEST(GlEntryPointTable, RecordNumbersAndSlotsAreThoseOfTheirNames)
{
    // An identifier can't begin with a digit, so the 3DFX enumerators carry a leading underscore
    // that their record names don't have.
    struct Record
    {
        GlExtension number;
        const char* name;
    } records[] = {
        {GlExtension::VERSION_1_1, "GL_VERSION_1_1"},
        {GlExtension::VERSION_1_2, "GL_VERSION_1_2"},
        {GlExtension::VERSION_2_0, "GL_VERSION_2_0"},
        {GlExtension::ARB_multitexture, "GL_ARB_multitexture"},
        {GlExtension::ARB_texture_env_add, "GL_ARB_texture_env_add"},
        {GlExtension::ARB_texture_env_combine, "GL_ARB_texture_env_combine"},
        {GlExtension::_3DFX_tbuffer, "GL_3DFX_tbuffer"},
        {GlExtension::EXT_framebuffer_object, "GL_EXT_framebuffer_object"},
        {GlExtension::GREMEDY_string_marker, "GL_GREMEDY_string_marker"},
    };
    // A record inserted without its enumerator in the same place would shift the later ones, and
    // status queries would then answer for a neighbouring extension. The samples reach from the
    // first record to GL_GREMEDY_string_marker to catch such a shift.
    for (const Record& r : records)
        EXPECT_STREQ(GlExtensionRecords[static_cast<int>(r.number)].name, r.name);
    EXPECT_STREQ(WglExtensionRecords[static_cast<int>(WglExtension::EXT_swap_control)].name,
                 "WGL_EXT_swap_control");
    EXPECT_STREQ(WglExtensionRecords[static_cast<int>(WglExtension::_3DFX_multisample)].name,
                 "WGL_3DFX_multisample");

    // The slots the renderer calls are those the table fills under their names.
    struct Slot
    {
        const char* name;
        const GlProc* slot;
    } slots[] = {
        {"glActiveTextureARB", &Gl::glActiveTextureARB.address},
        {"glClientActiveTextureARB", &Gl::glClientActiveTextureARB.address},
        {"glActiveTexture", &Gl::glActiveTexture.address},
        {"glCompressedTexImage2D", &Gl::glCompressedTexImage2D.address},
        {"glGenBuffersARB", &Gl::glGenBuffersARB.address},
        {"glVertexAttribPointerARB", &Gl::glVertexAttribPointerARB.address},
        {"glProgramStringARB", &Gl::glProgramStringARB.address},
        {"glGenFramebuffersEXT", &Gl::glGenFramebuffersEXT.address},
        {"glBlendColor", &Gl::glBlendColor.address},
        {"glTexCoordPointerEXT", &Gl::glTexCoordPointerEXT.address},
    };
    for (const Slot& s : slots)
    {
        // Stays null when the table lacks the name, and the fatal check below then stops before it
        // is dereferenced. Comparing addresses rather than contents works without a driver, while
        // the slots may still be empty.
        const GlEntryPointName* found = nullptr;
        for (int i = 0; i < GlEntryPointCount; ++i)
            if (std::string(GlEntryPointNames[i].name) == s.name)
                found = &GlEntryPointNames[i];
        ASSERT_NE(found, nullptr) << s.name;
        EXPECT_EQ(found->slot, s.slot) << s.name;
    }
    EXPECT_STREQ(WglEntryPointNames[0].name, "wglCreateBufferRegionARB");
    // Stays false both when the name is missing and when it is tied to another slot, so the one
    // check after the loop covers both.
    bool swapFound = false;
    for (int i = 0; i < WglEntryPointCount; ++i)
        if (std::string(WglEntryPointNames[i].name) == "wglSwapIntervalEXT")
            swapFound = WglEntryPointNames[i].slot == &Wgl::wglSwapIntervalEXT.address;
    EXPECT_TRUE(swapFound);
}
