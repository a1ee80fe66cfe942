/*
 * Shows a number as a bar cut to length or as a turned picture. The constructor reads the range
 * and the value, CreateNode has PrepareClip pick the node to change, and from then on SetValue
 * turns the value into a fraction of the range and applies it to that node. For a bar it scales
 * and moves the node and has SetTextureRange rewrite the texture coordinates of a working effect
 * from an untouched source effect. The layout methods and LoadImage end in SetValue, because the
 * base class's work changes the size or the picture the value is shown with.
 */
#include "engine/gui/widget/GuiGauge.h"

#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiGauge, "Fm3.GuiGauge", GuiImage)

namespace
{

// The order must match the enum Direction, since the index of the name read is stored as the
// direction.
const char* const DirectionNames[] = {"right", "left", "up", "down", "rotate", "rotateCCW"};

// The new coordinate of c on an axis whose coordinates span low to high,
// showing the part from to to of that span.
float MapCoordinate(float c, float low, float high, float from, float to)
{
    const float span = high - low;
    // All coordinates of the set are equal on this axis: there is no part of
    // it to pick, and it stays as it is.
    if (span == 0.0f)
        return c;
    // With coordinates from 0.2 to 0.6 and the part 0.5 to 1, c = 0.2 becomes 0.2 + 0.4 * 0.5 =
    // 0.4, while c = 0.6 stays 0.6.
    return low + span * (from + (c - low) / span * (to - from));
}

} // namespace

GuiGauge::GuiGauge(GuiSystem* gui, const TiXmlElement* xml)
    : GuiImage(gui, xml), value(1.0f), direction(DirectionRight), minimum(0.0f), maximum(1.0f),
      clipNode(nullptr), nodeMade(false)
{
    XmlAttributeReader* reader = gui && xml ? gui->GetAttributeReader() : nullptr;
    // Without a reader the gauge keeps the defaults set above: a full bar to the right, value 1 in
    // 0 to 1.
    if (!reader)
        return;
    reader->ReadEnum(&direction, String("direction"), DirectionNames, 6, false);
    reader->ReadFloat(&minimum, String("min"), false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&maximum, String("max"), false, -FLT_MAX, FLT_MAX);
    if (maximum < minimum)
    {
        // No value fits: the factory makes no gauge.
        reader->AcceptAttribute(String("value"));
        reader->ReportError("Min > Max", String("min"));
        return;
    }
    // Read last, because the two limits just read are the range the value is checked against.
    reader->ReadFloat(&value, String("value"), false, minimum, maximum);
}

GuiGauge::~GuiGauge()
{
    workingEffect = nullptr;
    textureBounds.clear();
    sourceEffect = nullptr;
}

GuiElement* GuiGauge::Create(GuiSystem* gui, TiXmlElement* xml)
{
    // The constructor cannot return a failure, so the inverted range it leaves behind serves as
    // the sign.
    auto* gauge = new GuiGauge(gui, xml);
    // A range whose max lies below its min has been reported; no element.
    if (gauge->maximum < gauge->minimum)
    {
        delete gauge;
        return nullptr;
    }
    return gauge;
}

void GuiGauge::Update(float parentWidth)
{
    GuiImage::Update(parentWidth);
    // Passing the stored value again changes nothing but the picture: SetValue reads the width and
    // height that the layout has just set.
    SetValue(value);
}

void GuiGauge::StretchHeight(float newHeight)
{
    GuiImage::StretchHeight(newHeight);
    SetValue(value);
}

void GuiGauge::UpdateLayout()
{
    GuiImage::UpdateLayout();
    SetValue(value);
}

Pointer<Node> GuiGauge::CreateNode(GuiSystem* system)
{
    // While this is false, a LoadImage call during the base class's work only loads the picture;
    // the set-up then happens once, below.
    nodeMade = false;
    Pointer<Node> made = GuiImage::CreateNode(system);
    aspect = 1.0f;
    // The wire frame was made for the picture's own proportions.
    if (frame)
        frame->local.SetScale(Vector3f(1.0f, 1.0f, 1.0f));
    PrepareClip();
    nodeMade = true;
    return made;
}

void GuiGauge::LoadImage(GuiSystem* system, const String& pictureName)
{
    // The clip node may go with the old picture.
    clipNode = nullptr;
    GuiImage::LoadImage(system, pictureName);
    if (!nodeMade)
        return;
    aspect = 1.0f;
    PrepareClip();
    SetValue(value);
}

