/*
 * A push button: a caption over up to four state pictures, with an optional icon, driven by mouse,
 * keyboard and focus. The constructor reads the layout, CreateNode copies the pictures and settles
 * the size, Update scales them to the parent's width, and UpdateLayout then stretches the vertices
 * and fits the icon. HandleEvent turns input into SetMouseOver, SetSelected, focus moves and
 * Notify; the first two choose the picture through ShowState. The flags mouseOver and down
 * together determine the look, so change them through those setters.
 */
#include "engine/gui/widget/GuiButton.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/element/GuiScreen.h"
#include "engine/gui/system/GuiSceneBox.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"

#include <tinyxml.h>

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiButton, "Fm3.GuiButton", GuiText)

namespace
{

// Worse than any score inside the GUI plane.
constexpr float kNoNeighbourScore = 1000.0f;

// The width of a button whose layout gives none, in window heights.
constexpr float kDefaultWidth = 0.44f;

// Engine key ids.
constexpr int kKeyRight = 12;
constexpr int kKeyUp = 13;
constexpr int kKeyLeft = 14;
constexpr int kKeyDown = 15;
constexpr int kKeyEscape = 16;
constexpr int kKeyEnter = 17;
constexpr int kKeyTab = 18;
constexpr int kKeyPadEnter = 54;
constexpr char16_t kSpace = u' ';

// ReadEnum delivers the position in these tables, and the constructor compares with those numbers,
// so the order must stay.
const char* const NotifyNames[] = {"up", "down", "downup", "none"};
const char* const DefaultNames[] = {"none", "okay", "back", "all"};
// Indexed by look: 0 plain, 1 mouse over, 2 down, 3 down with the mouse over. ShowState and
// stateNodes use the same numbers.
const char* const StateSuffixes[] = {"_n", "_mo", "_dwn", "_dwnmo"};

// a / b, or a itself when b is 0.
float DivideUnlessZero(float a, float b)
{
    return b != 0.0f ? a / b : a;
}

// The width over the height of the object's box; 1 when that is not
// positive or there is no box.
float BoxAspect(Object* object)
{
    Vector3f min;
    Vector3f max;
    if (!ComputeSceneBox(object, min, max))
        return 1.0f;
    const float ratio = (max.x - min.x) / (max.y - min.y);
    // A box without any extent gives 0 / 0, which fails this comparison too and ends up as 1.
    return ratio > 0.0f ? ratio : 1.0f;
}

// The mesh at the end of the first children below the node; null when the
// walk ends at anything else.
TriMesh* FirstMesh(Object* object)
{
    while (object && object->IsKindOf(Node::ClassType()))
    {
        Node* node = static_cast<Node*>(object);
        object = node->GetQuantity() > 0 ? static_cast<Spatial*>(node->GetChild(0)) : nullptr;
    }
    return object && object->IsKindOf(TriMesh::ClassType()) ? static_cast<TriMesh*>(object) : nullptr;
}

// The grey fog of a disabled button on the node, or none.
void SetFogged(Node* target, bool fogged)
{
    if (!fogged)
    {
        target->RemoveGlobalState(GlobalState::Fog);
        return;
    }
    Pointer<FogState> fog(new FogState);
    fog->enabled = true;
    fog->color = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    fog->start = 0.0f;
    fog->end = 17.0f;
    target->SetGlobalState(fog);
}

} // namespace

