/*
 * Shows a picture in the GUI as a tinted copy of a scene model, scaled to the element's box. The
 * constructors keep the wanted proportions, CreateNode has LoadImage copy and tint the model,
 * Update works out width and height, and UpdateLayout places the result. Widths and heights are in
 * different units, so ScreenAspectRatio converts between them. The copy hangs below the element's
 * node beside the wire frame, where GetPicture finds it for recolouring, deforming and replacing.
 */
#include "engine/gui/widget/GuiImage.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/element/GuiScreen.h"
#include "engine/gui/system/GuiSceneBox.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Texture.h"

#include <cfloat>
#include <tinyxml.h>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiImage, "Fm3.GuiImage", GuiElement)

namespace
{

const char* const StretchNames[] = {"off", "height", "deform", "width"};

// The box height a missing picture is taken to have.
constexpr float MissingPictureHeight = 0.1f;

// The apply mode that multiplies the texture by the material's colour.
constexpr int ApplyModulate = 2;

// The tint sits in the ambient part; the black diffuse part adds no colour of its own.
Pointer<MaterialState> MakeTint(const ColorRGBA& colour)
{
    Pointer<MaterialState> material(new MaterialState);
    material->ambient = colour;
    material->diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    return material;
}

// Without a renderer the first attached effect becomes active, provided none is active yet.
// LoadImage calls this to learn which effect to clone, and again for the clone.
void SelectEffects(Spatial* spatial)
{
    if (Renderer* renderer = System::CurrentRenderer())
        spatial->SelectEffect(renderer, nullptr);
    else if (!spatial->GetActiveEffect() && spatial->GetEffectCount() > 0)
        spatial->SetActiveEffect(spatial->GetEffect(0));
}

// The coordinate squeezed towards the nearer end: below the middle it moves
// towards 0, above it towards 1, by the factor.
float Squeeze(float value, float factor)
{
    // With factor 0.5, 0.2 becomes 0.1 and 0.8 becomes 1 - 0.5 * 0.2 = 0.9, while exactly 0.5
    // stays. 0 and 1 map to themselves, so the outer edges hold their place.
    if (value < 0.5f)
        return factor * value;
    if (value > 0.5f)
        return 1.0f - factor * (1.0f - value);
    return value;
}

} // namespace

GuiImage::GuiImage(GuiSystem* gui, const TiXmlElement* xml)
    : GuiElement(gui, xml), stretchMode(StretchOff), colour(1.0f, 1.0f, 1.0f, 1.0f), imageAspect(0.0f),
      deform(1.0f), scale(1.0f), widthShare(width), heightShare(height), deformed()
{
    XmlAttributeReader* reader = gui && xml ? gui->GetAttributeReader() : nullptr;
    if (reader)
    {
        reader->ReadString(&src, String("src"), true);
        reader->ReadEnum(&stretchMode, String("stretch"), StretchNames, 4, false);
        // A picture sized from its height spans no width and the whole
        // height unless the layout says otherwise.
        if (stretchMode == StretchToWidth)
        {
            if (!xml->Attribute("width"))
                width = 0.0f;
            if (!xml->Attribute("height"))
                height = 1.0f;
        }
        String colourText("white");
        reader->ReadString(&colourText, String("color"), false);
        colour = gui->ParseColor(colourText);
        reader->ReadFloat(&imageAspect, String("aspect"), false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&deform, String("deform"), false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&scale, String("scale"), false, -FLT_MAX, FLT_MAX);
    }
    // The negated test also catches a NaN. Without a usable aspect the box gives one, so width 0.5
    // and height 0.25 make 2; if either is zero, 0 remains and stands for the picture's own
    // proportions.
    if (!(imageAspect > 0.0f))
        imageAspect = width > 0.0f && height > 0.0f ? width / height : 0.0f;
    // Update overwrites width and height, so the layout's shares are kept apart. This has to
    // follow the defaults for StretchToWidth above, which change both.
    widthShare = width;
    heightShare = height;
}

