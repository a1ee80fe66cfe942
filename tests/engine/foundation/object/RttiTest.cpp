/*
 * Checks the type records: depth and inheritance along the chain of bases, and the process-wide
 * registry that each Rtti joins when built and leaves when destroyed. FindRtti searches that
 * registry by name and, when it finds nothing, logs an error followed by every known type. Tests
 * that provoke this install a CaptureWriter through LogCapture, which gathers the log lines in a
 * vector. Test types live on the stack or in a unique_ptr, which fixes the moment they leave the
 * registry.
 */
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/log/LogWriter.h"
#include "engine/foundation/object/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{
// Collects the message part of each log line (after the time and category).
class CaptureWriter : public LogWriter
{
public:
    explicit CaptureWriter(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const char16_t* line) override
    {
        std::string text;
        // Narrowing to char keeps only ASCII text intact, which is enough for the names used here.
        for (const char16_t* c = line; *c; ++c)
            text += static_cast<char>(*c);
        // "time|category|text\n" becomes "text". With fewer than two bars the second search yields
        // npos, and npos + 1 wraps to 0, so the whole line is kept.
        const std::size_t first = text.find('|');
        const std::size_t second = text.find('|', first + 1);
        text = text.substr(second + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }

private:
    std::vector<std::string>& lines;
};

struct LogCapture
{
    LogCapture() { LogWriter::Install(new CaptureWriter(lines)); }
    // Runs before the member lines is destroyed, so the writer is uninstalled while the vector it
    // refers to still exists.
    ~LogCapture() { LogWriter::Install(nullptr); }
    std::vector<std::string> lines;
};
} // namespace

TEST(Rtti, DepthAndInheritanceFollowTheBaseChain)
{
    const Rtti root("Test.Root", nullptr);
    const Rtti middle("Test.Middle", &root);
    const Rtti leaf("Test.Leaf", &middle);
    const Rtti sibling("Test.Sibling", &root);

    EXPECT_EQ(root.GetDepth(), 0);
    EXPECT_EQ(middle.GetDepth(), 1);
    EXPECT_EQ(leaf.GetDepth(), 2);

    const struct
    {
        const Rtti* type;
        const Rtti* of;
        bool inherits;
    } cases[] = {
        {&leaf, &leaf, true},     {&leaf, &middle, true},  {&leaf, &root, true},
        {&root, &leaf, false},    {&middle, &leaf, false}, {&sibling, &middle, false},
        {&leaf, &sibling, false}, {&leaf, nullptr, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.type->InheritsFrom(c.of), c.inherits)
            << c.type->GetName() << " of " << (c.of ? c.of->GetName() : "null");
    }
}

TEST(Rtti, EngineRootTypes)
{
    EXPECT_STREQ(RttiObject::ClassType().GetName(), "Fm3.RttiObject");
    EXPECT_EQ(RttiObject::ClassType().GetBase(), nullptr);
    EXPECT_STREQ(Object::ClassType().GetName(), "Fm3.Object");
    EXPECT_EQ(Object::ClassType().GetBase(), &RttiObject::ClassType());
    EXPECT_EQ(Object::ClassType().GetDepth(), 1);

    const Object object;
    EXPECT_EQ(object.GetType(), &Object::ClassType());
    EXPECT_TRUE(object.IsKindOf(RttiObject::ClassType()));
}

TEST(Rtti, FindRttiReturnsTheFirstTypeOfOneName)
{
    // Held by a unique_ptr so that it can be destroyed in mid-test, after second has come and
    // gone.
    auto first = std::make_unique<Rtti>("Test.Twice", nullptr);
    {
        const Rtti second("Test.Twice", nullptr);
        EXPECT_EQ(FindRtti(String("Test.Twice")), first.get());
    }
    // The second type going away leaves the first one registered.
    EXPECT_EQ(FindRtti(String("Test.Twice")), first.get());
    first.reset();
    // The look-up below fails and logs the whole list of types; the capture takes those lines.
    LogCapture capture;
    EXPECT_EQ(FindRtti(String("Test.Twice")), nullptr);
}

TEST(Rtti, ManyNamesOfOneLengthAreFoundAndGoWithTheirTypes)
{
    // Names of one length share a chain of the registry; each is found, and
    // a type going away takes its name along.
    constexpr int Count = 600;
    std::vector<std::string> names; // a type keeps its name's text: they outlive the types
    std::vector<std::unique_ptr<Rtti>> types;
    for (int i = 0; i < Count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Test.Same%04d", i);
        names.emplace_back(name);
    }
    // The types are built only once names is full: they keep pointers to the text, and a growing
    // vector would move its strings and leave such pointers dangling.
    for (int i = 0; i < Count; ++i)
        types.push_back(std::make_unique<Rtti>(names[static_cast<std::size_t>(i)].c_str(), nullptr));
    int walked = 0;
    // The walk covers all types of the process, so those of other units are left out by their
    // prefix.
    for (Rtti* type = Rtti::GetFirstType(); type; type = Rtti::GetNextType())
        walked += std::string(type->GetName()).rfind("Test.Same", 0) == 0 ? 1 : 0;
    EXPECT_EQ(walked, Count);
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(FindRtti(String(names[static_cast<std::size_t>(i)].c_str())), types[static_cast<std::size_t>(i)].get()) << i;

    for (int i = 0; i < Count; i += 2)
        types[static_cast<std::size_t>(i)].reset();
    LogCapture capture;
    for (int i = 0; i < Count; ++i)
    {
        const Rtti* found = FindRtti(String(names[static_cast<std::size_t>(i)].c_str()));
        // The reset pointers are null, so one comparison expects even numbers to be gone and odd
        // ones to be found.
        EXPECT_EQ(found, types[static_cast<std::size_t>(i)].get()) << i;
    }
}

TEST(Rtti, TypeOfAnUnreferencedUnitIsRegistered)
{
    // Nothing in this test refers to the unit that defines the type. Its static Rtti must have
    // been linked in and built all the same.
    const Rtti* probe = FindRtti(String("Probe.Unreferenced"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetBase(), &Object::ClassType());
}

TEST(Rtti, UnknownNameLogsTheErrorAndEveryKnownType)
{
    std::vector<std::string> known;
    // Collected in walking order and in the log's own format, three blanks before the name and one
    // after, because the whole list is compared, order included.
    for (Rtti* type = Rtti::GetFirstType(); type; type = Rtti::GetNextType())
        known.push_back(std::string("   ") + type->GetName() + " ");
    ASSERT_GE(known.size(), 3u);

    LogCapture capture;
    EXPECT_EQ(FindRtti(String("Test.Missing")), nullptr);
    ASSERT_FALSE(capture.lines.empty());
    EXPECT_EQ(capture.lines[0], "FindRtti: rtti Test.Missing not found");
    const std::vector<std::string> listed(capture.lines.begin() + 1, capture.lines.end());
    EXPECT_EQ(listed, known);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "   Fm3.Object "), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "   Probe.Unreferenced "), listed.end());
}
