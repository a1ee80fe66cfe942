/*
 * Keeps one dialog's focus, size, texts and animator, and passes state to its descendants by id.
 * InitFocus links the buttons and picks a starting one; after that HandleEvent routes navigation
 * releases, during which elements may report through SetFocus, and falls back on previousFocus
 * when none does. The two focus pointers own nothing, whereas the animator is deleted here. The
 * setters by id look their element up afresh on each call, so an id the dialog lacks is simply
 * ignored.
 */
#include "engine/gui/dialog/GuiDialog.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiAnimator.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"

#include <cstdio>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiDialog, "Fm3.GuiDialog", GuiContainer)

namespace
{

// The arrows (right, up, left, down) and Tab.
bool IsNavigationKey(int keyId)
{
    return (keyId >= 12 && keyId <= 15) || keyId == 18;
}

bool IsUsable(const GuiButton* button)
{
    return !button->IsDisabled() && button->IsVisible();
}

} // namespace

GuiDialog::GuiDialog(GuiSystem* gui, const TiXmlElement* xml)
    : GuiContainer(gui, xml), modal(false), closing(false), gui(gui), focus(nullptr), previousFocus(nullptr),
      animator(nullptr), layoutChanged(false)
{
    float share = 1.0f;
    float aspect = 1.0f;
    if (XmlAttributeReader* reader = gui ? gui->GetAttributeReader() : nullptr)
    {
        reader->ReadFloat(&share, String("width"), false, 0.0f, 1.0f);
        reader->ReadFloat(&aspect, String("aspect"), false, 0.1f, 10.0f);
    }
    size = share;
    // An aspect of exactly 1 leaves the width alone, even when it is written out in the XML.
    // Otherwise width 0.5 with aspect 2 in a window of ratio 1.6 gives 0.5 * 2 / 1.6 = 0.625. A
    // ratio of 0 or less keeps the plain width and avoids the division.
    if (aspect != 1.0f)
    {
        System* system = System::Current();
        const float ratio = system ? system->GetAspectRatio() : 1.0f;
        if (ratio > 0.0f)
            size = share * aspect / ratio;
    }
}

GuiDialog::~GuiDialog()
{
    // This runs before the container's own destructor, so the animator detaches its controllers
    // while the base part of the dialog still exists.
    delete animator;
}

GuiElement* GuiDialog::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiDialog(gui, xml);
}

void GuiDialog::UpdateLayout()
{
    GuiContainer::UpdateLayout();
    layoutChanged = true;
}

bool GuiDialog::HandleEvent(Event* event)
{
    const bool navigationRelease =
        event && event->IsKindOf(KeyEvent::ClassType()) && static_cast<KeyEvent*>(event)->device == 0 &&
        static_cast<KeyEvent*>(event)->state == 0 && IsNavigationKey(static_cast<KeyEvent*>(event)->keyId);
    if (!navigationRelease)
        return GuiContainer::HandleEvent(event);
    // Cleared first so that a focus set during routing can be told from an old one. If nothing
    // sets it and there is no previous focus either, both stay null.
    focus = nullptr;
    GuiContainer::HandleEvent(event);
    if (!focus)
        focus = previousFocus;
    if (focus)
        previousFocus = focus;
    return true;
}

void GuiDialog::FindNeighbourFromRoot(GuiButton*& best, int direction, GuiButton* from, float fromX,
                                      float fromY, float& bestScore)
{
    FindNearestButton(best, direction, from, fromX, fromY, bestScore);
}

void GuiDialog::SendCommand(GuiElement* source)
{
    if (gui)
        gui->SendCommand(source);
}

Pointer<Node> GuiDialog::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiContainer::CreateNode(system);
    if (made)
        made->SetName(String("<dialog id=\"") + name + String("\">"));
    return made;
}