GuiImage::GuiImage(GuiSystem* gui, const String& elementName, const String& source, int mode,
                   float elementWidth, float elementHeight, float wantedAspect, float deformFactor,
                   float pictureScale)
    : GuiElement(gui, elementName, elementWidth, elementHeight), src(source), stretchMode(mode),
      colour(1.0f, 1.0f, 1.0f, 1.0f), imageAspect(wantedAspect), deform(deformFactor), scale(pictureScale),
      widthShare(elementWidth), heightShare(elementHeight), deformed()
{
    if (!(imageAspect > 0.0f))
        imageAspect = width > 0.0f && height > 0.0f ? width / height : 0.0f;
}

GuiImage::~GuiImage() = default;

GuiElement* GuiImage::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiImage(gui, xml);
}

void GuiImage::Update(float parentWidth)
{
    const float ratio = ScreenAspectRatio();
    const float a = GetEffectiveAspect();
    width = parentWidth * widthShare;
    switch (stretchMode)
    {
        case StretchOff:
            // The screen ratio turns a width into height units: width 0.5, aspect 2 and ratio 1.6
            // give 0.5 / 2 * 1.6 = 0.4. An aspect of zero gives height 0 instead of a division by
            // zero.
            height = a > 0.0f ? width / a * ratio : 0.0f;
            break;
        case StretchToWidth:
            // Here the height comes first, as a share of the parent's width, and the width set
            // above is replaced. With parentWidth 0.8, share 0.5, aspect 2 and ratio 1.6 the
            // height is 0.4 and the width 2 * 0.4 / 1.6 = 0.5.
            height = parentWidth * heightShare;
            width = a * height / ratio;
            break;
        default:
            // A height that is already set, for example by StretchHeight, is kept; the parent's is
            // borrowed when there is none.
            if (height <= 0.0f && parent)
                height = parent->GetHeight();
            if (height < GuiPixelHeight())
                height = GuiPixelHeight();
            break;
    }
    if (node)
    {
        const Vector3f translate = node->local.GetTranslate();
        // Position 0, 0 is provisional: UpdateLayout puts the node at x and y. The depth is
        // carried over since nothing here works it out.
        PlacePicture(Vector3f(0.0f, 0.0f, translate.z));
    }
}

void GuiImage::StretchHeight(float newHeight)
{
    if (CanStretchHeight())
        height = newHeight;
}

bool GuiImage::CanStretchHeight() const
{
    return stretchMode == StretchToHeight || stretchMode == StretchDeform || stretchMode == StretchToWidth;
}

void GuiImage::UpdateLayout()
{
    // StretchHeight may have changed the height since Update, and both the squeeze and the derived
    // width have to use the final one.
    if (stretchMode == StretchDeform)
        Deform();
    else if (stretchMode == StretchToWidth)
        width = GetEffectiveAspect() * height / ScreenAspectRatio();
    if (node)
        PlacePicture(Vector3f(x, y, node->local.GetTranslate().z));
}

Pointer<Node> GuiImage::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiElement::CreateNode(system);
    made->SetName(String("<image id=\"") + name + String("\">"));
    // LoadImage attaches the picture to node and GetPicture searches it, so the new node has to be
    // in place first.
    node = made;
    frame = nullptr;
    LoadImage(system, src);
    if (aspect <= 0.0f)
        aspect = 1.0f;
    if (imageAspect <= 0.0f)
        imageAspect = aspect;
    CreateFrame(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    return made;
}

void GuiImage::SetColor(const ColorRGBA& newColour)
{
    colour = newColour;
    Node* picture = GetPicture();
    if (!picture || picture->GetQuantity() == 0)
        return;
    if (Spatial* mesh = picture->GetChild(0))
        mesh->SetGlobalState(MakeTint(colour));
}

