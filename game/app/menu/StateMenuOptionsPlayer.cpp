/*
 * Drives the page on which the player dresses the skier. Enter copies the active profile's
 * settings into `look`; the appearance commands then change `look` first, store the setting and
 * bring the skier up to date. Two skiers are built from the same look: the working node, which
 * OnHue can recolour in place, and the complete one, which waits as pending in the preview until
 * Update lets it take over. Leave lets go of both before the page closes, because the preview
 * works on an element of that page.
 */
#include "game/app/menu/StateMenuOptionsPlayer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/Mixer.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuRegistration.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "game/app/menu/StateMenuUpdater.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsPlayer, "StateMenuOptionsPlayer", StateMenuMode)

using Fm3::String;

namespace StateMenuOptionsPlayerLocal
{

// The banner sits centred both ways.
constexpr int PlaceCentre = 1;
constexpr int NoAnimation = 0;
constexpr float BannerMargin = 0.02f;

// A style outside 0 .. count - 1 is the last one.
int HeldStyle(int style, int count)
{
    // With 5 styles a stored 7 or -1 becomes 4. With a count of 0, as when there is no game, the
    // result is 0 for any style.
    if (style < 0 || style >= count)
        return count > 0 ? count - 1 : 0;
    return style;
}

// One step up or down, wrapping around within 0 .. count - 1.
int SteppedStyle(int style, int step, int count)
{
    // The remainder below would divide by zero without this.
    if (count <= 0)
        return 0;
    // In C++ the remainder keeps the sign of the dividend, hence the added count: style 0, step
    // -1, count 5 gives -1, then 4. Stepping up from 4 gives 0, then 5, then 0.
    return ((style + step) % count + count) % count;
}

// The element was held down when it raised its command (a pressed button, a
// dragged slider handle).
bool IsHeld(Fm3::GuiElement* element)
{
    // The cast yields null for a null element as well as for one that is no button, and both count
    // as not held.
    auto* button = dynamic_cast<Fm3::GuiButton*>(element);
    return button && button->IsDown();
}

} // namespace StateMenuOptionsPlayerLocal

using namespace StateMenuOptionsPlayerLocal;

void StateMenuOptionsPlayer::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    // The comparison is with the exact type, so a class derived from the track selection would not
    // count. The "back" command uses the result to return to where the player came from.
    enteredFromTrackSelection = previous && previous->GetType() == &StateMenuTrackSelection::ClassType();
    Fm3::GuiDialog* dialog = OpenPage("optionsplayer");
    // The banner is a HUD of its own beside the dialog, so Leave has to close it separately.
    if (Fm3::GuiSystem* gui = GetGui())
        mpBanner = gui->CreateHud(String("ad_optionsplayer"), NoAnimation, PlaceCentre, PlaceCentre, BannerMargin);
    // Null when the page did not open or its layout has no such element; the skiers are then never
    // built, while the other controls go on working.
    model = dialog ? dynamic_cast<Fm3::GuiModel*>(dialog->FindElement(String("skier"), Fm3::GuiModel::ClassType()))
                   : nullptr;
    preview.SetModel(model);

    Game* game = GetGame();
    Profile* profile = GetActiveProfile();
    // Any stored value other than 0 counts as 1, which selects "female".
    look.gender = ProfileConfig::GetGender(profile) != 0 ? 1 : 0;
    if (dialog)
    {
        dialog->SelectButton(String(look.gender ? "female" : "male"), true);
        for (const char* arrow : {"suit_more", "suit_less", "ski_more", "ski_less", "turn_left", "turn_right"})
            dialog->SetElementText(String(arrow), std::u16string(), Fm3::GuiElement::ClassType());
    }
    // The correction stays in `look`: the profile keeps its out-of-range style until an arrow
    // button stores a new one.
    look.suitStyle = HeldStyle(ProfileConfig::GetSuitStyle(profile), game ? game->GetSuitStyleCount() : 0);
    look.skiStyle = HeldStyle(ProfileConfig::GetSkiStyle(profile), game ? game->GetSkiStyleCount() : 0);
    look.suitHue = ProfileConfig::GetSuitHue(profile);
    look.detailHue = ProfileConfig::GetDetailHue(profile);
    if (dialog)
    {
        // A hue is kept as an angle in radians, while the slider takes a fraction of the full
        // turn: a hue of π puts the handle at 0.5. OnHue multiplies by the same TWO_PI on the way
        // back.
        dialog->SetSliderValue(String("suit"), look.suitHue / Fm3::Math::TWO_PI);
        dialog->SetSliderValue(String("detail"), look.detailHue / Fm3::Math::TWO_PI);
    }
    const int carve = ProfileConfig::GetSkiCarve(profile);
    const int grip = ProfileConfig::GetSkiGrip(profile);
    const int speed = ProfileConfig::GetSkiSpeed(profile);
    // The slots are grip, carve, speed, unlike the order in which the values are read and logged,
    // which is carve, grip, speed.
    look.ski[0] = grip;
    look.ski[1] = carve;
    look.ski[2] = speed;
    Fm3::Log::Info("StateMenuOptionsPlayer: styleSuit=%d styleSki=%d hueSuit=%f hueDetail=%f ag=%d gr=%d gl=%d",
                   look.suitStyle, look.skiStyle, static_cast<double>(look.suitHue),
                   static_cast<double>(look.detailHue), carve, grip, speed);

    if (model)
    {
        // Both skiers are prepared on entry, so that the first touch of a hue slider finds a
        // working node ready to show.
        BuildWorkingNode();
        Rebuild();
    }
    preview.SetTurnDirection(0);
    preview.SetAnimationTime(0.0f);

    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    // Without a configuration the account counts as editable.
    const bool editable = !config || config->GetChangeUserData();
    if (dialog && !editable)
        dialog->SetElementHidden(String("edit"), true, Fm3::GuiButton::ClassType());
    // The account's roads lead to the game server.
    std::vector<OnlineRoad> roads = {{"register", ServerWatch::Server::Game}};
    // The road is listed only while its button is visible; otherwise the button was hidden just
    // above.
    if (editable)
        roads.push_back({"edit", ServerWatch::Server::Game});
    ShowOnlineRoads(std::move(roads));
}

