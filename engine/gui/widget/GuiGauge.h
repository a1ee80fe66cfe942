#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/gui/widget/GuiImage.h"
#include <vector>

class TiXmlElement;

namespace Fm3
{

class Effect;
class GuiSystem;

// A picture that shows a value between a minimum and a maximum (tag
// "gauge"): a bar cut off from one side, showing the matching part of its
// texture, or a rotation of the picture about its centre. The gauge fills
// its element whatever the picture's proportions.
class GuiGauge : public GuiImage
{
    FM3_DECLARE_TYPE

public:
    // The ways of showing the value, in the order of their names "right",
    // "left", "up", "down", "rotate" and "rotateCCW".
    enum Direction
    {
        DirectionRight = 0,
        DirectionLeft = 1,
        DirectionUp = 2,
        DirectionDown = 3,
        DirectionRotate = 4,
        DirectionRotateCCW = 5
    };

    // One record per texture-coordinate set of the picture's effect: the
    // smallest and the largest u and v.
    struct TextureBounds
    {
        float uMin;
        float vMin;
        float uMax;
        float vMax;
    };

    // Reads "direction", "min", "max" and "value" after the image's
    // attributes. A "max" below "min" is reported as "Min > Max" on "min",
    // and the value is not read.
    GuiGauge(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiGauge() override;

    // The factory of the tag "gauge": null for a "max" below "min", so that
    // the GUI system makes no element.
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The image's, then the value shown again.
    void Update(float parentWidth) override;
    void StretchHeight(float newHeight) override;
    // The image's placement, then the value shown again: the placement would
    // otherwise show the whole bar.
    void UpdateLayout() override;
    // The image's node with the picture set up for clipping (linear
    // directions: a working copy of its effect whose coordinates follow the
    // value) or for turning about its centre.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // Once the node is made, the new picture is set up as the first one
    // was, and shows the value.
    void LoadImage(GuiSystem* gui, const String& pictureName) override;

    // Clamped to [min, max]; the picture follows once the node exists. A
    // linear gauge at exactly 0 is hidden.
    virtual void SetValue(float newValue);
    // Raises max and the value to x when they are below it.
    virtual void SetMin(float x);
    // Lowers min and the value to x when they are above it.
    virtual void SetMax(float x);
    virtual float GetValue() const;
    virtual float GetMin() const;
    virtual float GetMax() const;
    // The working coordinates show the part (a, b) to (c, d), in fractions of
    // each coordinate set's own range, of the picture's texture; an axis
    // whose coordinates are all equal keeps them.
    virtual void SetTextureRange(float a, float b, float c, float d);

    int GetDirection() const { return direction; }
    // Whether the value is shown as a rotation.
    bool IsRotating() const { return direction == DirectionRotate || direction == DirectionRotateCCW; }
    Node* GetClipNode() const { return clipNode; }
    Effect* GetSourceEffect() const { return sourceEffect; }
    Effect* GetWorkingEffect() const { return workingEffect; }
    const std::vector<TextureBounds>& GetTextureBounds() const { return textureBounds; }

protected:
    // Finds the node that shows the value below the picture and, for a bar,
    // makes the working copy of the picture's effect and its bounds.
    void PrepareClip();

    float value;
    int direction;
    float minimum;
    float maximum;
    // Scaled or rotated to show the value; owned by the node tree.
    Node* clipNode;
    Pointer<Effect> sourceEffect;
    Pointer<Effect> workingEffect;
    std::vector<TextureBounds> textureBounds;
    // CreateNode has finished: a picture loaded later is set up at once.
    bool nodeMade;
};

} // namespace Fm3
