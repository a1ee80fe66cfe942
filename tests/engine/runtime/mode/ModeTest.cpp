#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

using Journal = std::vector<std::string>;

std::string NameOf(const ModeState* state)
{
    if (!state)
        return "null";
    const std::string type = state->GetType()->GetName();
    return type.substr(type.rfind('.') + 1);
}

// A state that writes every call it gets into the journal as
// "Name.Call(argument)".
class JournalState : public ModeState
{
public:
    Journal* journal = nullptr;
    bool* deleted = nullptr;

    ~JournalState() override
    {
        if (deleted)
            *deleted = true;
    }

    void Enter(ModeState* previous) override
    {
        Write("Enter", NameOf(previous));
        ModeState::Enter(previous);
    }
    void Leave(ModeState* next) override
    {
        Write("Leave", NameOf(next));
        ModeState::Leave(next);
    }
    void Update(double frameTime) override { Write("Update", std::to_string(static_cast<int>(frameTime))); }
    void OnEvent(Event* event) override
    {
        Write("OnEvent", event->GetType()->GetName());
        ModeState::OnEvent(event);
    }
    void Notify(int notification) override
    {
        Write("Notify", std::to_string(notification));
        ModeState::Notify(notification);
    }
    void ReplaceTokens(std::u16string& text) override
    {
        if (text == u"[state]")
            text = std::u16string(1, static_cast<char16_t>(NameOf(this).back()));
    }

private:
    void Write(const char* call, const std::string& argument)
    {
        if (journal)
            journal->push_back(NameOf(this) + "." + call + "(" + argument + ")");
    }
};

class StateA : public JournalState
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(StateA, "Test.StateA", ModeState)

class StateB : public JournalState
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(StateB, "Test.StateB", ModeState)

// A state type derived from A: A is its base, not its type.
class StateA2 : public StateA
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(StateA2, "Test.StateA2", StateA)

class TestMode : public Mode
{
public:
    void Draw() override {}
};

// The GUI as far as the states use it: the events it handles and the dialogs
// it closes.
class RecordingGui : public SystemDoubles::JournalGuiSystem
{
public:
    RecordingGui(SystemDoubles::Journal* deletions, Journal* calls)
        : JournalGuiSystem(deletions), calls(calls)
    {
    }

    bool HandleEvent(Event* event) override
    {
        calls->push_back(std::string("gui.HandleEvent(") + event->GetType()->GetName() + ")");
        return false;
    }
    bool CloseDialog(GuiElement* dialog, int result) override
    {
        calls->push_back("gui.CloseDialog(" + std::string(dialog ? "dialog" : "null") + "," +
                         std::to_string(result) + ")");
        return true;
    }
    void CloseAllDialogs() override { calls->push_back("gui.CloseAllDialogs()"); }

private:
    Journal* calls;
};

// A running system whose GUI records into the journal.
class GuiSystemDouble : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    void AdoptGui(GuiSystemInterface* gui) { mpGuiSystem = gui; }
};

class ModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = new StateA;
        b = new StateB;
        a->journal = &journal;
        b->journal = &journal;
        mode.RegisterState(a);
        mode.RegisterState(b);
    }

    // Starts a system whose GUI writes into the journal.
    void StartSystem()
    {
        system = std::make_unique<GuiSystemDouble>(&deletions);
        ASSERT_TRUE(
            system->Startup(new SystemDoubles::MemoryFileIO, commandLine, nullptr, nullptr, &application));
        system->AdoptGui(new RecordingGui(&deletions, &journal));
    }

    Journal journal;
    SystemDoubles::Journal deletions;
    SystemDoubles::TestApplication application{&deletions};
    CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    std::unique_ptr<GuiSystemDouble> system;
    TestMode mode;
    StateA* a = nullptr;
    StateB* b = nullptr;
};

} // namespace

TEST_F(ModeTest, SetStateLeavesTheOldStateAndEntersTheNewOne)
{
    mode.SetState(&StateA::ClassType());
    EXPECT_EQ(journal, (Journal{"StateA.Enter(null)"}));

    journal.clear();
    mode.SetState(&StateB::ClassType());
    EXPECT_EQ(journal, (Journal{"StateA.Leave(StateB)", "StateB.Enter(StateA)"}));
    EXPECT_EQ(mode.GetStack()->GetDepth(), 1);
    EXPECT_EQ(mode.GetStack()->GetTop(), b);
    EXPECT_TRUE(mode.IsStateActive(b));
    EXPECT_FALSE(mode.IsStateActive(a));

    // The active state again: it leaves for itself and enters from itself.
    journal.clear();
    mode.SetState(&StateB::ClassType());
    EXPECT_EQ(journal, (Journal{"StateB.Leave(StateB)", "StateB.Enter(StateB)"}));

    // A type without a registered state changes nothing.
    journal.clear();
    mode.SetState(&StateA2::ClassType());
    mode.SetState(nullptr);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(mode.GetStack()->GetTop(), b);
}

TEST_F(ModeTest, TopStateIsMatchedByExactType)
{
    StateA2* derived = new StateA2;
    mode.RegisterState(derived);
    mode.SetState(&StateA2::ClassType());

    EXPECT_TRUE(mode.IsTopState(&StateA2::ClassType()));
    EXPECT_FALSE(mode.IsTopState(&StateA::ClassType()));
    EXPECT_FALSE(mode.IsStateActive(a));

    // The state type has no base: states are not objects to the type tree.
    EXPECT_EQ(ModeState::ClassType().GetBase(), nullptr);
    EXPECT_STREQ(ModeState::ClassType().GetName(), "Fm3.ModeState");
    EXPECT_FALSE(derived->IsKindOf(Object::ClassType()));
}