void GuiImage::LoadImage(GuiSystem* gui, const String& pictureName)
{
    if (node)
    {
        // Only the picture goes: the wire frame stays with the element.
        if (Node* old = GetPicture())
            node->DetachChild(old);
    }
    // The saved positions belong to the old picture; clearing both makes Deform take them afresh
    // from the new one. pictureOf stays null unless a picture with a mesh is found below, so
    // ShowsPicture answers false after a failed load.
    deformed = nullptr;
    originalVertices.clear();
    src = pictureName;
    pictureOf = nullptr;

    float boxHeight = 1.0f;
    Pointer<Spatial> source = gui ? gui->GetElementNode(pictureName) : Pointer<Spatial>();
    if (!source)
    {
        Log::Warning("Image not found (src=\"%s\")", pictureName.GetText());
        boxHeight = MissingPictureHeight;
    }
    else if (source->IsKindOf(Node::ClassType()))
    {
        // The vertices go into the copy itself, not stay a reference to the
        // shared model's array.
        Node* sourceNode = static_cast<Node*>(source.Get());
        Spatial* first = FirstLeaf(sourceNode->GetQuantity() > 0 ? sourceNode->GetChild(0).Get() : nullptr);
        if (first && first->IsKindOf(Geometry::ClassType()))
        {
            if (Vector3fArray* vertices = static_cast<Geometry*>(first)->GetVertices())
                vertices->SetUsage(0);
        }
    }

    Pointer<Node> picture;
    if (source)
    {
        // Tint, effect and deformation belong to this element, hence the copy. A bare mesh gets a
        // node around it because GetPicture looks for a node and SetColor for its first child.
        Pointer<Object> copied = source->Copy();
        if (copied && copied->IsKindOf(Node::ClassType()))
        {
            picture = static_cast<Node*>(copied.Get());
        }
        else if (copied && copied->IsKindOf(TriMesh::ClassType()))
        {
            picture = new Node;
            picture->AttachChild(static_cast<Spatial*>(copied.Get()));
        }
        else if (copied && copied->IsKindOf(Spatial::ClassType()))
        {
            // Neither a picture node nor a mesh: nothing to draw.
            Log::Error("GuiImage: Node (\"%s\") has no children", pictureName.GetText());
            Vector3f size;
            if (ComputeSceneBoxSize(copied, size) && size.y > 0.0f)
                boxHeight = size.y;
        }
    }

    if (picture)
    {
        Spatial* mesh = picture->GetQuantity() > 0 ? picture->GetChild(0).Get() : nullptr;
        if (mesh)
        {
            Pointer<AlphaState> alpha(new AlphaState);
            alpha->blendEnabled = true;
            mesh->SetGlobalState(alpha);
            mesh->SetGlobalState(MakeTint(colour));
            // A picture that an edition's replacement scaled holds the mesh
            // one node further down.
            Spatial* drawn = FirstLeaf(mesh);
            if (!drawn)
                drawn = mesh;
            SelectEffects(drawn);
            Effect* effect = drawn->GetActiveEffect();
            if (!effect && drawn->GetEffectCount() > 0)
                effect = drawn->GetEffect(0);
            if (effect)
            {
                // The tint multiplies the picture.
                Pointer<Effect> tinted(effect->Clone());
                for (int t = 0; t < tinted->GetTextureCount(); ++t)
                {
                    if (Texture* texture = tinted->GetTexture(t))
                        texture->SetApplyMode(ApplyModulate);
                }
                drawn->RemoveAllEffects();
                drawn->AttachEffect(tinted);
                drawn->SetActiveEffect(tinted);
                SelectEffects(drawn);
            }
            else
            {
                Log::Error("GuiImage: Node (\"%s\") has no effect", pictureName.GetText());
            }
            if (node)
                node->AttachChild(picture);
            pictureOf = gui;
            pictureChanges = gui ? gui->GetPictureChanges() : 0;
        }
        else
        {
            Log::Error("GuiImage: Node (\"%s\") has no children", pictureName.GetText());
        }
        Vector3f size;
        if (ComputeSceneBoxSize(picture, size) && size.y > 0.0f)
            boxHeight = size.y;
    }
    // boxHeight is above zero on every path: 1 by default, 0.1 for a missing picture, or a
    // measured positive height. A box 0.25 high gives aspect 4, a missing picture gives 10.
    aspect = 1.0f / boxHeight;
}

