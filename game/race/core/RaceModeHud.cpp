// The race mode's HUD: the layout elements, the radar, the banners and the
// race-time texts.

#include "game/race/core/RaceMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/services/sound/Channel2d.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using Fm3::Avatar;
using Fm3::GuiDialog;
using Fm3::GuiElement;
using Fm3::Pointer;
using Fm3::String;
using Fm3::Vector3f;

namespace
{

constexpr float HalfPi = 1.5707963267948966f;

// Null when no GUI system is current or it is of another class; callers test the result before
// using it.
Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// An empty slot passes straight through, since a dynamic_cast of null gives null.
GuiDialog* AsDialog(GuiElement* element)
{
    return dynamic_cast<GuiDialog*>(element);
}

bool IsShown(GuiElement* element)
{
    GuiDialog* dialog = AsDialog(element);
    return dialog && !dialog->IsHidden();
}

// The slot is taken by reference and cleared even when there is no GUI system to close the
// element, so it never keeps a pointer to a closed element.
void CloseElement(GuiElement*& element)
{
    if (!element)
        return;
    if (Fm3::GuiSystem* gui = Gui())
        gui->CloseDialog(element, -1);
    element = nullptr;
}

// The element names of the layout slots, in slot order.
const String& SlotName(int slot)
{
    // The order must follow the HudSlot enumeration, because the slot number is used directly as
    // the index.
    static const String names[RaceMode::HudSlotCount] = {
        String("PlayerSpeed"), String("GhostName"),  String("GhostNameStarting"),
        String("PlayerTime"),  String("PlayerName"), String("PlayerNameStarting"),
        String("radar")};
    return names[slot];
}

// The axis-aligned box of every vertex below the spatial, in the frame the
// transformation leads to.
void GrowBox(Fm3::Spatial* spatial, const Fm3::Transformation& toFrame, Vector3f& low, Vector3f& high)
{
    // Null children are accepted here, so the recursion below need not test them.
    if (!spatial)
        return;
    Fm3::Transformation here;
    // Each level multiplies its own local transformation onto the one handed down, so a vertex is
    // carried through all its parents into the frame of the first call. The box only grows; the
    // caller must start it inverted.
    here.Product(toFrame, spatial->local);
    if (spatial->IsKindOf(Fm3::Geometry::ClassType()))
    {
        const Fm3::Vector3fArray* vertices = static_cast<Fm3::Geometry*>(spatial)->GetVertices();
        const int count = vertices ? vertices->GetQuantity() : 0;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f p = here.ApplyForward(vertices->GetData()[i]);
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    }
    if (spatial->IsKindOf(Fm3::Node::ClassType()))
    {
        auto* node = static_cast<Fm3::Node*>(spatial);
        for (int i = 0; i < node->GetQuantity(); ++i)
            GrowBox(node->GetChild(i), here, low, high);
    }
}

// The scale that spreads an extent over the view; a map without extent on
// that axis keeps its size rather than growing without end.
float RadarScale(float view, float extent)
{
    // A view 200 wide and an extent of 4000 give 0.05; an extent of 0 gives 1 instead of a
    // division by zero.
    return extent > 0.0f ? view / extent : 1.0f;
}

// The text as wide characters, at most 31 of them, in place of out's.
void Widen(const char* text, std::u16string& out)
{
    constexpr std::size_t MaxCharacters = 31;
    const std::size_t length = std::min(std::strlen(text), MaxCharacters);
    // Character by character into the room out has: an assignment from a
    // range of narrow characters would go through a temporary string.
    out.resize(length);
    // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

} // namespace

std::u16string RaceMode::FormatTime(int ms, int decimals)
{
    std::u16string text;
    WriteTime(ms, decimals, text);
    return text;
}

std::u16string RaceMode::FormatTimeDiff(int ms)
{
    std::u16string text;
    WriteTimeDiff(ms, text);
    return text;
}

void RaceMode::WriteTime(int ms, int decimals, std::u16string& out)
{
    // Widened before the sign is dropped, since the smallest int has no positive counterpart in an
    // int.
    const long long magnitude = std::llabs(static_cast<long long>(ms));
    const long long minutes = magnitude / 60000;
    const long long seconds = magnitude / 1000 - 60 * minutes;
    long long fraction = magnitude % 1000;
    // One digit is cut off for each decimal below three, without rounding: 83456 ms with 2
    // decimals leaves 45 of 456 and gives " 1:23.45". The format pads the fraction with zeros to
    // the same width, so 50 ms reads " 0:00.05" and not " 0:00.5".
    for (int i = decimals; i < 3; ++i)
        fraction /= 10;
    const char sign = ms < 0 ? '-' : ' ';
    char text[80];
    if (decimals <= 0)
        std::snprintf(text, sizeof(text), "%c%lld:%02lld", sign, minutes, seconds);
    else
        std::snprintf(text, sizeof(text), "%c%lld:%02lld.%0*lld", sign, minutes, seconds,
                      decimals > 20 ? 20 : decimals, fraction);
    Widen(text, out);
}

void RaceMode::WriteTimeDiff(int ms, std::u16string& out)
{
    const long long magnitude = std::llabs(static_cast<long long>(ms));
    const long long minutes = magnitude / 60000;
    const long long seconds = magnitude / 1000 - 60 * minutes;
    const char sign = ms < 0 ? '-' : '+';
    char text[80];
    // Thousandths are shown only below a minute: -1234 gives "- 1.234", while 75400 gives "+
    // 1:15". Zero takes the "+" here.
    if (minutes == 0)
        std::snprintf(text, sizeof(text), "%c %lld.%03lld", sign, seconds, magnitude % 1000);
    else
        std::snprintf(text, sizeof(text), "%c %lld:%02lld", sign, minutes, seconds);
    Widen(text, out);
}

void RaceMode::WriteHudTimeDiff(int ms, std::u16string& out)
{
    WriteTimeDiff(ms, out);
    // WriteTimeDiff has put "+" before a zero difference. Only that character is overwritten, so
    // the text keeps its length.
    if (ms == 0 && !out.empty())
        out[0] = u' ';
}

int RaceMode::FinishGap(int ownTime, int comparisonTime, int comparisonFinal)
{
    // An own time of 61000 against 60000 at the checkpoint gives +1000, behind. With a checkpoint
    // time of 0 and a final time of 65000 it gives -4000, ahead. The subtraction is done in 64
    // bits so that it cannot overflow before the clamp below.
    const long long gap = comparisonTime != 0 ? static_cast<long long>(ownTime) - comparisonTime
                                              : -std::llabs(static_cast<long long>(ownTime) - comparisonFinal);
    return static_cast<int>(std::clamp<long long>(gap, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

const char* RaceMode::HudDiffColour(int ms)
{
    return ms < 0 ? "green" : ms > 0 ? "red" : "ghost";
}

bool RaceMode::SetHudElement(bool show, GuiElement*& slot, const String& name, int h, int v, float m)
{
    Fm3::GuiSystem* gui = Gui();
    if (!gui)
        return false;
    // The element is made only once; h, v and m count here alone and are ignored when it is merely
    // shown again. If the making fails the slot stays null, and the next call tries again.
    if (show && !slot)
    {
        slot = gui->CreateHud(name, 0, h, v, m);
        return slot != nullptr;
    }
    GuiDialog* dialog = AsDialog(slot);
    // An element that is already visible falls through to false, which keeps CreateHudLayout from
    // attaching its advertisements a second time.
    if (show && dialog && dialog->IsHidden())
        return gui->ShowDialog(dialog);
    // Hidden, not closed: the slot keeps the element so that a later layout can show it again.
    if (!show && dialog && !dialog->IsHidden())
        gui->HideDialog(dialog);
    return false;
}

bool RaceMode::CreateHudLayout(int layout, bool withGhost)
{
    Fm3::Log::Debug("creating hud layout %d", layout);
    // These flags are the whole table of layouts. Layout 0, or a number not named here, leaves all
    // of them false, so every element is hidden and the radar closed.
    const bool names = layout == 1 || layout == 3 || layout == 4 || layout == 5;
    const bool time = layout == 2;
    const bool speed = layout == 2 || layout == 3 || layout == 5;
    const bool radar = layout == 1 || layout == 2 || layout == 3 || layout == 5;
    const bool starting = layout == 1;
    const bool ghost = withGhost && names;
    hudLayout = layout;

    static const String adTime("ad_hud_time");
    static const String adPlayer("ad_hud_player");
    static const String adKmh("ad_hud_kmh");
    bool adsMade = false;
    auto place = [&](int slot, bool show, const String* first, const String* second)
    {
        // Advertisements are attached only when the element was just made or shown again; hiding
        // one or leaving it visible ends here.
        if (!SetHudElement(show, hudElements[slot], SlotName(slot), 2, 2, 0.0f))
            return;
        adsMade = true;
        if (first)
            AttachHudAd(hudElements[slot], *first);
        if (second)
            AttachHudAd(hudElements[slot], *second);
    };
    // The plain and the starting variant of a line share one flag and exclude each other through
    // starting, so going from layout 1 to 3 hides one and shows the other.
    place(HudPlayerName, names && !starting, &adTime, &adPlayer);
    place(HudPlayerNameStarting, names && starting, &adTime, &adPlayer);
    place(HudPlayerTime, time, &adTime, nullptr);
    place(HudPlayerSpeed, speed, &adKmh, nullptr);
    place(HudGhostName, ghost && !starting, &adTime, nullptr);
    place(HudGhostNameStarting, ghost && starting, &adTime, nullptr);

    Fm3::GuiSystem* gui = Gui();
    if (gui)
    {
        static const String ghostColour("ghost");
        static const String bg1("bg1");
        static const String bg2("bg2");
        const Fm3::ColorRGBA colour = gui->ParseColor(ghostColour);
        // Both variants are coloured on every call if they exist, whether visible or hidden, so a
        // newly made line gets its colour too.
        for (int slot : {HudGhostName, HudGhostNameStarting})
        {
            if (GuiDialog* line = AsDialog(hudElements[slot]))
            {
                line->SetElementColor(bg1, colour, Fm3::GuiImage::ClassType());
                line->SetElementColor(bg2, colour, Fm3::GuiImage::ClassType());
            }
        }
    }

    // Unlike the other elements the radar is closed rather than hidden, and OpenRadar builds it
    // anew. Going from layout 1 to 2 leaves an open radar and its markers alone. The radar has no
    // part in the returned value.
    if (!radar)
        CloseRadar();
    else if (!hudElements[HudRadar])
        OpenRadar();
    return adsMade;
}

void RaceMode::CloseRadar()
{
    CloseElement(hudElements[HudRadar]);
    // The view was looked up inside the element just closed, so the pointer must go with it.
    mpRadarView = nullptr;
    radarMarkers.clear();
    mpFocusMarker = nullptr;
    mpRadarRoot = nullptr;
    mpRadarMap = nullptr;
}

void RaceMode::OpenRadar()
{
    radarMarkers.clear();
    mpFocusMarker = nullptr;
    mpRadarRoot = nullptr;
    mpRadarMap = nullptr;
    Fm3::GuiSystem* gui = Gui();
    if (!gui)
        return;
    // The slot is filled before the checks below. If the model or the map is missing, the radar
    // stays open without a root, and UpdateRadar tests for that.
    hudElements[HudRadar] = gui->CreateHud(SlotName(HudRadar), 0, 0, 0, 0.0f);
    GuiDialog* dialog = AsDialog(hudElements[HudRadar]);
    if (!dialog)
        return;
    GuiElement* found = dialog->FindElement(String("radar"), Fm3::GuiModel::ClassType());
    mpRadarView = static_cast<Fm3::GuiModel*>(found);
    // The radar draws a copy of the scene's map: the scene keeps its own
    // hidden and in its place, whatever becomes of this radar's root when
    // the closed view lets go of it, and the next radar copies it afresh.
    Fm3::Object* sceneMap = FindSceneObject("radar");
    Pointer<Fm3::Object> map = mpRadarView && sceneMap && sceneMap->IsKindOf(Fm3::Node::ClassType())
                                   ? sceneMap->Copy()
                                   : Pointer<Fm3::Object>();
    if (!map || !map->IsKindOf(Fm3::Node::ClassType()))
        return;

    mpRadarMap = static_cast<Fm3::Node*>(map.Get());
    // The root carries the scaling to the view, while the map keeps its own local transformation.
    // Markers hang beside the map under this root, so they can be placed at racer positions
    // without conversion.
    mpRadarRoot = new Fm3::Node(1, 1);
    mpRadarRoot->AttachChild(mpRadarMap);
    // The copy brings along the hidden flags of the scene's map; they are cleared on its direct
    // children.
    for (int i = 0; i < mpRadarMap->GetQuantity(); ++i)
    {
        if (Pointer<Fm3::Spatial> child = mpRadarMap->GetChild(i))
            child->forceCull = false;
    }
    // With culling off, the map's triangles are drawn whichever way they face the view.
    Pointer<Fm3::CullState> noCulling(new Fm3::CullState);
    noCulling->enabled = false;
    mpRadarMap->SetGlobalState(noCulling);

    // On track 20 the map is spread over twice the view's width; its height is not affected.
    const float widen = trackId == 20 ? 2.0f : 1.0f;
    const float big = std::numeric_limits<float>::max();
    Vector3f low(big, big, big);
    Vector3f high(-big, -big, -big);
    GrowBox(mpRadarMap, Fm3::Transformation(), low, high);
    // The box starts inverted, so it is still inverted when no vertex was found. It then becomes a
    // point at the origin, and RadarScale keeps the size at 1.
    if (!(low.x <= high.x))
    {
        low = Vector3f(0.0f, 0.0f, 0.0f);
        high = low;
    }
    const float sx = RadarScale(mpRadarView->GetWidth() * widen, high.x - low.x);
    const float sz = RadarScale(mpRadarView->GetHeight(), high.z - low.z);
    // The map seen from above: x to the right, z down the view, height
    // towards the viewer; the box's low corner lands on the view's origin.
    mpRadarRoot->local.SetMatrix(Fm3::Matrix3f(sx, 0.0f, 0.0f, 0.0f, 0.0f, sz, 0.0f, -1.0f, 0.0f));
    // With x running from 100 to 2100 in a view 200 wide, sx is 0.1 and the shift -10, so x = 100
    // lands on 0 and x = 2100 on 200.
    mpRadarRoot->local.SetTranslate(Vector3f(-sx * low.x, -sz * low.z, low.y));
    // The markers lie in the map's plane (the map may lie well below the
    // course, out of the race's view).
    radarHeight = low.y;

    static const String playerMarker("radar_player");
    static const String ghostMarker("radar_ghost");
    RaceHost* host = RaceHost::Get();
    const bool showGhosts = videoMode || (host && host->GetShowGhosts());
    Avatar* focus = GetFocusAvatar();
    // One entry per racer from the start, so that indices match the racer list; a racer skipped
    // below keeps its null entry.
    radarMarkers.assign(static_cast<std::size_t>(avatars.GetQuantity()), Pointer<Fm3::Spatial>());
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        const bool isFocus = avatars[i] == focus;
        if (!isFocus && !showGhosts)
            continue;
        Pointer<Fm3::Spatial> model = gui->GetElementNode(isFocus ? playerMarker : ghostMarker);
        Pointer<Fm3::Object> copy = model ? model->Copy() : Pointer<Fm3::Object>();
        if (!copy || !copy->IsKindOf(Fm3::Node::ClassType()))
            continue;
        // The marker is the first child of the copied model. The Pointer holds it when the rest of
        // the copy is released at the end of this pass.
        Pointer<Fm3::Spatial> marker = static_cast<Fm3::Node*>(copy.Get())->DetachChildAt(0);
        if (!marker)
            continue;
        Pointer<Fm3::MaterialState> material(new Fm3::MaterialState);
        // White emission and black ambient give the marker a brightness that does not depend on
        // the scene's ambient light.
        material->emissive = Fm3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        material->ambient = Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        marker->SetGlobalState(material);
        // The size is in the map's units, so it shrinks with the map: at a scale of 0.1 the marker
        // covers 20 units of the view. UpdateRadar reads this scale back to centre the marker.
        marker->local.SetUniformScale(200.0f);
        // A quarter turn about x lays the marker's x-y plane into the map's x-z plane.
        marker->local.SetRotate(Fm3::Matrix3f(Vector3f(1.0f, 0.0f, 0.0f), HalfPi));
        radarMarkers[static_cast<std::size_t>(i)] = marker;
        if (isFocus)
            mpFocusMarker = marker;
    }
    for (const Pointer<Fm3::Spatial>& marker : radarMarkers)
    {
        if (marker && marker.Get() != mpFocusMarker.Get())
            mpRadarRoot->AttachChild(marker);
    }
    // Attached last, after all the others, so that it is drawn over them.
    if (mpFocusMarker)
        mpRadarRoot->AttachChild(mpFocusMarker);
    mpRadarView->SetModel(mpRadarRoot, String());
    // Comes after the states are set and the children attached, because this pass hands the states
    // down to the geometry.
    mpRadarRoot->UpdateRenderStateStacks(nullptr, nullptr);
}

void RaceMode::UpdateRadar()
{
    if (!hudElements[HudRadar] || !mpRadarRoot)
        return;
    Avatar* focus = GetFocusAvatar();
    const std::size_t count = radarMarkers.size();
    // Bounded by both lists, as their lengths may differ.
    for (std::size_t i = 0; i < count && static_cast<int>(i) < avatars.GetQuantity(); ++i)
    {
        Fm3::Spatial* marker = radarMarkers[i];
        Avatar* racer = avatars[static_cast<int>(i)];
        // The followed racer is placed below through mpFocusMarker.
        if (!marker || racer == focus)
            continue;
        const Vector3f p = racer->GetPosition();
        // The marker extends from its corner, so it is moved back by half its size: with scale 200
        // and a racer at x = 1000 the corner goes to 900.
        const float half = marker->local.GetScale().x / 2.0f;
        marker->local.SetTranslate(Vector3f(p.x - half, radarHeight, p.z - half));
    }
    if (mpFocusMarker && focus)
    {
        const Vector3f p = focus->GetPosition();
        const float half = mpFocusMarker->local.GetScale().x / 2.0f;
        mpFocusMarker->local.SetTranslate(Vector3f(p.x - half, radarHeight, p.z - half));
    }
}

void RaceMode::SwapRadarMarkers(Avatar* racer, Avatar* other)
{
    const int a = IndexOfAvatar(racer);
    const int b = IndexOfAvatar(other);
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= radarMarkers.size() ||
        static_cast<std::size_t>(b) >= radarMarkers.size())
        return;
    // Only the table changes; mpFocusMarker still names the same marker. When the focus passes
    // from one racer to the other, this swap puts the focus marker in the new racer's entry.
    std::swap(radarMarkers[static_cast<std::size_t>(a)], radarMarkers[static_cast<std::size_t>(b)]);
}

Fm3::Spatial* RaceMode::GetRadarMarker(const Avatar* racer) const
{
    const int i = IndexOfAvatar(racer);
    if (i < 0 || static_cast<std::size_t>(i) >= radarMarkers.size())
        return nullptr;
    return radarMarkers[static_cast<std::size_t>(i)];
}

void RaceMode::CloseHudElements()
{
    // The loop relies on HudRadar being the last slot; the radar needs CloseRadar, which also
    // drops its nodes and markers.
    for (int slot = 0; slot < HudRadar; ++slot)
        CloseElement(hudElements[slot]);
    CloseRadar();
}

int RaceMode::GetHudLayout()
{
    return hudLayout;
}

void RaceMode::AttachHudAd(GuiElement*, const String&)
{
}

GuiDialog* RaceMode::GetNameLine() const
{
    // Layout 2 shows only the time, layout 1 the starting name, and layouts 3 to 5 the player
    // name, so at most one of these is normally visible.
    for (int slot : {HudPlayerName, HudPlayerTime, HudPlayerNameStarting})
    {
        if (IsShown(hudElements[slot]))
            return AsDialog(hudElements[slot]);
    }
    return nullptr;
}

GuiDialog* RaceMode::GetGhostLine() const
{
    for (int slot : {HudGhostName, HudGhostNameStarting})
    {
        if (IsShown(hudElements[slot]))
            return AsDialog(hudElements[slot]);
    }
    return nullptr;
}

void RaceMode::ShowMenuBackAds()
{
    Fm3::GuiSystem* gui = Gui();
    if (!gui)
        return;
    static const char* const names[3] = {"ad_menuback_top", "ad_menuback_bottom", "ad_menuback_skier"};
    static const int placement[3][2] = {{1, 0}, {1, 2}, {0, 2}};
    for (int i = 0; i < 3; ++i)
    {
        // A banner already open is kept, so repeated calls make no duplicates.
        if (!menuBackAds[i])
            menuBackAds[i] = gui->CreateHud(String(names[i]), 0, placement[i][0], placement[i][1], 0.0f);
    }
}

void RaceMode::FreeAdBanners()
{
    // Taken by reference so that CloseElement clears the array's own entries and ShowMenuBackAds
    // can make them again.
    for (GuiElement*& banner : menuBackAds)
        CloseElement(banner);
}

void RaceMode::ShowFinishLineAd(bool playSound)
{
    Fm3::GuiSystem* gui = Gui();
    if (gui && !mpFinishLineAd)
        mpFinishLineAd = gui->CreateHud(String("ad_finish_line"), 0, 0, 2, 0.0f);
    // The sound does not depend on the banner: it is requested on each call that asks for it, even
    // if the banner is already open. The channel is null when there is no finish sound.
    if (playSound && mpFinishChannel)
        mpFinishChannel->request = Fm3::Channel::RequestPlay;
}

void RaceMode::CloseFinishLineAd(int closeAnimation)
{
    Fm3::GuiSystem* gui = Gui();
    if (gui && mpFinishLineAd)
        gui->CloseDialog(mpFinishLineAd, closeAnimation);
    // Forgotten even without a GUI system, so the next ShowFinishLineAd makes a new banner.
    mpFinishLineAd = nullptr;
}

Fm3::GhostListEntry RaceMode::GetGhostListEntry(bool first) const
{
    // A single row is not enough: even the first entry then comes back empty.
    if (ghostRows.GetQuantity() < 2)
        return Fm3::GhostListEntry();
    return ghostRows[first ? 0 : 1];
}