void GuiGauge::PrepareClip()
{
    // Everything is reset first, so that an early return leaves no pointer to an old picture. With
    // a null clipNode, SetValue only stores the value.
    clipNode = nullptr;
    workingEffect = nullptr;
    sourceEffect = nullptr;
    textureBounds.clear();

    Spatial* leaf = FirstLeaf(GetPicture());
    if (!leaf || !leaf->IsKindOf(TriMesh::ClassType()))
        return;
    auto* mesh = static_cast<TriMesh*>(leaf);

    if (IsRotating())
    {
        // The picture turns about its centre.
        mesh->local.SetTranslate(Vector3f(-0.5f, -0.5f, 0.0f));
        // The shift puts the centre of the unit picture, (0.5, 0.5), on the holder's origin, about
        // which the holder turns; the holder's own translation then puts the centre back in place.
        // No effect copy is needed, as a turn leaves the texture coordinates alone.
        if (Spatial* holder = mesh->GetParent(); holder && holder->IsKindOf(Node::ClassType()))
        {
            holder->local.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            clipNode = static_cast<Node*>(holder);
        }
        return;
    }

    clipNode = node;
    Effect* effect = mesh->GetEffectCount() > 0 ? mesh->GetEffect(0) : mesh->GetActiveEffect();
    // The clip node stays set here, so a bar without an effect still changes length, but its
    // texture is squeezed instead of cut.
    if (!effect)
        return;
    sourceEffect = effect;
    if (Vector3fArray* vertices = mesh->GetVertices())
        vertices->SetUsage(0);
    if (Vector3fArray* normals = mesh->GetNormals())
        normals->SetUsage(0);
    sourceEffect->SetName(mesh->GetName() + String("_effect"));
    // Every coordinate set goes into the copy itself: the working sets are
    // rewritten from the source sets.
    for (int i = 0; i < sourceEffect->GetTextureCoordinateCount(); ++i)
    {
        if (Vector2fArray* coordinates = sourceEffect->GetTextureCoordinates(i))
            coordinates->SetUsage(0);
    }
    Pointer<Object> copied = sourceEffect->Copy();
    if (!copied || !copied->IsKindOf(Effect::ClassType()))
    {
        // SetTextureRange needs both effects and does nothing once this one is null.
        sourceEffect = nullptr;
        return;
    }
    workingEffect = static_cast<Effect*>(copied.Get());

    for (int i = 0; i < sourceEffect->GetTextureCoordinateCount(); ++i)
    {
        // A missing or empty set still gets a record, which keeps the index of textureBounds equal
        // to that of the coordinate set.
        TextureBounds bounds{0.0f, 0.0f, 0.0f, 0.0f};
        Vector2fArray* coordinates = sourceEffect->GetTextureCoordinates(i);
        if (coordinates && coordinates->GetQuantity() > 0)
        {
            const Vector2f* uv = coordinates->GetData();
            // Starting from the first coordinate rather than from zero matters for a set spanning,
            // say, 0.2 to 0.6, whose minimum would otherwise come out as 0.
            bounds = {uv[0].x, uv[0].y, uv[0].x, uv[0].y};
            for (int k = 1; k < coordinates->GetQuantity(); ++k)
            {
                bounds.uMin = uv[k].x < bounds.uMin ? uv[k].x : bounds.uMin;
                bounds.vMin = uv[k].y < bounds.vMin ? uv[k].y : bounds.vMin;
                bounds.uMax = uv[k].x > bounds.uMax ? uv[k].x : bounds.uMax;
                bounds.vMax = uv[k].y > bounds.vMax ? uv[k].y : bounds.vMax;
            }
        }
        textureBounds.push_back(bounds);
    }

    // The mesh now draws with the working effect alone; the original lives on through sourceEffect
    // as the unchanged input of each later cut.
    mesh->RemoveAllEffects();
    mesh->AttachEffect(workingEffect);
    mesh->SetActiveEffect(workingEffect);
    if (Renderer* renderer = System::CurrentRenderer())
        mesh->SelectEffect(renderer, nullptr);
}

