#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Node.h"

class TiXmlElement;

namespace Fm3
{

class GuiSystem;

// A view of a 3-D scene in the element's rectangle (tag "model"): the object
// stream "scene/" + src, seen through the camera of the given name inside
// it. With that camera the view is drawn after the GUI scene and registered
// with the GUI system until the element goes; without it the scene is drawn
// inside the GUI scene like any other element's node.
class GuiModel : public GuiElement
{
    FM3_DECLARE_TYPE

public:
    // Reads, after the element's attributes (with "width" and "height" 1
    // unless given), "aspect", "src", "camera", "scale" and "zoom". The
    // element's aspect is width / height when both are positive, else
    // "aspect" when positive, else 1.
    GuiModel(GuiSystem* gui, const TiXmlElement* xml);
    // Leaves the GUI system's model views.
    ~GuiModel() override;

    // The factory of the tag "model".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // Takes its share of the parent's width; the height follows from the
    // element's aspect.
    void Update(float parentWidth) override;
    void StretchHeight(float newHeight) override;
    bool CanStretchHeight() const override;
    // The element's node with its yellow wire frame; with a src, the scene
    // loaded anew and set as the model.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // Maps the element's rectangle into the camera's current viewport and,
    // with adjustFrustum, narrows its frustum to the element's proportions
    // and the zoom. Each call starts from the camera's current values.
    virtual void UpdateCamera(bool adjustFrustum);
    // The scene prepared for the renderers; with a camera of the name in it
    // the view is registered, else the scene hangs below the element's node.
    virtual void SetModel(Node* newModel, const String& newCameraName);
    virtual Camera* GetCamera();
    virtual Node* GetModel();
    // The camera placed there, looking along y with z up.
    virtual void SetCameraLocation(const Vector3f& position);

    // The scene's transforms, bounds and render states at the time; called
    // by whoever shows the view, every frame.
    void UpdateModel(double time);
    // The scene through the view's camera on the running renderer.
    void Draw();

    const String& GetSrc() const { return src; }
    const String& GetCameraName() const { return cameraName; }
    float GetScale() const { return scale; }
    float GetZoom() const { return zoom; }

protected:
    String src;
    float scale;
    String cameraName;
    float zoom;
    Pointer<Camera> camera;
    Pointer<Node> model;
    GuiSystem* gui;

private:
    // The width as read, the share of its parent's width that every layout
    // pass starts from.
    float widthShare;
};

} // namespace Fm3