void GuiDialog::InitFocus()
{
    // Taken before the neighbours are resolved, so the decision further down rests on the focus
    // the dialog had on entry.
    GuiElement* entry = focus;
    ResolveNavigation();

    Array<GuiElement*> buttons;
    CollectElements(GuiButton::ClassType(), buttons);
    const int count = buttons.GetQuantity();
    auto button = [&buttons](int index) { return static_cast<GuiButton*>(buttons[index]); };
    // A chain of an earlier call goes first: a button that is no longer
    // usable must not stay the target of a tab.
    int last = -1;
    for (int j = 0; j < count; ++j)
    {
        button(j)->SetNeighbour(4, nullptr);
        if (IsUsable(button(j)))
            last = j;
    }
    if (last >= 0)
    {
        // Every button from the last usable one up to the one before the next
        // usable one (cyclically) leads to that next one.
        for (int j = 0; j < count; ++j)
        {
            // The index equals last only when a single button is usable; skipping it keeps that
            // button from leading to itself.
            if (j == last || !IsUsable(button(j)))
                continue;
            // With four buttons of which only 1 is unusable, last starts at 3. For j = 0 button 3
            // leads to 0; for j = 2 buttons 0 and 1 both lead to 2; for j = 3 button 2 leads to 3.
            // The modulo carries the walk past the end of the array.
            for (int k = last; k != j; k = (k + 1) % count)
                button(k)->SetNeighbour(4, button(j));
            last = j;
        }
    }

    const bool entryDisabled =
        entry && entry->IsKindOf(GuiButton::ClassType()) && static_cast<GuiButton*>(entry)->IsDisabled();
    // Of the buttons only a disabled one loses the focus here; an element of another kind keeps it
    // too. previousFocus is then left as it was.
    if (entry && !entryDisabled)
        return;
    // A usable button given the focus before this layout (a field the
    // state focused) keeps it.
    for (int j = 0; j < count; ++j)
    {
        if (button(j)->HasFocus() && IsUsable(button(j)))
        {
            previousFocus = button(j);
            // Every mark is cleared before one is set again, so a second button that also held the
            // focus loses it.
            ReleaseAllFocus();
            button(j)->SetFocus();
            return;
        }
    }
    previousFocus = FindElement(String("*"), GuiButton::ClassType());
    // The first button takes the focus from whichever element held it, so
    // that keys never reach two fields.
    ReleaseAllFocus();
    // In a dialog without buttons previousFocus is null, and no mark is set.
    if (previousFocus)
        static_cast<GuiButton*>(previousFocus)->SetFocus();
}

void GuiDialog::SetFocus(GuiElement* element)
{
    // Only records the element; HandleEvent reads it after routing to learn whether the focus
    // moved.
    focus = element;
}

void GuiDialog::ReleaseFocus()
{
    ReleaseAllFocus();
}

void GuiDialog::DeselectRadioGroup(const String& group)
{
    ClearRadioGroup(group);
}

GuiElement* GuiDialog::GetFocus() const
{
    return focus;
}

void GuiDialog::GetText(std::u16string& out, const String& id, const String&)
{
    // For a dialog named "shop" and the id "title" the order is "shop_title", "dialog_title", then
    // "title" itself. Without a GUI system only the last remains.
    if (gui && gui->GetText(out, name + String("_") + id))
        return;
    if (gui && gui->GetText(out, String("dialog_") + id))
        return;
    out.clear();
    Utf8ToWide(out, id.GetText());
}

void GuiDialog::SetPlacement(int horizontal, int vertical, float margin)
{
    System* system = System::Current();
    const float w = system ? static_cast<float>(system->GetWidth()) : 1.0f;
    const float h = system ? static_cast<float>(system->GetHeight()) : 1.0f;
    // Any vertical value other than 1 or 2 keeps this margin from the top. The sizes are read as
    // they stand now, so a later change of width or height needs another call.
    float placedY = margin;
    if (vertical == 1)
        placedY = (1.0f - height) / 2.0f;
    else if (vertical == 2)
        placedY = 1.0f - margin - height;
    float placedX;
    if (horizontal == 1)
    {
        placedX = (1.0f - width) / 2.0f;
    }
    else
    {
        // Converts the margin from screen heights to screen widths, so both directions get the
        // same number of pixels: 0.05 in a 1600 by 900 window is 45 pixels, or 0.05 * 900 / 1600 =
        // 0.028125 of the width.
        const float m = w > 0.0f ? margin * h / w : margin;
        placedX = horizontal == 2 ? 1.0f - m - width : m;
    }
    SetPosition(placedX, placedY);
}

void GuiDialog::SetAnimator(GuiAnimator* newAnimator)
{
    // Without this test, setting the current animator again would delete the very object that is
    // to be kept.
    if (newAnimator == animator)
        return;
    delete animator;
    animator = newAnimator;
}

void GuiDialog::DeleteAnimator()
{
    delete animator;
    // Reset so that neither the destructor nor a later SetAnimator deletes it a second time.
    animator = nullptr;
}

bool GuiDialog::IsAnimationFinished(double time) const
{
    return !animator || animator->IsFinished(time);
}

bool GuiDialog::HasAnimator() const
{
    return animator != nullptr;
}

bool GuiDialog::IsHidden() const
{
    // A dialog whose node has not been created is not hidden, nor is one still waiting to be
    // linked, although its node has no parent yet.
    return node && !node->GetParent() && !(gui && gui->IsDialogPending(const_cast<GuiDialog*>(this)));
}