GuiButton::GuiButton(GuiSystem* system, const TiXmlElement* xml)
    : GuiText(system, xml), gui(system), src("simpleButton"), buttonAspect(0.0f), stretch(0.0f),
      mouseOver(false), down(false), hasFocus(false), disabled(false), notifyOnDown(false),
      defaultOkay(false), defaultBack(false), shownState(0), neighbours{}, singlePicture(false),
      stretching(false), madeWidth(0.0f)
{
    // Set after GuiText's constructor has run, so these values replace whatever it left.
    halign = 1;
    valign = 1;
    shrinkToFit = true;
    // A button without a size takes it from its picture.
    if (!xml || !xml->Attribute("width"))
        width = 0.0f;
    widthShare = width;
    XmlAttributeReader* reader = system && xml ? system->GetAttributeReader() : nullptr;
    if (!reader)
        return;
    // Directions are numbered 0 right, 1 up, 2 left, 3 down and 4 tab, here and in neighbours,
    // ResolveNeighbour and FocusNeighbour.
    reader->ReadString(&neighbourNames[1], String("up"), false);
    reader->ReadString(&neighbourNames[3], String("down"), false);
    reader->ReadString(&neighbourNames[2], String("left"), false);
    reader->ReadString(&neighbourNames[0], String("right"), false);
    reader->ReadString(&neighbourNames[4], String("tab"), false);
    reader->ReadString(&src, String("src"), false);
    reader->ReadFloat(&buttonAspect, String("aspect"), false, -FLT_MAX, FLT_MAX);
    // An aspect given in the layout wins; otherwise a full size supplies it, 0.4 by 0.1 giving 4.
    // If it stays 0, CreateNode takes the picture's.
    if (buttonAspect <= 0.0f && width > 0.0f && height > 0.0f)
        buttonAspect = width / height;
    int notify = 0;
    reader->ReadEnum(&notify, String("notify"), NotifyNames, 4, false);
    notifyOnDown = notify == 1 || notify == 2;
    int defaultKeys = 0;
    reader->ReadEnum(&defaultKeys, String("default"), DefaultNames, 4, false);
    defaultOkay = defaultKeys == 1 || defaultKeys == 3;
    defaultBack = defaultKeys == 2 || defaultKeys == 3;
    reader->ReadString(&img, String("img"), false);
    reader->ReadFloat(&stretch, String("stretch"), false, 0.0f, 1.0f);
    // Kept as a flag of its own because UpdateLayout later overwrites stretch with the computed
    // factor.
    stretching = stretch != 0.0f;
    if (!shadowOn)
    {
        String shadowText("shadow");
        reader->ReadString(&shadowText, String("shadow"), false);
        const ColorRGBA named = system->ParseColor(String("shadow"));
        // A shadow in the caption's own colour would not stand out, so the named colour is used
        // only when it differs and the layout does not say "off".
        if (!(shadowText == String("off")) && named != colour)
        {
            shadowOn = true;
            shadowColour = named;
        }
    }
}

GuiButton::~GuiButton()
{
    if (node && icon)
        node->DetachChild(icon);
}

GuiElement* GuiButton::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiButton(gui, xml);
}

void GuiButton::SetPictureLook(Node* node)
{
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->blendEnabled = true;
    alpha->sourceBlend = 4;
    alpha->destinationBlend = 5;
    node->SetGlobalState(alpha);
    Pointer<MaterialState> material(new MaterialState);
    // White ambient takes the ambient light in full, while black diffuse keeps directed light from
    // shading the picture.
    material->ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    node->SetGlobalState(material);
}

// Returns a private copy of the picture under a new holder node, or null when there is no system,
// no such picture or the copy is not a Spatial. Callers scale and cull the holder, so the
// transformation the picture came with is kept.
Pointer<Node> GuiButton::CopyPicture(GuiSystem* system, const String& pictureName)
{
    Pointer<Spatial> model = system ? system->GetElementNode(pictureName) : Pointer<Spatial>();
    if (!model)
        return Pointer<Node>();
    Pointer<Object> copied = model->Copy();
    if (!copied || !copied->IsKindOf(Spatial::ClassType()))
        return Pointer<Node>();
    Pointer<Node> holder(new Node);
    holder->AttachChild(static_cast<Spatial*>(copied.Get()));
    return holder;
}

