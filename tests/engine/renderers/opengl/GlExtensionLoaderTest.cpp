/*
 * Tests the loader's rules with made-up contexts instead of a driver. Each test gives a context a
 * function that maps names to addresses, makes it current, runs both loaders and then inspects the
 * global statuses and slots. These globals outlive a test, so each one loads before it looks at
 * them. The addresses are only compared, as calling one would jump to an arbitrary place.
 */
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include "compat/gl/GlContext.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// A context that only answers names, through the function it is given.
class ResolverContext final : public GlContext
{
public:
    explicit ResolverContext(std::function<GlProc(const std::string&)> resolve)
        : GlContext(GlTarget::Pbuffer, 1, 1), resolve(std::move(resolve))
    {
    }
    ~ResolverContext() override { ReleaseIfCurrent(); }

    GlProc GetProcAddress(const char* name) override
    {
        // Only this lookup is logged, so the log shows what the loader asks for and in which
        // order; GetDriverProcAddress answers without leaving a trace.
        asked.push_back(name);
        return resolve(name);
    }
    GlProc GetDriverProcAddress(const char* name) override { return resolve(name); }
    bool SwapBuffers() override { return false; }
    bool SetSwapInterval(int) override { return false; }
    int GetSwapInterval() override { return 0; }

    std::vector<std::string> asked;

protected:
    bool Activate() override { return true; }
    void Deactivate() override {}

private:
    std::function<GlProc(const std::string&)> resolve;
};

// Distinct addresses that are never called.
GlProc FakeAddress(std::size_t number)
{
    // The offset keeps the address from being null even for number 0, and the step of 16 keeps
    // different numbers apart: 7 gives 0x10000 + 112 = 0x10070.
    return reinterpret_cast<GlProc>(static_cast<std::uintptr_t>(0x10000 + 16 * number));
}

GlProc ResolveNothing(const std::string&)
{
    return nullptr;
}

// Every name resolves, to an address of its own.
GlProc ResolveEverything(const std::string& name)
{
    // The same name gives the same address throughout a run, so a test can call this again to
    // learn what a slot should hold. The remainder keeps the number below 1000003 and the address
    // small.
    return FakeAddress(std::hash<std::string>()(name) % 1000003);
}

// Visits the GL records, then the WGL ones, and hands over the name table that belongs to each. A
// record's firstEntryPoint counts within its own table, so mixing up the two would look at foreign
// slots.
template <typename Check>
void ForEachRecord(Check check)
{
    for (int i = 0; i < GlExtensionCount; ++i)
        check(GlExtensionRecords[i], GlExtensionStatus[i], GlEntryPointNames);
    for (int i = 0; i < WglExtensionCount; ++i)
        check(WglExtensionRecords[i], WglExtensionStatus[i], WglEntryPointNames);
}

// Makes the context current first, as the loaders ask the current one. A failed assertion returns
// from this helper only, and neither loader runs then.
void Load(ResolverContext& context)
{
    ASSERT_TRUE(context.MakeCurrent());
    LoadGlExtensions();
    LoadWglExtensions();
}

} // namespace

TEST(GlExtensionLoader, DriverThatResolvesNothingLeavesRecordsWithEntryPointsIncomplete)
{
    ResolverContext context(ResolveNothing);
    Load(context);
    ForEachRecord(
        [](const GlExtensionRecord& record, std::int32_t status, const GlEntryPointName* names)
        {
            // A record is complete when none of its names is missing, which holds trivially for
            // one without names.
            EXPECT_EQ(status, record.entryPointCount > 0 ? GlExtensionIncomplete : GlExtensionComplete)
                << record.name;
            for (int n = record.firstEntryPoint; n < record.firstEntryPoint + record.entryPointCount; ++n)
                EXPECT_EQ(*names[n].slot, nullptr) << names[n].name;
        });
    EXPECT_EQ(GetExtensionStatus(GlExtension::VERSION_1_1), GlExtensionComplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_texture_env_add), GlExtensionComplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_texture_env_combine), GlExtensionComplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::VERSION_1_2), GlExtensionIncomplete);
    EXPECT_EQ(GetExtensionStatus(WglExtension::EXT_swap_control), GlExtensionIncomplete);
}