bool GuiDialog::IsLayoutChanged() const
{
    return layoutChanged;
}

void GuiDialog::SetElementNumber(const String& id, int value, int digits, const Rtti& type,
                                 const std::u16string& suffix)
{
    constexpr std::size_t kMaxCharacters = 31;
    // Only the first characters are kept, so a wider field shows the same;
    // printing two thousand million pads would stall the frame.
    constexpr int kWidestField = 64;
    const int width =
        digits < -kWidestField ? -kWidestField : (digits > kWidestField ? kWidestField : digits);
    char number[kMaxCharacters + 1];
    // The width counts the minus sign: with three digits 7 gives "007" and -5 gives "-05". A
    // negative width pads with blanks on the right instead. snprintf cuts the text at 31
    // characters, and the suffix is cut again below.
    std::snprintf(number, sizeof(number), "%0*d", width, value);
    std::u16string text(number, number + std::char_traits<char>::length(number));
    text += suffix;
    if (text.size() > kMaxCharacters)
        text.resize(kMaxCharacters);
    SetElementText(id, text, type);
}

void GuiDialog::SetElementText(const String& id, const std::u16string& text, const Rtti& type)
{
    GuiElement* found = FindElement(id, type);
    // The type comes from the caller and need not be a text type, so the element is checked before
    // the cast.
    if (found && found->IsKindOf(GuiText::ClassType()))
        static_cast<GuiText*>(found)->SetText(text, true);
}

void GuiDialog::SetGaugeValue(const String& id, float value)
{
    if (GuiElement* found = FindElement(id, GuiGauge::ClassType()))
        static_cast<GuiGauge*>(found)->SetValue(value);
}

void GuiDialog::SetElementColor(const String& id, const ColorRGBA& colour, const Rtti& type)
{
    // Testing the requested type is enough for the cast, because FindElement returns an element of
    // that type or one derived from it. A type that is neither image nor text is turned away
    // before any lookup.
    if (type.InheritsFrom(&GuiImage::ClassType()))
    {
        if (GuiElement* found = FindElement(id, type))
            static_cast<GuiImage*>(found)->SetColor(colour);
        return;
    }
    if (!type.InheritsFrom(&GuiText::ClassType()))
        return;
    if (GuiElement* found = FindElement(id, type))
        static_cast<GuiText*>(found)->SetColor(colour);
}

void GuiDialog::FocusButton(const String& id)
{
    if (GuiElement* found = FindElement(id, GuiButton::ClassType()))
        static_cast<GuiButton*>(found)->NotifyObtainFokus();
}

void GuiDialog::SelectButton(const String& id, bool selected)
{
    if (GuiElement* found = FindElement(id, GuiButton::ClassType()))
        static_cast<GuiButton*>(found)->SetSelected(selected);
}

void GuiDialog::SetElementHidden(const String& id, bool hidden, const Rtti& type)
{
    if (GuiElement* found = FindElement(id, type))
        found->SetVisible(!hidden);
}

void GuiDialog::DisableButton(const String& id, bool disabled)
{
    if (GuiElement* found = FindElement(id, GuiButton::ClassType()))
        static_cast<GuiButton*>(found)->SetDisabled(disabled);
}

void GuiDialog::SetCheckBox(const String& id, bool checked)
{
    if (GuiElement* found = FindElement(id, GuiCheckBox::ClassType()))
        static_cast<GuiCheckBox*>(found)->SetChecked(checked);
}

void GuiDialog::SetSliderValue(const String& id, float value)
{
    if (GuiElement* found = FindElement(id, GuiSlider::ClassType()))
        static_cast<GuiSlider*>(found)->SetValue(value, true);
}

void GuiDialog::SetElementImage(const String& id, const String& source)
{
    // Both lookups run, so an image and a button sharing the id both change.
    if (GuiElement* found = FindElement(id, GuiImage::ClassType()))
        static_cast<GuiImage*>(found)->LoadImage(gui, source);
    if (GuiElement* found = FindElement(id, GuiButton::ClassType()))
        static_cast<GuiButton*>(found)->SetIcon(source, 1.0f, nullptr);
}

void GuiDialog::AddAdPlacement(int adId, int adGroup, const String& elementName)
{
    GuiDialogEntry entry;
    entry.adId = adId;
    entry.adGroup = adGroup;
    entry.elementName = elementName;
    // Entries are kept in the order of the calls, and repeated ones are not merged.
    adPlacements.Append(entry);
}

const Array<GuiDialogEntry>& GuiDialog::GetAdPlacements() const
{
    return adPlacements;
}

} // namespace Fm3