Pointer<Node> GuiButton::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiText::CreateNode(system);
    made->SetName(String("<button id=\"") + name + String("\">"));
    // Pictures of an earlier node stay with it.
    for (int i = 0; i < 4; ++i)
    {
        stateNodes[i] = nullptr;
        unstretched[i] = nullptr;
    }
    singlePicture = false;
    shownState = 0;

    // The name with "_n" is tried first. When only the plain name exists, that one picture serves
    // for all four looks and the loop below is skipped.
    stateNodes[0] = CopyPicture(system, src + String(StateSuffixes[0]));
    if (!stateNodes[0])
    {
        stateNodes[0] = CopyPicture(system, src);
        singlePicture = stateNodes[0] != nullptr;
        if (!singlePicture)
            Log::Warning("%s", (String("GuiButton: SceneObject not found: ") + src + String("_n")).GetText());
    }
    if (stateNodes[0])
        made->AttachChild(stateNodes[0]);
    for (int i = 1; i < 4 && !singlePicture; ++i)
    {
        String tried = src + String(StateSuffixes[i]);
        stateNodes[i] = CopyPicture(system, tried);
        // Without its own picture, down with the mouse over looks down.
        if (!stateNodes[i] && i == 3)
        {
            tried = src + String(StateSuffixes[2]);
            stateNodes[i] = CopyPicture(system, tried);
        }
        if (!stateNodes[i])
        {
            Log::Warning("%s", (String("GuiButton: SceneObject not found: ") + tried).GetText());
            continue;
        }
        // Only look 0 starts visible, in step with shownState being 0.
        stateNodes[i]->forceCull = true;
        made->AttachChild(stateNodes[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        TriMesh* mesh = stateNodes[i] ? FirstMesh(stateNodes[i]) : nullptr;
        // Remembered before any stretching; StretchImage starts from these vertices each time.
        if (mesh)
            unstretched[i] = mesh->GetVertices();
    }

    SetPictureLook(made);
    // SetDisabled can fog only a node that exists, so a button disabled earlier gets its fog here.
    if (disabled)
        SetFogged(made, true);

    aspect = BoxAspect(stateNodes[0]);
    if (width <= 0.0f)
        width = kDefaultWidth;
    if (buttonAspect <= 0.0f)
        buttonAspect = aspect;
    // Width and height are in the same unit up to here, so the height is derived first. With no
    // size given and an aspect of 2, the width is 0.44 and the height 0.22; a screen ratio of 2
    // then turns the width into 0.22. A stretching button keeps its width as a share of the
    // parent's.
    if (height <= 0.0f)
        height = width / buttonAspect;
    if (!stretching)
        width = width / ScreenAspectRatio();
    madeWidth = width;
    return made;
}

void GuiButton::Update(float parentWidth)
{
    if (stretching)
    {
        // Taken from madeWidth and not from width, so repeated updates do not multiply the share
        // again.
        width = parentWidth * madeWidth;
        if (height == 0.0f && parent)
            height = parent->GetHeight();
        const float pixel = GuiPixelHeight();
        if (height < pixel)
            height = pixel;
    }
    else if (parentWidth < width)
    {
        // Narrowed for good, in the picture's proportions.
        width = parentWidth;
        // Multiplying by the screen ratio undoes the division made in CreateNode: a width of 0.2
        // with screen ratio 1.6 and picture aspect 2 gives a height of 0.16.
        height = ScreenAspectRatio() * width / aspect;
    }
    for (const Pointer<Node>& state : stateNodes)
    {
        if (!state)
            continue;
        // A picture one unit wide is 1 / aspect high, so the factor aspect * height brings it to
        // exactly height.
        state->local.SetScale(Vector3f(width, aspect * height, 1.0f));
        state->local.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The caption is laid out in the button's own width.
    widthShare = width;
    // widthShare already holds the final width, hence a parent width of 1.
    GuiText::Update(1.0f);
}

void GuiButton::UpdateLayout()
{
    if (stretching)
    {
        // With a single picture only entry 0 is stretched. The value kept in stretch is the one
        // for look 0.
        for (int i = 3; i >= 0; --i)
        {
            if (!stateNodes[i] || (singlePicture && i > 0))
                continue;
            const float factor = StretchImage(stateNodes[i]);
            if (i == 0)
                stretch = factor;
        }
    }
    // The icon is made anew at each layout, because its scale depends on the width and height that
    // Update has just set.
    if (img.GetLength() > 0)
        SetIcon(img, 1.0f, nullptr);
}

// Widens the middle of a picture while its left and right ends keep their proportions, by moving
// vertices in x, and returns the factor used. It expects x from 0 to 1 and returns 0, changing
// nothing, when there is no mesh or no vertices.
float GuiButton::StretchImage(Node* stateNode)
{
    TriMesh* mesh = FirstMesh(stateNode);
    if (!mesh)
        return 0.0f;
    // Every stretch starts from the picture as copied, so that a second
    // layout does not stretch the stretched one.
    Vector3fArray* source = mesh->GetVertices();
    for (int i = 0; i < 4; ++i)
    {
        if (stateNodes[i] == stateNode && unstretched[i])
            source = unstretched[i];
    }
    if (!source)
        return 0.0f;
    const int count = source->GetQuantity();
    auto* points =
        static_cast<Vector3f*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(Vector3f)));
    // The picture's aspect over the button's real one. Aspect 1, width 0.5, height 0.1 and screen
    // ratio 2 give 1 / (2 * 5) = 0.1.
    const float ratio = DivideUnlessZero(aspect, ScreenAspectRatio() * DivideUnlessZero(width, height));
    for (int i = 0; i < count; ++i)
    {
        Vector3f point = source->GetData()[i];
        // Each half is drawn towards its own edge. With ratio 0.1, x = 0.25 moves to 0.025 and x =
        // 0.75 to 0.975, so the scaling by width spreads only what lies between.
        point.x = point.x < 0.5f ? ratio * point.x : 1.0f - ratio * (1.0f - point.x);
        points[i] = point;
    }
    // A new array: the model's own data, shared with every other copy,
    // stays as it is.
    mesh->SetVertices(new Vector3fArray(count, points, source->GetUsage()));
    // The old bound belongs to the vertices just replaced.
    mesh->UpdateModelBound();
    return ratio;
}

