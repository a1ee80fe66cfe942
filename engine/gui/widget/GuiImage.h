#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/gui/element/GuiElement.h"

#include <vector>

class TiXmlElement;

namespace Fm3
{

class GuiSystem;
class Vector3fArray;

// The picture element of the GUI (tag "img"): a copy of a picture of the GUI
// scene (a node whose first child is a textured mesh, modelled one unit
// wide) found by name through the GUI system, tinted by the element's colour
// through its material. The picture keeps its proportions, takes the height
// of its table row, takes the row's height with its ends undistorted, or
// takes a height and a width from its proportions.
//
// The element's aspect (GuiElement::GetAspect) is the picture's own: 1 / the
// height of the picture's box.
class GuiImage : public GuiElement
{
    FM3_DECLARE_TYPE

public:
    // The sizing modes, in the order of their names "off", "height",
    // "deform" and "width".
    enum Stretch
    {
        StretchOff = 0,
        StretchToHeight = 1,
        StretchDeform = 2,
        StretchToWidth = 3
    };

    // Reads "src" (mandatory), "stretch", "width" and "height" (0 and 1 in
    // mode "width"), "color" (default "white"), "aspect", "deform" and
    // "scale" after the element's own attributes.
    GuiImage(GuiSystem* gui, const TiXmlElement* xml);
    // The same image from values, tinted white.
    GuiImage(GuiSystem* gui, const String& name, const String& src, int stretchMode, float width,
             float height, float aspect, float deform, float scale);
    ~GuiImage() override;

    // The factory of the tag "img".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The width becomes the read width share of the given width; the height
    // follows from the stretch mode; the picture is scaled to the element.
    void Update(float parentWidth) override;
    // Takes the height when the element may be stretched.
    void StretchHeight(float newHeight) override;
    // True in the modes "height", "deform" and "width".
    bool CanStretchHeight() const override;
    // Deforms the picture in mode "deform", sizes it and moves it to the
    // element's position.
    void UpdateLayout() override;
    // The element's node named <image id="name"> holding the picture, with
    // its blue wire frame.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // Keeps the colour; once the picture exists, a new material (ambient the
    // colour, diffuse opaque black) on its mesh.
    virtual void SetColor(const ColorRGBA& newColour);
    // Replaces the picture by a copy of the picture name of the GUI system
    // (a missing one is logged and leaves the element without picture).
    virtual void LoadImage(GuiSystem* gui, const String& pictureName);
    // True when the element's picture is the copy of that picture name made
    // from the GUI system as it still is (GuiSystem::GetPictureChanges): a
    // new copy would be the same picture.
    bool ShowsPicture(const GuiSystem* gui, const String& pictureName) const;
    // Mode "deform": squeezes the picture's mesh towards its ends in place so
    // that both ends keep their proportions and only the middle stretches.
    // Each pass starts from the picture as it was modelled.
    virtual void Deform();

    const String& GetSrc() const { return src; }
    int GetStretchMode() const { return stretchMode; }
    const ColorRGBA& GetColor() const { return colour; }
    // The wanted width / height; 0 when the picture's own holds.
    float GetImageAspect() const { return imageAspect; }
    float GetDeform() const { return deform; }
    float GetScale() const { return scale; }
    // The picture node below the element's node; null when there is none.
    Node* GetPicture() const;
    // The name of the picture shown (its "src").
    const String& GetSource() const { return src; }

protected:
    // The first object below from, through first children, that is no node
    // (from itself when it is none); null when a node on the way has no
    // child.
    static Spatial* FirstLeaf(Spatial* from);
    // The node's scale and the offset that centres a picture smaller than
    // its element.
    void PlacePicture(const Vector3f& origin);
    // The wanted aspect when there is one, else the picture's.
    float GetEffectiveAspect() const;

    String src;
    int stretchMode;
    ColorRGBA colour;
    float imageAspect;
    float deform;
    float scale;
    // The "width" read from the layout: the share of the parent's width.
    float widthShare;
    // The "height" read from the layout.
    float heightShare;
    // The vertex array Deform remaps and its positions as modelled.
    Pointer<Vector3fArray> deformed;
    std::vector<Vector3f> originalVertices;
    // The GUI system the picture was copied from (compared, never used) and
    // its count of picture changes then.
    const GuiSystem* pictureOf = nullptr;
    int pictureChanges = 0;
};

// An image made from values with the colour white, for the widgets that
// carry one (the check box's mark): null without GUI system, or when the GUI
// system has no picture named src. The caller owns it; its node is made by
// RecreateNode.
GuiImage* CreateGuiImage(GuiSystem* gui, const String& name, const String& src, int stretchMode, float width,
                         float height, float aspect, float deform, float scale);

} // namespace Fm3