TEST_F(ModeTest, PopAndDeactivateEmptyTheStack)
{
    mode.SetState(&StateA::ClassType());
    journal.clear();
    mode.GetStack()->PopState();
    EXPECT_EQ(journal, (Journal{"StateA.Leave(null)"}));
    EXPECT_EQ(mode.GetStack()->GetDepth(), 0);

    // An empty stack: nothing to update, pop or replace tokens in.
    journal.clear();
    mode.Update(1.0);
    mode.GetStack()->PopState();
    std::u16string text = u"[state]";
    mode.ReplaceTokens(text);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(text, u"[state]");

    // The popped state stays registered and can be entered again.
    mode.SetState(&StateA::ClassType());
    mode.Update(2.0);
    mode.ReplaceTokens(text);
    EXPECT_EQ(journal, (Journal{"StateA.Enter(null)", "StateA.Update(2)"}));
    EXPECT_EQ(text, u"A");

    StartSystem();
    journal.clear();
    mode.Deactivate();
    EXPECT_EQ(journal, (Journal{"StateA.Leave(null)", "gui.CloseAllDialogs()"}));
    EXPECT_EQ(mode.GetStack()->GetDepth(), 0);
}

TEST_F(ModeTest, EventsReachOnlyTheActiveState)
{
    LineCapture log;

    // Nothing active: nothing happens, not even the warning.
    NetworkEvent forA(nullptr, &mode, a);
    mode.OnEvent(&forA);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.Lines().empty());

    StartSystem();
    mode.SetState(&StateB::ClassType());
    journal.clear();

    // Meant for A while B is active: dropped with the active state's name.
    mode.OnEvent(&forA);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.Contains("received networkevent for inactive state, now active 'Test.StateB'"));

    // Meant for B, or for nobody in particular: B gets it, and as the active
    // state lets the GUI handle it first.
    NetworkEvent forB(nullptr, &mode, b);
    Event anyone;
    mode.OnEvent(&forB);
    mode.OnEvent(&anyone);
    EXPECT_EQ(journal, (Journal{"StateB.OnEvent(Fm3.NetworkEvent)", "gui.HandleEvent(Fm3.NetworkEvent)",
                                "StateB.OnEvent(Fm3.Event)", "gui.HandleEvent(Fm3.Event)"}));

    // A state that is not active does not pass events to the GUI.
    journal.clear();
    a->OnEvent(&anyone);
    EXPECT_EQ(journal, (Journal{"StateA.OnEvent(Fm3.Event)"}));
}

TEST_F(ModeTest, LeavingClosesTheStatesDialog)
{
    StartSystem();
    mode.SetState(&StateA::ClassType());
    GuiElement* dialog = reinterpret_cast<GuiElement*>(0x40);
    a->SetDialog(dialog);

    journal.clear();
    mode.SetState(&StateB::ClassType());
    EXPECT_EQ(journal,
              (Journal{"StateA.Leave(StateB)", "gui.CloseDialog(dialog,-1)", "StateB.Enter(StateA)"}));
    EXPECT_EQ(a->GetDialog(), nullptr);

    // Entering forgets a dialog of an earlier activation without closing it.
    b->SetDialog(dialog);
    journal.clear();
    mode.SetState(&StateB::ClassType());
    EXPECT_EQ(journal,
              (Journal{"StateB.Leave(StateB)", "gui.CloseDialog(dialog,-1)", "StateB.Enter(StateB)"}));
    EXPECT_EQ(b->GetDialog(), nullptr);
}

TEST_F(ModeTest, RegistryKeepsTheFirstStateOfAType)
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    {
        TestMode other;
        StateA* first = new StateA;
        StateA* second = new StateA;
        first->deleted = &firstDeleted;
        second->deleted = &secondDeleted;
        first->journal = &journal;
        second->journal = &journal;

        other.RegisterState(first);
        other.RegisterState(second);
        EXPECT_EQ(first->GetStack(), other.GetStack());
        EXPECT_EQ(other.GetStack()->GetMode(), &other);
        // The refused state is not kept by anyone and is gone.
        EXPECT_TRUE(secondDeleted);
        EXPECT_FALSE(firstDeleted);

        other.SetState(&StateA::ClassType());
        EXPECT_EQ(other.GetStack()->GetTop(), first);
        EXPECT_EQ(journal, (Journal{"StateA.Enter(null)"}));
        EXPECT_EQ(other.GetStack()->FindNext(first), nullptr);
        EXPECT_EQ(other.GetStack()->FindNext(b), nullptr);
    }
    // The mode's end releases its states.
    EXPECT_TRUE(firstDeleted);
}

TEST_F(ModeTest, NotificationsReachTheActiveStateAndStatesKnowTheirMode)
{
    // Nothing to notify on an empty stack.
    mode.Notify(7);
    EXPECT_TRUE(journal.empty());

    mode.SetState(&StateB::ClassType());
    journal.clear();
    mode.Notify(7);
    EXPECT_EQ(journal, (Journal{"StateB.Notify(7)"}));

    EXPECT_EQ(a->GetMode(), &mode);
    EXPECT_EQ(b->GetMode(), &mode);
    StateA unregistered;
    EXPECT_EQ(unregistered.GetMode(), nullptr);
    // The default takes no command: it hands it on and answers false.
    EXPECT_FALSE(b->OnCommand(nullptr));
    EXPECT_FALSE(unregistered.OnCommand(nullptr));
}