// Replaces the icon by a copy of the named picture, fitted into the button with its proportions
// kept and centred. size is the share of the button to fill, and transform, which may be null, is
// applied to the picture first. The old icon goes before the new one is looked up, so a failure
// leaves the button without an icon.
void GuiButton::SetIcon(const String& iconName, float size, const Transformation* transform)
{
    if (icon)
    {
        if (node)
            node->DetachChild(icon);
        icon = nullptr;
    }
    Pointer<Spatial> model = gui ? gui->GetElementNode(iconName) : Pointer<Spatial>();
    if (!model)
    {
        Log::Warning("Image not found (src=\"%s\")", iconName.GetText());
        return;
    }
    Pointer<Object> copied = model->Copy();
    if (!copied)
        return;
    Pointer<Node> made;
    if (copied->IsKindOf(TriMesh::ClassType()))
    {
        made = new Node;
        made->AttachChild(static_cast<TriMesh*>(copied.Get()));
    }
    else if (copied->IsKindOf(Node::ClassType()))
    {
        made = static_cast<Node*>(copied.Get());
        if (made->GetQuantity() == 0 || !made->GetChild(0))
            return;
    }
    else
    {
        Log::Error("GuiButton: Node (\"%s\") has no children", iconName.GetText());
        return;
    }
    // The fit below overwrites the transformation of the outermost node, so the caller's goes on
    // an inner node under a wrapper.
    if (transform)
    {
        made->local = *transform;
        Pointer<Node> wrapper(new Node);
        wrapper->AttachChild(made);
        made = wrapper;
    }
    icon = made;
    if (node)
        node->AttachChild(icon);

    Vector3f min(0.0f, 0.0f, 0.0f);
    Vector3f max(1.0f, 1.0f, 0.0f);
    if (!ComputeSceneBox(icon, min, max))
    {
        // Without a box the icon is treated as a unit square, whatever the failed call left in min
        // and max.
        min = Vector3f(0.0f, 0.0f, 0.0f);
        max = Vector3f(1.0f, 1.0f, 0.0f);
    }
    const float bw = max.x - min.x;
    const float bh = max.y - min.y;
    // An icon relatively wider than the button's picture fills the width, any other the height.
    // For a button of 0.4 by 0.2 with aspect 2, an icon box of 4 by 1 gets sx = sy = 0.1, so it is
    // 0.4 wide, 0.1 high and moved up by 0.05; a box of 1 by 1 gets 0.2 for both and moves right
    // by 0.1.
    const float ia = DivideUnlessZero(bw, bh);
    // The margin on each side: a size of 0.8 leaves 0.1.
    const float m = (1.0f - size) / 2.0f;
    float sx;
    float sy;
    Vector3f translate;
    if (ia >= aspect)
    {
        sx = DivideUnlessZero(width, bw);
        sy = DivideUnlessZero(height * aspect, bw);
        translate =
            Vector3f(sx * (m - min.x), (height - sx * bh) / 2.0f + DivideUnlessZero(m * sy, ia) - sx * min.y,
                     -sx * min.z);
    }
    else
    {
        sx = DivideUnlessZero(width, bh * aspect);
        sy = DivideUnlessZero(height, bh);
        translate = Vector3f(m * sx + (width - sy * bw) / 2.0f - sy * min.x,
                             DivideUnlessZero(m * sy, ia) - sy * min.y, -sy * min.z);
    }
    icon->local.SetScale(Vector3f(size * sx, size * sy, size));
    icon->local.SetTranslate(translate);
    if (Renderer* renderer = System::CurrentRenderer())
        icon->SelectEffect(renderer, nullptr);
}

