/*
 * Runs the statistics console commands by name through ExecuteConsoleCommand and checks their
 * output lines, their result and their effect on the statistics tree. A command can be called by
 * its name while its object exists, so the fixture holds one object of each kind. The frozen flag
 * and the statistics root are global and outlive a test body, which is why the fixture resets both
 * after each test.
 */
#include "engine/foundation/log/ConsoleCommand.h"
#include "engine/foundation/log/FreezeStatCommand.h"
#include "engine/foundation/log/GetStatCommand.h"
#include "engine/foundation/log/ListStatCommand.h"
#include "engine/foundation/log/ResetStatCommand.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"

#include "engine/foundation/LogCapture.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

Array<String> Strings(std::initializer_list<const char*> texts)
{
    Array<String> out;
    for (const char* t : texts)
        out.Append(t);
    return out;
}

// Returns the output lines whether or not the command succeeded; the result goes to ok, which is
// overwritten on every call, so a value left from an earlier call cannot pass for a new one.
std::vector<std::string> Execute(const char* name, std::initializer_list<const char*> arguments,
                                 bool* ok = nullptr)
{
    Array<String> output;
    const bool result = ExecuteConsoleCommand(name, Strings(arguments), output);
    if (ok)
        *ok = result;
    std::vector<std::string> texts;
    for (int i = 0; i < output.GetQuantity(); ++i)
        texts.emplace_back(output[i].GetText());
    return texts;
}

using Texts = std::vector<std::string>;

class ConsoleCommandTest : public ::testing::Test
{
protected:
    // Runs after the test body, when a local Tree is already destroyed, but before the command
    // members go.
    void TearDown() override
    {
        SetStatisticsFrozen(false);
        DeleteStatisticsRoot();
    }

    ListStatCommand list;
    GetStatCommand get;
    ResetStatCommand reset;
    FreezeStatCommand freeze;
};

// The tree of a running game: the application's section timer and the
// renderer's node with a child of its own.
struct Tree
{
    // The two sections show up in the text the timer prints, not as nodes: the tests expect no
    // children under Application. Members are destroyed in reverse order, so scene goes before its
    // parent renderer.
    Tree()
    {
        application.AttachToRoot();
        renderer.AttachToRoot();
        scene.SetParent(&renderer);
        application.BeginSection("network");
        application.BeginSection("modedraw");
        application.EndSection();
    }
    StatisticsSectionTimer application{"Application"};
    Statistics renderer{"Renderer"};
    Statistics scene{"scene"};
};

TEST_F(ConsoleCommandTest, CommandsCarryTheirNamesAndUsage)
{
    EXPECT_STREQ(list.GetUsage().GetText(), "ListStat;[<parentN id>;...;<parent0 id>]");
    EXPECT_STREQ(get.GetUsage().GetText(), "GetStat;[<parentN id>;...;<parent0 id>];<statistics id>");
    // -1 goes with the commands that take a path of any length.
    EXPECT_EQ(list.GetArgumentCount(), -1);
    EXPECT_EQ(get.GetArgumentCount(), -1);
    EXPECT_EQ(reset.GetArgumentCount(), 0);
    EXPECT_EQ(freeze.GetArgumentCount(), 1);
}

TEST_F(ConsoleCommandTest, StatisticsCommandsWalkTheTree)
{
    Tree tree;
    // Taken once and compared with later GetStat output, so nothing in between may change the
    // timer.
    const std::string application = tree.application.Print().GetText();
    ASSERT_NE(application.find("network,"), std::string::npos);
    ASSERT_NE(application.find("modedraw,"), std::string::npos);

    struct Case
    {
        const char* name;
        std::initializer_list<const char*> arguments;
        Texts output;
    } cases[] = {
        {"ListStat", {}, {"Application", "Renderer"}},
        {"ListStat", {"Renderer"}, {"scene"}},
        {"ListStat", {"Application"}, {}},
        {"ListStat", {"Renderer", "nothere"}, {}},
        {"GetStat", {"Application"}, {application}},
        {"GetStat", {}, {application}},
        {"GetStat", {"Application", "modedraw"}, {"statistics not found"}},
        {"GetStat", {"Renderer", "scene"}, {""}},
        {"GetStat", {"renderer"}, {"statistics not found"}},
    };
    // An id that is not found is no failure: ListStat gives no lines, GetStat gives a message, and
    // ok is true for both. Ids are matched with case, so "renderer" misses "Renderer". Without an
    // id, GetStat prints the Application node.
    for (const Case& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(Execute(c.name, c.arguments, &ok), c.output) << c.name << " " << c.arguments.size();
        EXPECT_TRUE(ok);
    }

    // The surplus argument does no harm, although ResetStat states a count of 0. Afterwards the
    // timer still exists but prints an empty text.
    EXPECT_EQ(Execute("ResetStat", {"ignored"}), Texts{});
    EXPECT_EQ(Execute("GetStat", {"Application"}), Texts{""});
}

