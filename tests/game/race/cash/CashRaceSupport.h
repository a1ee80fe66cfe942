#pragma once

// Test support of the cash race states: a cash mode over the live run
// fixture's running system (the GUI over the edition's layouts, the text
// table, a profile of the test's own folder), whose own skier, opponent and
// replayed racers are scripted racers; a connection that keeps the
// commands the states send and whose state the test sets; and the replies
// handed to the states as the connection would hand them.

#include "game/race/live/run/LiveRunSupport.h"

#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cashnet/CashCommand.h"

#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CashRaceTesting
{

using LiveRunTesting::RunRacer;
using RaceTesting::Journal;

// The cash mode whose racers are scripted: the own skier "own", the
// opponent and every replayed run a racer replaying its run.
class RunCashMode : public LiveRunTesting::RunMode<CashMode>
{
public:
    using RunMode::RunMode;

    Fm3::Avatar* CreateOwnSkier(PlayerData* playerData, int secondValue) override
    {
        journal->push_back("CreateOwnSkier " + std::to_string(secondValue));
        RunRacer* racer = AddOwnRacer(playerData, gameHash, secondValue);
        racer->GetRecord()->mTrackId = trackId;
        racer->GetRecord()->mRaceType = raceType;
        return racer;
    }

    Fm3::Avatar* CreateSkierFromRaceData(RaceData* run, bool noPhysics) override
    {
        const std::string name = "racer" + std::to_string(GetAvatarCount());
        journal->push_back("CreateSkierFromRaceData " + name + (noPhysics ? " hidden" : ""));
        auto* racer = new RunRacer(this, name, journal);
        racer->SetRecordedRun(run);
        racer->GetRecord()->mpPlayerData = run ? run->mpPlayerData : nullptr;
        AddAvatar(racer);
        return racer;
    }
};

// The connection the states send through: it keeps every command (sent
// ones in order with their pairs as text), opens and retries as the test
// watches, and answers whether it is closed as the test says.
class KeepingConnection : public Fm3::GameConnection
{
public:
    void AddRequest(Fm3::MmxClientRequest* request) override { pending.emplace_back(request); }
    void SendBatch() override
    {
        for (auto& request : pending)
        {
            sends.push_back(Pairs(*request));
            sent.push_back(std::move(request));
        }
        pending.clear();
    }
    void ClearBatch() override { pending.clear(); }
    void Open(bool encrypt) override
    {
        calls.push_back(encrypt ? "Open encrypted" : "Open plain");
        closed = false;
    }
    void Resend() override { calls.push_back("Resend"); }
    bool IsClosed() override { return closed; }
    bool IsOpen() override { return !closed; }
    bool IsEncrypted() override { return encrypted; }

    // The request's pairs, "name=value" joined by '&'.
    static std::string Pairs(const Fm3::MmxClientRequest& request)
    {
        std::string text;
        const Fm3::MmxNameValueList& list = request.GetRequestList();
        for (int i = 0; i < list.GetQuantity(); ++i)
        {
            if (i)
                text += '&';
            text.append(list.GetName(i).GetText())
                .append("=")
                .append(SystemDoubles::Narrow(list.GetValueAt(i)));
        }
        return text;
    }

    // The last command sent of that type; null when none.
    template <class Command>
    Command* Last() const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (auto* command = dynamic_cast<Command*>(it->get()))
                return command;
        return nullptr;
    }

    bool closed = false;
    bool encrypted = true;
    std::vector<std::unique_ptr<Fm3::MmxClientRequest>> pending;
    std::vector<std::unique_ptr<Fm3::MmxClientRequest>> sent;
    std::vector<std::string> sends;
    std::vector<std::string> calls;
};

class CashRaceFixture : public LiveRunTesting::LiveRunFixture
{
protected:
    // The profile's camera key.
    static constexpr int CameraKey = 4343;

    void SetUp() override
    {
        LiveRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        host.knownTrack = CashMode::CashTrack;
        ProfileConfig::SetNickname(profile, u"Hanna");
        ProfileConfig::SetKeyCamera(profile, CameraKey);
        connection = new KeepingConnection;
        system.SetConnection(connection);
        cash = std::make_unique<RunCashMode>(&journal);
        ASSERT_TRUE(cash->Init());
        cash->sceneRoot = SceneWithStartBeep();
    }