// Finds the neighbours for the four arrow keys; the tab neighbour, number 4, is left as it is. The
// search uses positions and sizes, so it belongs after the layout.
void GuiButton::ResolveNeighbours()
{
    ResolveNeighbour(1);
    ResolveNeighbour(3);
    ResolveNeighbour(2);
    ResolveNeighbour(0);
}

void GuiButton::SetNeighbour(int direction, GuiButton* button)
{
    if (direction >= 0 && direction < 5)
        neighbours[direction] = button;
}

bool GuiButton::HasFocus() const
{
    return hasFocus;
}

// Marks this button alone and gives it the mouse-over look. NotifyObtainFokus is the call that
// also takes the focus from the others.
void GuiButton::SetFocus()
{
    hasFocus = true;
    SetMouseOver(true);
}

void GuiButton::NotifyObtainFokus()
{
    // Release comes first; the other way round, it could take back the focus just given to this
    // button.
    if (dialog)
        dialog->ReleaseFocus();
    SetFocus();
}

void GuiButton::BroadcastReleaseFokus()
{
    hasFocus = false;
    SetMouseOver(false);
}

bool GuiButton::IsMouseOver() const
{
    return mouseOver;
}

bool GuiButton::IsDown() const
{
    return down;
}

bool GuiButton::IsDisabled() const
{
    return disabled;
}

// Returns whether the state changed. HandleEvent relies on this to ignore a release without a
// press and to notify only once for a repeated press.
bool GuiButton::SetSelected(bool newDown)
{
    if (newDown && !down)
    {
        down = true;
        ShowState(mouseOver ? 3 : 2);
        return true;
    }
    if (!newDown && down)
    {
        down = false;
        ShowState(mouseOver ? 1 : 0);
        return true;
    }
    return false;
}

void GuiButton::SetDisabled(bool newDisabled)
{
    if (newDisabled == disabled)
        return;
    if (node)
        SetFogged(node, newDisabled);
    // Set before the dialog is asked to choose its focus again, so that it sees the new state.
    disabled = newDisabled;
    if (dialog && dialog->IsLayoutChanged())
        dialog->InitFocus();
    // Hands the focus to the tab neighbour, if one is set.
    if (disabled && hasFocus)
        FocusNeighbour(4);
}

void GuiButton::SetNotifyOnDown(bool on)
{
    notifyOnDown = on;
}

void GuiButton::SetMouseOver(bool over)
{
    if (over && !mouseOver)
        ShowState(IsDown() ? 3 : 1);
    else if (!over && mouseOver)
        ShowState(down ? 2 : 0);
    // Stored last, since the comparisons above need the old value to act only on a change.
    mouseOver = over;
}

void GuiButton::ShowState(int index)
{
    if (index < 0 || index > 3)
        return;
    // A single picture stands for every state.
    Node* shown = stateNodes[singlePicture ? 0 : shownState];
    Node* next = stateNodes[singlePicture ? 0 : index];
    // Hide first, then show: with a single picture, or when the look stays the same, both pointers
    // name one node, and the reverse order would leave it hidden.
    if (shown)
        shown->forceCull = true;
    if (next)
        next->forceCull = false;
    shownState = index;
}

void GuiButton::ResolveNeighbour(int direction)
{
    if (direction < 0 || direction >= 5)
        return;
    // Cleared up front, so a disabled or hidden button ends up with no neighbour in this
    // direction.
    neighbours[direction] = nullptr;
    if (disabled || !IsVisible())
        return;
    // A name from the layout has priority. The cast below relies on FindElement being asked for
    // buttons only.
    if (neighbourNames[direction].GetLength() > 0 && dialog)
    {
        GuiElement* named = dialog->FindElement(neighbourNames[direction], GuiButton::ClassType());
        neighbours[direction] = static_cast<GuiButton*>(named);
    }
    if (neighbours[direction] || !parent || !parent->IsKindOf(GuiContainer::ClassType()))
        return;
    GuiButton* best = nullptr;
    // The search starts from the button's centre and from a score that any real candidate should
    // beat; if none does, best stays null.
    float bestScore = kNoNeighbourScore;
    static_cast<GuiContainer*>(parent)->FindNeighbourFromRoot(best, direction, this, x + width / 2.0f,
                                                              y + height / 2.0f, bestScore);
    neighbours[direction] = best;
}

