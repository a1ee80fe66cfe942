/*
 * Asks for the account's password and fetches the account data from the game server before they
 * are edited. Send checks the password, writes nickname and digests to the active profile, logs
 * the session in and sends one request. The reply arrives in OnEvent, where ReadAnswer fills the
 * public fields; success leads to the registration state, failure to an error box. mpBox is shared
 * by all these steps and decides what "okay" means.
 */
#include "game/app/menu/StateMenuEditData.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/Game.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuRegistration.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuEditData, "StateMenuEditData", StateMenuMode)

using Fm3::String;

namespace StateMenuEditDataParts
{

// The shortest password the form takes.
constexpr std::size_t ShortestPassword = 6;

// The status of a reply that shows no box at all.
constexpr int SilentStatus = 4;

// The value of the input field of the id in the dialog; empty without one.
std::u16string FieldValue(Fm3::GuiElement* dialog, const char* id)
{
    auto* page = dynamic_cast<Fm3::GuiDialog*>(dialog);
    Fm3::GuiElement* field = page ? page->FindElement(String(id), Fm3::GuiInput::ClassType()) : nullptr;
    // The cast relies on FindElement having been asked for the GuiInput type.
    return field ? static_cast<Fm3::GuiInput*>(field)->GetValue() : std::u16string();
}

} // namespace StateMenuEditDataParts

using namespace StateMenuEditDataParts;

StateMenuEditData::StateMenuEditData()
    : male(0), country(0), location(0), info(-1), dataReceived(false), mpBox(nullptr)
{
}

Fm3::GameSession* StateMenuEditData::LogInAs(const std::u16string& nickname, const String& digest,
                                             const String& legacyDigest)
{
    Game* game = GetGame();
    Fm3::GameSession* session = game ? game->GetGameSession() : nullptr;
    // Past this check game is not null either, since the session came from it.
    if (!session)
        return nullptr;
    Fm3::ParameterList* options = game->GetParameters();
    const String edition = options ? options->GetValue(String("edition")) : String();
    const String language = options ? options->GetValue(String("language")) : String();
    String hash;
    game->GetVersionHash(hash);
    session->SetLogin(edition, language, nickname, edition == String("K4") ? legacyDigest : digest, String(),
                      hash);
    return session;
}

void StateMenuEditData::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    dataReceived = false;
    mpBox = nullptr;
    Fm3::GuiDialog* page = OpenPage("editdata");
    if (!page)
        return;
    const std::u16string nickname = ProfileConfig::GetNickname(GetActiveProfile());
    page->SetElementText(String("nickname"), nickname, Fm3::GuiInput::ClassType());
    page->SetElementText(String("password"), std::u16string(), Fm3::GuiInput::ClassType());
    const char* focus = "password";
    // The focus goes to the first field still to be filled. A nickname the profile already has is
    // locked, so only the password is left to type.
    if (nickname.empty())
        focus = "nickname";
    else
        page->DisableButton(String("nickname"), true);
    page->SelectButton(String(focus), true);
    page->FocusButton(String(focus));
}

bool StateMenuEditData::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("back"))
    {
        GoTo(StateMenuOptionsProfiles::ClassType());
        return true;
    }
    // Must be tested before the sending branch below, because the page's own "okay" has the same
    // name. With a box open the command closes it and sends nothing.
    if (name == String("okay") && mpBox)
    {
        // The "okay" of the state's own box: it only closes.
        CloseBox(mpBox);
        return true;
    }
    if (name == String("okay") || name == String("send") || name == String("retry"))
    {
        Send(name == String("retry"));
        return true;
    }
    // The waiting box goes together with the request it stands for.
    if (name == String("cancel"))
    {
        CloseBox(mpBox);
        CancelRequest();
        return true;
    }
    return ModeState::OnCommand(command);
}

void StateMenuEditData::Send(bool retry)
{
    const std::u16string password = FieldValue(mpDialog, "password");
    // Checked before the profile is touched, so a password of 5 characters leaves the stored
    // nickname and digests as they were, while one of 6 goes on.
    if (password.size() < ShortestPassword)
    {
        mpBox = ShowMessageBox("message_bad_password");
        return;
    }
    // On "retry" the error box of the last attempt is still open; it closes before the waiting box
    // takes its place in mpBox.
    if (retry)
        CloseBox(mpBox);
    const String digest = ProfileConfig::HashPassword(password);
    const String legacyDigest = ProfileConfig::HashPasswordLegacy(password);
    Profile* profile = GetActiveProfile();
    ProfileConfig::SetNickname(profile, FieldValue(mpDialog, "nickname"));
    ProfileConfig::SetPasswords(profile, digest, legacyDigest);
    // The profile counts as unregistered until an answer has been read; OnEvent sets the flag
    // again.
    ProfileConfig::SetRegistered(profile, 0);

    auto request = std::make_shared<Fm3::NetworkRequest>();
    Fm3::BuildGetRegisterDataCommand(request->NewCommand(String("getregisterdata")));
    Fm3::GameSession* session = LogInAs(ProfileConfig::GetNickname(profile), digest, legacyDigest);
    if (!session)
        return;
    // The state passes itself along with the request, and the waiting box stays up until OnEvent
    // takes the reply.
    session->Send(request, GetMode(), this);
    mpBox = ShowWaitingBox("message_register");
}

bool StateMenuEditData::ReadAnswer(Fm3::NetworkRequest* request)
{
    Fm3::RegisterData data;
    // The conditions run in this order: the first command is read only once there is a request
    // with at least one. The fields below are assigned only after parsing succeeded, so a bad
    // answer leaves the previous values.
    if (!request || request->GetCommandQuantity() < 1 ||
        !Fm3::ParseRegisterDataResponse(request->GetCommand(0), data))
        return false;
    email = data.text0;
    male = data.number1;
    firstName = data.text2;
    lastName = data.text3;
    birthYear = data.year;
    country = data.number5;
    zipCode = data.text6;
    location = data.number7;
    info = data.number8;
    return true;
}

void StateMenuEditData::OnEvent(Fm3::Event* event)
{
    // Events of other kinds go to the mode and change nothing here.
    if (!event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        ModeState::OnEvent(event);
        return;
    }
    Reply reply;
    TakeReply(event, mpBox, reply);
    // Reset for every reply, so data of an earlier answer cannot pass for the result of this one.
    dataReceived = false;
    if (reply.authError == 0 && reply.status == Fm3::NetworkRequest::StatusOk)
    {
        dataReceived = ReadAnswer(reply.request);
        // A reply that arrived well but cannot be read becomes a format error, so that
        // ChooseErrorBox does not see a success status.
        if (!dataReceived)
            reply.status = Fm3::NetworkRequest::StatusFormatError;
    }
    // Leaves before the profile is written or saved and without opening a box; the registered flag
    // keeps the 0 that Send gave it.
    if (reply.authError == 0 && reply.status == SilentStatus)
        return;
    if (!dataReceived)
        ChooseErrorBox(reply);
    // Saved before the state changes or a box opens. The save also covers the nickname and digests
    // that Send put into the profile.
    ProfileConfig::SetRegistered(GetActiveProfile(), dataReceived ? 1 : 0);
    SaveProfiles();
    if (dataReceived)
        GoTo(StateMenuRegistration::ClassType());
    else
        mpBox = OpenBox(reply.dialog);
}