// The order matters: the menu animation is stopped while the skiers still hang below the preview's
// root, then the nodes are released, and the raw pointer to the model element is cleared before
// the dialog that owns it closes.
void StateMenuOptionsPlayer::Leave(Fm3::ModeState*)
{
    preview.Cull();
    if (Fm3::Node* root = preview.GetRoot())
    {
        for (int i = 0; i < root->GetQuantity(); ++i)
        {
            Fm3::Pointer<Fm3::Spatial> child = root->GetChild(i);
            // Empty slots are passed over, and the type check is what permits the cast to Bone
            // below.
            if (!child || !child->IsKindOf(Fm3::Bone::ClassType()))
                continue;
            if (child->GetName() != String("bkn_c") && child->GetName() != String("skier"))
                continue;
            if (Fm3::Mixer* mixer = static_cast<Fm3::Bone*>(child.Get())->GetMixer().Get())
                mixer->StopAnimationByName(String("ani_skier_menu"));
        }
    }
    workingNode = nullptr;
    preview.Release();
    model = nullptr;
    // CloseBox gets a copy of the pointer, so the member has to be cleared by hand.
    Fm3::GuiElement* banner = mpBanner;
    CloseBox(banner);
    mpBanner = nullptr;
    CloseBox(mpDialog);
}

void StateMenuOptionsPlayer::Update(double frameTime)
{
    // Once the pending skier has taken its place, its animation must be found and posed before
    // Animate runs further down in the same frame.
    if (preview.ShowPendingWhenIdle(true, workingNode))
    {
        preview.FindAnimation();
        preview.PoseAnimation();
    }
    if (model && preview.GetDisplayed())
    {
        // The working node is left out of the turning only; Animate and UpdateModel run for it
        // too.
        if (preview.GetDisplayed() != workingNode.Get())
            preview.Turn(frameTime);
        preview.Animate(frameTime);
        preview.UpdateModel();
    }
    StateMenuMode::Update(frameTime);
}