// Moves the focus to the neighbour in the given direction. Without one, or for a number outside 0
// to 4, this button takes the focus again, so it is not lost.
void GuiButton::FocusNeighbour(int direction)
{
    GuiButton* target = direction >= 0 && direction <= 4 ? neighbours[direction] : nullptr;
    (target ? target : this)->NotifyObtainFokus();
}

GuiButton* GuiButton::GetNeighbour(int direction) const
{
    return direction >= 0 && direction < 5 ? neighbours[direction] : nullptr;
}

Node* GuiButton::GetStateNode(int index) const
{
    return index >= 0 && index < 4 ? static_cast<Node*>(stateNodes[index]) : nullptr;
}

void GuiButton::SetVisible(bool visible)
{
    GuiText::SetVisible(visible);
    if (dialog && dialog->IsLayoutChanged())
        dialog->InitFocus();
}

void GuiButton::Notify()
{
    SendCommand(this);
}

// Returns true when the event is used up. Hovering is handled first, then the default keys, then
// releases, and last presses; a disabled or hidden button takes nothing.
bool GuiButton::HandleEvent(Event* event)
{
    if (!event || disabled || !IsVisible())
        return false;
    if (IsPointerEvent(event))
    {
        const bool hit = HitTest(event);
        // Updated before the key handling, which reads mouseOver to decide whether a click belongs
        // to this button.
        if (hit != mouseOver)
            SetMouseOver(hit);
    }
    if (!event->IsKindOf(KeyEvent::ClassType()))
        return false;
    const auto* key = static_cast<const KeyEvent*>(event);
    const bool keyboard = key->device == 0;
    const bool mouse = key->device == 1;
    const bool pressed = key->state != 0;
    const bool enter = key->keyId == kKeyEnter || key->keyId == kKeyPadEnter;

    // The default keys, wherever the focus is; Enter stays with another
    // plain button that has the focus (the press of a default key gives the
    // focus to its button, whose release must still reach it).
    if (keyboard)
    {
        GuiElement* focused = dialog ? dialog->GetFocus() : nullptr;
        // The types are compared exactly, so a focused element of a derived type, such as a link,
        // does not keep Enter from the default button.
        const bool plainFocused = focused && focused != this && focused->GetType() == &GuiButton::ClassType();
        const bool okay = defaultOkay && enter && !plainFocused;
        const bool back = defaultBack && key->keyId == kKeyEscape;
        if (okay || back)
        {
            if (pressed)
            {
                if (dialog)
                    dialog->SetFocus(this);
                SetSelected(true);
                if (notifyOnDown)
                    Notify();
            }
            else
            {
                SetSelected(false);
                Notify();
            }
            return true;
        }
    }

    if (!pressed)
    {
        if (mouse)
        {
            if (!hasFocus)
                return false;
            // Letting go of the mouse outside the button brings it up without a notification,
            // which lets the user cancel a click.
            if (!mouseOver)
            {
                SetSelected(false);
                return false;
            }
        }
        else if (!keyboard || !hasFocus || !(enter || key->character == kSpace))
        {
            return false;
        }
        // Only a button that was down is triggered. If Enter was pressed elsewhere and the focus
        // arrived before its release, down is false and nothing is sent.
        if (!SetSelected(false))
            return false;
        Notify();
        return true;
    }

    // A mouse press must hit the button, while a key press needs the focus, wherever the mouse is.
    if (!(mouse && mouseOver) && !(keyboard && hasFocus))
        return false;
    if (dialog)
        dialog->SetFocus(this);
    if (mouse)
    {
        NotifyObtainFokus();
    }
    else
    {
        // Direction keys move the focus and are used up even when there is no neighbour.
        switch (key->keyId)
        {
            case kKeyRight:
                FocusNeighbour(0);
                return true;
            case kKeyUp:
                FocusNeighbour(1);
                return true;
            case kKeyLeft:
                FocusNeighbour(2);
                return true;
            case kKeyDown:
                FocusNeighbour(3);
                return true;
            case kKeyTab:
                FocusNeighbour(4);
                return true;
            default:
                break;
        }
        if (key->keyId != kKeyEnter && key->character != kSpace)
            return true;
    }
    // A press repeated while the button is down is still used up, but SetSelected then returns
    // false and no second notification goes out.
    if (SetSelected(true) && notifyOnDown)
        Notify();
    return true;
}

} // namespace Fm3