TEST(GlExtensionLoader, EveryNameIsAskedOnceInRecordOrder)
{
    ResolverContext context(ResolveNothing);
    Load(context);
    std::vector<std::string> expected;
    // GL names come before WGL names because Load runs the loaders in that order, and each name
    // table is already sorted by record.
    for (int i = 0; i < GlEntryPointCount; ++i)
        expected.push_back(GlEntryPointNames[i].name);
    for (int i = 0; i < WglEntryPointCount; ++i)
        expected.push_back(WglEntryPointNames[i].name);
    EXPECT_EQ(context.asked, expected);
    // No extension-string function is called, and none is asked twice.
    EXPECT_EQ(std::set<std::string>(context.asked.begin(), context.asked.end()).size(), context.asked.size());
}

// A partly resolved extension keeps the addresses it got, so a filled slot alone doesn't prove
// that the extension is usable; only the status does.
TEST(GlExtensionLoader, RecordWithOneOfTwoNamesResolvedIsIncompleteAndKeepsThatSlot)
{
    const GlProc address = FakeAddress(7);
    ResolverContext context([&](const std::string& name)
                            { return name == "glPointParameterfARB" ? address : nullptr; });
    Load(context);
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_point_parameters), GlExtensionIncomplete);
    EXPECT_EQ(Gl::glPointParameterfARB.address, address);
    EXPECT_TRUE(Gl::glPointParameterfARB);
    EXPECT_FALSE(Gl::glPointParameterfvARB);
}

TEST(GlExtensionLoader, DriverThatResolvesUnadvertisedNamesMakesTheirRecordsComplete)
{
    // Nothing is advertised here at all; the loader asks for names only.
    ResolverContext context(ResolveEverything);
    Load(context);
    ForEachRecord(
        [](const GlExtensionRecord& record, std::int32_t status, const GlEntryPointName* names)
        {
            EXPECT_EQ(status, GlExtensionComplete) << record.name;
            for (int n = record.firstEntryPoint; n < record.firstEntryPoint + record.entryPointCount; ++n)
                EXPECT_EQ(*names[n].slot, ResolveEverything(names[n].name)) << names[n].name;
        });
}

TEST(GlExtensionLoader, LoadingAgainOverwritesEverySlotAndStatus)
{
    ResolverContext everything(ResolveEverything);
    Load(everything);
    ASSERT_EQ(GetExtensionStatus(GlExtension::SGIX_sprite), GlExtensionComplete);
    ASSERT_TRUE(Gl::glActiveTextureARB);

    // Only the multitexture names now: all else is cleared again.
    ResolverContext some(
        [](const std::string& name)
        {
            // The second test also matches glClientActiveTextureARB, which completes
            // GL_ARB_multitexture. The prefix matches the core names of version 1.3 as well, but
            // glActiveTexture has no ARB suffix and stays unresolved, so that version is
            // incomplete.
            return name.rfind("glMultiTexCoord", 0) == 0 || name.find("ActiveTextureARB") != std::string::npos
                       ? FakeAddress(1)
                       : nullptr;
        });
    Load(some);
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_multitexture), GlExtensionComplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::SGIX_sprite), GlExtensionIncomplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::VERSION_1_3), GlExtensionIncomplete);
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_texture_env_add), GlExtensionComplete);
    ForEachRecord(
        [](const GlExtensionRecord& record, std::int32_t, const GlEntryPointName* names)
        {
            // Leaves only this call of the lambda; the remaining records are still visited.
            if (std::string(record.name) == "GL_ARB_multitexture")
                return;
            for (int n = record.firstEntryPoint; n < record.firstEntryPoint + record.entryPointCount; ++n)
            {
                const std::string name = names[n].name;
                // Names with this prefix may be filled through version 1.3 too, so they are left
                // out of the check for cleared slots.
                if (name.rfind("glMultiTexCoord", 0) != 0)
                {
                    EXPECT_EQ(*names[n].slot, nullptr) << name;
                }
            }
        });

    // Without a current context nothing resolves.
    GlContext::ReleaseCurrent();
    LoadGlExtensions();
    // The addresses from the load before must be gone, so a program that loses its context and
    // loads again isn't left with stale pointers.
    EXPECT_EQ(GetExtensionStatus(GlExtension::ARB_multitexture), GlExtensionIncomplete);
    EXPECT_FALSE(Gl::glActiveTextureARB);
}