void GuiGauge::SetValue(float newValue)
{
    // The value is stored even before there is a node, and the next layout pass shows it.
    value = newValue < minimum ? minimum : (newValue > maximum ? maximum : newValue);
    if (!clipNode)
        return;
    if (!IsRotating())
    {
        // Only bars are hidden, since a turning picture at 0 is simply unturned. A hidden bar
        // keeps its old scale and coordinates, which the next value other than 0 sets afresh.
        clipNode->forceCull = value == 0.0f;
        if (clipNode->forceCull)
            return;
    }
    // With equal limits the fraction is 0, which avoids a division by zero. A value of 25 in 0 to
    // 100 gives 0.25.
    const float f = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0f;
    const float w = width;
    const float h = height;
    // The bar lies at the element's place, moved by what is cut off on its
    // left or top.
    const Vector3f origin(x, y, clipNode->local.GetTranslate().z);
    switch (direction)
    {
        case DirectionRight:
            clipNode->local.SetScale(Vector3f(f * w, h, 1.0f));
            clipNode->local.SetTranslate(origin);
            SetTextureRange(0.0f, 0.0f, f, 1.0f);
            break;
        // The right end stays fixed: with f = 0.25 and a width of 200 the bar is 50 wide, starts
        // 150 further right and shows the texture's last quarter, 0.75 to 1.
        case DirectionLeft:
            clipNode->local.SetScale(Vector3f(f * w, h, 1.0f));
            clipNode->local.SetTranslate(origin + Vector3f((1.0f - f) * w, 0.0f, 0.0f));
            SetTextureRange(1.0f - f, 0.0f, 1.0f, 1.0f);
            break;
        // The lower end stays fixed: with f = 0.25 and a height of 40 the bar is 10 high and
        // starts 30 further down.
        case DirectionUp:
            clipNode->local.SetScale(Vector3f(w, f * h, 1.0f));
            clipNode->local.SetTranslate(origin + Vector3f(0.0f, (1.0f - f) * h, 0.0f));
            SetTextureRange(0.0f, 1.0f - f, 1.0f, 1.0f);
            break;
        case DirectionDown:
            clipNode->local.SetScale(Vector3f(w, f * h, 1.0f));
            clipNode->local.SetTranslate(origin);
            SetTextureRange(0.0f, 0.0f, 1.0f, f);
            break;
        // The angle is set outright, not added to the last one, so repeated calls do not build up.
        // A fraction of 0.25 is a quarter turn, and a full gauge looks the same as an empty one.
        case DirectionRotate:
            clipNode->local.SetRotate(
                Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), Math::TWO_PI * f));
            break;
        case DirectionRotateCCW:
            clipNode->local.SetRotate(
                Matrix3f(Vector3f(0.0f, 0.0f, -1.0f), Math::TWO_PI * f));
            break;
        default:
            break;
    }
}

void GuiGauge::SetMin(float x)
{
    minimum = x;
    // The maximum has to move before SetValue clamps against it. In a range of 0 to 10 with value
    // 4, SetMin(12) leaves all three at 12.
    if (x > maximum)
        maximum = x;
    if (x > value)
        SetValue(x);
}

void GuiGauge::SetMax(float x)
{
    maximum = x;
    // As in SetMin, the other limit moves first: SetMax(-5) on a range of 0 to 10 leaves minimum,
    // maximum and value at -5.
    if (x < minimum)
        minimum = x;
    if (x < value)
        SetValue(x);
}

float GuiGauge::GetValue() const
{
    return value;
}

float GuiGauge::GetMin() const
{
    return minimum;
}

float GuiGauge::GetMax() const
{
    return maximum;
}

// Reads from the source sets and writes to the working ones, so each call starts from the full
// picture and a bar that shrank can grow again without loss.
void GuiGauge::SetTextureRange(float a, float b, float c, float d)
{
    if (!sourceEffect || !workingEffect)
        return;
    const int sets = static_cast<int>(textureBounds.size());
    for (int i = 0; i < sets && i < sourceEffect->GetTextureCoordinateCount(); ++i)
    {
        Vector2fArray* from = sourceEffect->GetTextureCoordinates(i);
        Vector2fArray* to = i < workingEffect->GetTextureCoordinateCount()
                                ? workingEffect->GetTextureCoordinates(i)
                                : nullptr;
        // A set shared by both effects is left alone, as writing to it would overwrite the source
        // coordinates.
        if (!from || !to || to == from)
            continue;
        const TextureBounds& bounds = textureBounds[static_cast<std::size_t>(i)];
        // The smaller count keeps both the reads and the writes inside their arrays.
        const int count = from->GetQuantity() < to->GetQuantity() ? from->GetQuantity() : to->GetQuantity();
        const Vector2f* uv = from->GetData();
        Vector2f* out = to->GetData();
        for (int k = 0; k < count; ++k)
        {
            out[k].x = MapCoordinate(uv[k].x, bounds.uMin, bounds.uMax, a, c);
            out[k].y = MapCoordinate(uv[k].y, bounds.vMin, bounds.vMax, b, d);
        }
    }
}

} // namespace Fm3