bool GuiImage::ShowsPicture(const GuiSystem* gui, const String& pictureName) const
{
    // GetPicture is part of the test because LoadImage can record its source while node is null,
    // which attaches nothing.
    return gui && gui == pictureOf && pictureChanges == gui->GetPictureChanges() && src == pictureName &&
           GetPicture();
}

void GuiImage::Deform()
{
    Spatial* walk = FirstLeaf(GetPicture());
    if (!walk || !walk->IsKindOf(TriMesh::ClassType()))
        return;
    auto* mesh = static_cast<TriMesh*>(walk);
    Vector3fArray* vertices = mesh->GetVertices();
    if (!vertices)
        return;
    vertices->SetUsage(0);
    // Every pass squeezes the picture as it was modelled, not what the last
    // pass left.
    if (deformed != vertices || originalVertices.size() != static_cast<std::size_t>(vertices->GetQuantity()))
    {
        deformed = vertices;
        originalVertices.assign(vertices->GetData(), vertices->GetData() + vertices->GetQuantity());
    }
    const float ratio = ScreenAspectRatio();
    // ratio * width / height is the element's visible proportion. With deform 1, ratio 1.6, width
    // 0.5 and height 0.1 it is 8, so fx is 0.125 and an end part modelled 0.2 wide shrinks to
    // 0.025. An empty box gives 1, which leaves x alone.
    const float fx = height > 0.0f && width > 0.0f ? deform / (ratio * width / height) : 1.0f;
    const float fy = deform;
    Vector3f* points = vertices->GetData();
    for (std::size_t i = 0; i < originalVertices.size(); ++i)
    {
        Vector3f point = originalVertices[i];
        // Factors of 1 and above are skipped: they would not squeeze the ends.
        if (fx < 1.0f)
            point.x = Squeeze(point.x, fx);
        if (fy < 1.0f)
            point.y = Squeeze(point.y, fy);
        points[i] = point;
    }
    mesh->UpdateModelBound();
}

Spatial* GuiImage::FirstLeaf(Spatial* from)
{
    Spatial* walk = from;
    while (walk && walk->IsKindOf(Node::ClassType()))
    {
        Node* inner = static_cast<Node*>(walk);
        walk = inner->GetQuantity() > 0 ? inner->GetChild(0).Get() : nullptr;
    }
    return walk;
}

Node* GuiImage::GetPicture() const
{
    if (!node)
        return nullptr;
    // CreateNode attaches the picture before the frame is made, a later LoadImage when the frame
    // is already there, so the picture is searched for instead of taken from a fixed index.
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Spatial* child = node->GetChild(i);
        if (child && child != frame.Get() && child->IsKindOf(Node::ClassType()))
            return static_cast<Node*>(child);
    }
    return nullptr;
}

void GuiImage::PlacePicture(const Vector3f& origin)
{
    // aspect is 1 / the modelled height, so the product brings the model to the element's height:
    // a model 0.5 high has aspect 2, and 0.5 * 2 * height is height.
    const float pictureHeight = aspect * height;
    node->local.SetScale(Vector3f(scale * width, scale * pictureHeight, scale));
    // With scale 0.8 this is 0.1, which leaves a tenth of the width free on either side.
    const float centre = (1.0f - scale) / 2.0f;
    node->local.SetTranslate(origin + Vector3f(centre * width, centre * pictureHeight, 0.0f));
}

float GuiImage::GetEffectiveAspect() const
{
    return imageAspect > 0.0f ? imageAspect : aspect;
}

GuiImage* CreateGuiImage(GuiSystem* gui, const String& name, const String& src, int stretchMode, float width,
                         float height, float aspect, float deform, float scale)
{
    // An unknown src is turned down here, whereas an image made from XML goes on without its
    // picture.
    if (!gui || !gui->GetElementNode(src))
        return nullptr;
    return new GuiImage(gui, name, src, stretchMode, width, height, aspect, deform, scale);
}

} // namespace Fm3