TEST_F(ConsoleCommandTest, FreezeStatThawsOnlyOnZero)
{
    Tree tree;
    struct Case
    {
        std::initializer_list<const char*> arguments;
        bool frozen;
    } cases[] = {
        {{}, true}, {{"0"}, false}, {{"1"}, true}, {{"0", "1"}, false}, {{"yes"}, true}, {{"00"}, true},
    };
    for (const Case& c : cases)
    {
        // Starts from the opposite state, so a command that does nothing fails the case. Only the
        // first argument counts, and as text: "0", "1" thaws, while "00" freezes.
        SetStatisticsFrozen(!c.frozen);
        EXPECT_EQ(Execute("FreezeStat", c.arguments), Texts{});
        EXPECT_EQ(IsStatisticsFrozen(), c.frozen) << c.arguments.size();
        EXPECT_EQ(tree.application.IsFrozen(), c.frozen);
        EXPECT_EQ(tree.scene.IsFrozen(), c.frozen);
    }
}

TEST_F(ConsoleCommandTest, WithoutTheRootNothingIsFound)
{
    // Also shows that no earlier test has left its root behind.
    ASSERT_EQ(GetStatisticsRoot(), nullptr);
    EXPECT_EQ(Execute("ListStat", {}), Texts{});
    EXPECT_EQ(Execute("GetStat", {}), Texts{"statistics not found"});
    EXPECT_EQ(Execute("ResetStat", {}), Texts{});
    // Freezing works through the global flag alone and must not create a root.
    Execute("FreezeStat", {});
    EXPECT_TRUE(IsStatisticsFrozen());
    EXPECT_EQ(GetStatisticsRoot(), nullptr);
}

TEST_F(ConsoleCommandTest, UnknownNameIsLoggedAndFails)
{
    LogTesting::LogCapture log;
    // Starts true, so the false expected below has to come from the call.
    bool ok = true;
    EXPECT_EQ(Execute("liststat", {}, &ok), Texts{});
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Text(), u"20260307080905||unknown console command: liststat\r\n");
}

// Fails when called without arguments, which lets a test tell a command's own failure from an
// unknown name.
class EchoCommand : public ConsoleCommand
{
public:
    explicit EchoCommand(const char* name) : ConsoleCommand(name, -1, name) {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        for (int i = 0; i < arguments.GetQuantity(); ++i)
            output.Append(arguments[i]);
        return arguments.GetQuantity() > 0;
    }
};

TEST_F(ConsoleCommandTest, RegistryKeepsTheFirstOfANameUntilOneIsDestroyed)
{
    bool ok = false;
    {
        EchoCommand echo("Echo");
        EXPECT_EQ(Execute("Echo", {"a", "b"}, &ok), (Texts{"a", "b"}));
        EXPECT_TRUE(ok);
        Execute("Echo", {}, &ok);
        EXPECT_FALSE(ok); // the command's own failure comes through
    }
    Execute("Echo", {"a"}, &ok);
    EXPECT_FALSE(ok); // gone with the command

    {
        // The fixture's list already holds this name, so the newcomer is not reached by it, yet
        // its destruction at the end of the block removes the entry.
        EchoCommand second("ListStat");
        EXPECT_EQ(Execute("ListStat", {"x"}, &ok), Texts{}); // still the statistics command
        EXPECT_TRUE(ok);
    }
    // The fixture's list object still exists here but can no longer be called by name.
    Execute("ListStat", {}, &ok);
    EXPECT_FALSE(ok); // the second took the name's entry with it
}

} // namespace