    void TearDown() override
    {
        if (cash)
            cash->CloseHudElements();
        cash.reset();
        system.SetConnection(nullptr);
        connection = nullptr;
        LiveRunFixture::TearDown();
    }

    // A run of the opponent on the cash track with these checkpoint times
    // (the last one its final time).
    static Fm3::Pointer<RaceData> OpponentRun(const char* nickname, const std::vector<int>& checkpoints)
    {
        Fm3::Pointer<RaceData> run =
            LiveRunTesting::LiveRunRecord(nickname, CashMode::CashRaceType, CashMode::CashWeather,
                                          checkpoints, checkpoints.empty() ? 0 : checkpoints.back());
        run->mTrackId = CashMode::CashTrack;
        return run;
    }

    // A confirmed game: the deadline that many seconds ahead, the opponent's
    // run (none for null); then the start.
    void StartGame(double secondsAhead, RaceData* opponent)
    {
        cash->deadline = application.GetTime() + secondsAhead;
        cash->gameHash = 4711;
        cash->SetGhost(opponent);
        EnterCash("StateCashStarting");
    }

    // The registered state of that name becomes the state.
    void EnterCash(const char* name)
    {
        Fm3::ModeState* state = Registered(name);
        ASSERT_NE(state, nullptr) << name;
        cash->SetState(state->GetType());
    }

    // The registered state of that name.
    Fm3::ModeState* Registered(const char* name) const
    {
        Fm3::Pointer<Fm3::ModeState>* state = cash->GetStack()->GetRegistry().Find(Fm3::String(name));
        return state ? state->Get() : nullptr;
    }

    std::string CashTop() const { return RaceTesting::TopStateName(*cash); }

    // A frame of the mode, then the GUI's.
    void Frame(double frameTime = 0.02)
    {
        cash->Update(frameTime);
        GuiFrame();
    }

    // The event through the mode, as the application hands it on.
    void Deliver(Fm3::Event& event) { cash->OnEvent(&event); }
    void LoseConnection(bool closed)
    {
        connection->closed = closed;
        if (closed)
        {
            Fm3::MmxConnectionClosedEvent event;
            Deliver(event);
        }
        else
        {
            Fm3::MmxBadConnectionEvent event;
            Deliver(event);
        }
    }

    // The reply of the last command sent: its answer pairs read as the
    // connection reads them, then handed to its state.
    template <class Command>
    bool Reply(const std::vector<std::pair<const char*, const char16_t*>>& pairs)
    {
        auto* command = connection->Last<Command>();
        if (!command)
            return false;
        for (const auto& [name, value] : pairs)
            command->GetResponseList().Add(Fm3::String(name), value);
        if (!command->ParseResponse())
            return false;
        Fm3::MmxResponseEvent event(command);
        Deliver(event);
        return true;
    }

    // The button of the top state's dialog (or of the dialog given)
    // pressed; false when there is no such button.
    bool PressIn(Fm3::GuiElement* dialog, const char* button)
    {
        auto* container = dynamic_cast<Fm3::GuiContainer*>(dialog);
        Fm3::GuiElement* element = container ? container->FindElementByName(Fm3::String(button)) : nullptr;
        Fm3::ModeState* top = cash->GetStack()->GetTop();
        if (!element || !top)
            return false;
        top->OnCommand(element);
        return true;
    }
    bool PressCash(const char* button)
    {
        Fm3::ModeState* top = cash->GetStack()->GetTop();
        return PressIn(top ? top->GetDialog() : nullptr, button);
    }

    // A key of the keyboard let go through the mode.
    void CashKey(int keyId, char16_t character = 0)
    {
        Fm3::KeyEvent key(0, keyId, character, 0, Fm3::MouseEvent(0.0f, 0.0f));
        cash->OnEvent(&key);
    }

    // The linked dialog of that name that is not closing, the newest first;
    // null when none.
    Fm3::GuiDialog* OpenDialog(const char* name) const
    {
        for (int i = gui->GetStackQuantity() - 1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String(name))
                return dialog;
        }
        return nullptr;
    }

    // The system's (it owns it).
    KeepingConnection* connection = nullptr;
    std::unique_ptr<RunCashMode> cash;
};

} // namespace CashRaceTesting