bool StateMenuOptionsPlayer::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    Profile* profile = GetActiveProfile();
    Game* game = GetGame();
    if (name == String("back"))
    {
        if (enteredFromTrackSelection)
        {
            GoTo(StateMenuTrackSelection::ClassType());
        }
        else
        {
            // Set before the change of state, and only on the way to the options menu, not on the
            // way back to the track selection.
            if (MenuMode* menu = GetMenuMode())
                menu->optionsFlag = true;
            GoTo(StateMenuOptions::ClassType());
        }
    }
    else if (name == String("register"))
    {
        GoTo(StateMenuRegistration::ClassType());
    }
    else if (name == String("edit"))
    {
        // An account can be edited only with an up-to-date program, so a required update takes the
        // player to the updater instead.
        GoTo(IsUpdateRequired() ? StateMenuUpdater::ClassType() : StateMenuEditData::ClassType());
    }
    else if (name == String("male") || name == String("female"))
    {
        // A new gender needs new nodes, not just new colours, so both skiers are built again; the
        // same holds for the two style commands below.
        look.gender = name == String("female") ? 1 : 0;
        ProfileConfig::SetGender(profile, look.gender);
        BuildWorkingNode();
        Rebuild();
    }
    else if (name == String("suit"))
    {
        OnHue(command, look.suitHue, false);
    }
    else if (name == String("detail"))
    {
        OnHue(command, look.detailHue, true);
    }
    else if (name == String("suit_less") || name == String("suit_more"))
    {
        // Without a game the count is 0 and SteppedStyle settles on style 0.
        look.suitStyle = SteppedStyle(look.suitStyle, name == String("suit_more") ? 1 : -1,
                                      game ? game->GetSuitStyleCount() : 0);
        ProfileConfig::SetSuitStyle(profile, look.suitStyle);
        BuildWorkingNode();
        Rebuild();
    }
    else if (name == String("ski_less") || name == String("ski_more"))
    {
        look.skiStyle = SteppedStyle(look.skiStyle, name == String("ski_more") ? 1 : -1,
                                     game ? game->GetSkiStyleCount() : 0);
        ProfileConfig::SetSkiStyle(profile, look.skiStyle);
        BuildWorkingNode();
        Rebuild();
    }
    else if (name == String("turn_left") || name == String("turn_right"))
    {
        // The colour-blend skier stands still.
        const bool working = workingNode && preview.GetDisplayed() == workingNode.Get();
        // A command that arrives with the button no longer down leaves this at 0, which ends the
        // turn; while it is held, left is -1 and right is 1.
        int direction = 0;
        if (!working && IsHeld(command))
            direction = name == String("turn_left") ? -1 : 1;
        preview.SetTurnDirection(direction);
    }
    else
    {
        return ModeState::OnCommand(command);
    }
    return true;
}

void StateMenuOptionsPlayer::BuildWorkingNode()
{
    // Coloured through its layers, so that recolouring it later needs no
    // new textures.
    if (model)
        workingNode = MenuSkierPreview::Build(GetGame(), look, true, true);
}

// The skier on show stays where it is; the new one only becomes pending and appears through
// ShowPendingWhenIdle in Update.
void StateMenuOptionsPlayer::Rebuild()
{
    if (model)
        preview.SetPending(MenuSkierPreview::Build(GetGame(), look, false, false));
}

// `hue` refers to a field of `look`, so writing it is enough for Colour and Rebuild to see the new
// value. `detail` only selects which profile setting is written on release.
void StateMenuOptionsPlayer::OnHue(Fm3::GuiElement* slider, float& hue, bool detail)
{
    auto* handle = dynamic_cast<Fm3::GuiSlider*>(slider);
    // A slider value of 0.25 gives π/2, about 1.57. An element that is no slider gives 0.
    hue = (handle ? handle->GetValue() : 0.0f) * Fm3::Math::TWO_PI;
    if (IsHeld(slider))
    {
        // Nothing is lost by returning here: the hue is already in `look` and gets stored on
        // release.
        if (!workingNode || !preview.GetRoot() || !preview.GetDisplayed())
            return;
        // Only the first movement of a drag swaps the skiers; the later ones go straight on to the
        // recolouring.
        if (preview.GetDisplayed() != workingNode.Get())
        {
            preview.Show(workingNode, true);
            preview.FindAnimation();
            preview.PoseAnimation();
            // The colour-blend skier stands still.
            preview.SetTurnDirection(0);
        }
        MenuSkierPreview::Colour(GetGame(), workingNode, look, true);
        return;
    }
    // From here on the slider has been let go. The profile is written once for each drag instead
    // of at every movement.
    preview.StopAnimation();
    Profile* profile = GetActiveProfile();
    if (detail)
        ProfileConfig::SetDetailHue(profile, hue);
    else
        ProfileConfig::SetSuitHue(profile, hue);
    Rebuild();
}
