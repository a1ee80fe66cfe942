// The profile login: a profile just added from the profile list is checked
// with the loopback game server at once.

#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiInput.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuProfileLogin.h"

using namespace MenuTesting;

namespace MenuLoginProfileTestParts
{

class MenuProfileLogin : public MenuServerFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        StartWithServer();
        ASSERT_FALSE(HasFatalFailure());
        Fm3::GameServer::Account newcomer;
        newcomer.nickname = "Newcomer";
        newcomer.password = ProfileConfig::HashPassword(u"fresh1").GetText();
        newcomer.passwordLegacy = ProfileConfig::HashPasswordLegacy(u"fresh1").GetText();
        server.AddAccount(newcomer);
    }

    // From the profile list, "add", the login of the nickname and password.
    void Add(const std::u16string& nickname, const std::u16string& password)
    {
        EnterState(StateMenuOptionsProfiles::ClassType());
        ASSERT_TRUE(Command("add"));
        ASSERT_EQ(ActiveStateName(), "StateMenuLogin");
        for (const auto& [id, text] : {std::pair{"nickname", nickname}, std::pair{"password", password}})
        {
            auto* field = static_cast<Fm3::GuiInput*>(Find(StateDialog(), id, Fm3::GuiInput::ClassType()));
            ASSERT_NE(field, nullptr);
            field->SetText(text, false);
        }
        ClearJournal();
        ASSERT_TRUE(Command("okay"));
        ASSERT_EQ(ActiveStateName(), "StateMenuProfileLogin");
    }
    bool AwaitState(const char* name)
    {
        return AwaitServer([this, name] { return ActiveStateName() == name; });
    }
    std::string ActiveName() { return Profiles()->GetActiveProfileName().GetText(); }
};

} // namespace MenuLoginProfileTestParts

using namespace MenuLoginProfileTestParts;

TEST_F(MenuProfileLogin, AnAcceptedLoginReturnsToTheListAndMarksTheNewProfileRegistered)
{
    Add(u"Newcomer", u"fresh1");
    EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);
    ASSERT_TRUE(AwaitState("StateMenuOptionsProfiles"));
    EXPECT_EQ(ActiveName(), "newcomer");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
    // The batch was the session's login alone, as the new profile.
    const std::vector<Fm3::GameServer::Batch> batches = server.GetBatches();
    ASSERT_FALSE(batches.empty());
    const Fm3::GameServer::Command login = batches.back().front();
    EXPECT_EQ(login.name, "authorize");
    EXPECT_EQ(login.Get("nickname"), "Newcomer");
    EXPECT_EQ(login.Get("password"), ProfileConfig::HashPassword(u"fresh1").GetText());
    EXPECT_EQ(login.Get("passwordlegacy"), "");
    EXPECT_EQ(batches.back().size(), 1u);
}

TEST_F(MenuProfileLogin, AWrongPasswordIsShownAsTheNetworkErrorAndMarksTheProfileUnregistered)
{
    Add(u"Newcomer", u"wrong1");
    ASSERT_TRUE(AwaitServer([this] { return Count("gui dialog networkbox modal 1 tag '' link 4") == 1; }));
    EXPECT_EQ(StateDialog(), OpenDialog("networkbox"));
    auto* state = dynamic_cast<StateMenuProfileLogin*>(ActiveState());
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->sessionRefused);
    EXPECT_EQ(ActiveName(), "newcomer");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);

    // "cancel" drops the profile just added; the first one is active again.
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
    EXPECT_EQ(Profiles()->Find(Fm3::String("newcomer")), nullptr);
    EXPECT_EQ(Profiles()->GetCount(), 1);
    EXPECT_EQ(ActiveName(), Profiles()->GetAt(0)->GetName().GetText());
    EXPECT_EQ(ProfileConfig::GetNickname(ActiveProfile()), u"Skier");
}

TEST_F(MenuProfileLogin, CancelKeepsTheOnlyProfile)
{
    // The game's own profile is unnamed: the new one replaces it.
    ProfileConfig::SetNickname(ActiveProfile(), u"");
    Add(u"Newcomer", u"fresh1");
    ASSERT_EQ(Profiles()->GetCount(), 1);
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
    EXPECT_EQ(Profiles()->GetCount(), 1);
    EXPECT_EQ(ActiveName(), "newcomer");
    // The cancelled request's answer never reaches a state.
    client->Update();
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
}

TEST_F(MenuProfileLogin, AGivenUpRequestOffersARetryThatAsksAgain)
{
    Add(u"Newcomer", u"fresh1");
    // The first request is dropped; its reply is that the channel gave up.
    client->Cancel();
    Fm3::NetworkRequest request;
    request.SetStatus(Fm3::NetworkRequest::StatusGivenUp);
    Fm3::SessionEvent event(nullptr, menu, ActiveState(), std::u16string());
    event.mpRequest = &request;
    ActiveState()->OnEvent(&event);
    GuiFrame();
    ASSERT_NE(StateDialog(), nullptr);
    EXPECT_EQ(StateDialog()->GetName(), Fm3::String("networkbox_retry"));
    EXPECT_EQ(Count("gui alias networkbox_retry_message message_network_retry"), 1);
    // Only a refused session marks the profile unregistered.
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);

    ClearJournal();
    ASSERT_TRUE(Command("retry"));
    EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);
    ASSERT_TRUE(AwaitState("StateMenuOptionsProfiles"));
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
}
