/*
 * Shows a 3-D scene in a rectangle of the GUI, on one of two paths that SetModel chooses by
 * whether a camera of the wanted name is found in the scene. With a camera the scene stays apart
 * from the element's node, the view is registered with the GUI system, and UpdateCamera,
 * UpdateModel and Draw do the work. Without one the scene becomes a child of the element's node
 * and those three return at once. The node has to be stored before a scene is loaded, because
 * SetModel attaches to it.
 */
#include "engine/gui/widget/GuiModel.h"

#include "engine/foundation/core/Array.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"

#include <tinyxml.h>

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiModel, "Fm3.GuiModel", GuiElement)

GuiModel::GuiModel(GuiSystem* system, const TiXmlElement* xml)
    : GuiElement(system, xml), scale(1.0f), zoom(1.0f), gui(system), widthShare(1.0f)
{
    // The test is on the attribute's presence, not on the number, so an explicit width of 0 is not
    // replaced by 1.
    if (!xml || !xml->Attribute("width"))
        width = 1.0f;
    if (!xml || !xml->Attribute("height"))
        height = 1.0f;
    widthShare = width;
    float given = 1.0f;
    XmlAttributeReader* reader = system && xml ? system->GetAttributeReader() : nullptr;
    if (reader)
    {
        reader->ReadFloat(&given, String("aspect"), false, -FLT_MAX, FLT_MAX);
        reader->ReadString(&src, String("src"), false);
        reader->ReadString(&cameraName, String("camera"), false);
        reader->ReadFloat(&scale, String("scale"), false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&zoom, String("zoom"), false, -FLT_MAX, FLT_MAX);
    }
    // Update divides by aspect, so it must end up positive: 1 by 0.5 gives 2, and 1 stands in when
    // neither the sizes nor the attribute give a positive number.
    if (width > 0.0f && height > 0.0f)
        aspect = width / height;
    else
        aspect = given > 0.0f ? given : 1.0f;
}

GuiModel::~GuiModel()
{
    // Leaves the list while camera and model are still held; the call is made whether or not
    // SetModel ever registered the view.
    if (gui)
        gui->RemoveModelView(this);
    camera = nullptr;
    model = nullptr;
}

GuiElement* GuiModel::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiModel(gui, xml);
}

void GuiModel::Update(float parentWidth)
{
    // Starts from widthShare because width holds the last result: a share of 0.5 in a parent 0.8
    // wide gives 0.4 on each pass, where multiplying width again would give 0.32 on the second.
    width = parentWidth * widthShare;
    height = width / aspect;
}

void GuiModel::StretchHeight(float newHeight)
{
    // Taken as given, smaller or larger, and without touching aspect; the next Update works the
    // height out from the width again.
    height = newHeight;
}

bool GuiModel::CanStretchHeight() const
{
    return true;
}

Pointer<Node> GuiModel::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiElement::CreateNode(system);
    // The frame and a model without a camera of its own hang below the new
    // node.
    node = made;
    CreateFrame(ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f));
    if (src.GetLength() == 0)
        return made;
    // Dropped before the load, so a failed load leaves no camera and the view draws nothing.
    // SetModel then has no old scene to detach, which it would look for under the new node.
    model = nullptr;
    camera = nullptr;
    Array<Pointer<Object>> objects;
    GuiSystem* loader = system ? system : gui;
    if (loader && loader->LoadSceneObjects(String("scene/") + src, objects) && objects.GetQuantity() > 0)
    {
        Object* first = objects[0];
        // The first object of the stream alone counts; one that is not a Node clears the model.
        SetModel(first && first->IsKindOf(Node::ClassType()) ? static_cast<Node*>(first) : nullptr,
                 cameraName);
    }
    return made;
}

void GuiModel::SetModel(Node* newModel, const String& newCameraName)
{
    // A model shown inside the GUI scene gives up its place to the new one.
    if (model && node && model->GetParent() == node)
        node->DetachChild(model);
    model = newModel;
    // The argument may be this very member, as CreateNode passes it.
    cameraName = newCameraName;
    camera = nullptr;
    if (!model)
        return;
    if (Renderer* renderer = System::CurrentRenderer())
        model->SelectEffect(renderer, System::CurrentSoundRenderer());
    // A scene that brings its own alpha state keeps it. The one made here blends and drops what
    // has an alpha of 0.2 or less: 0.1 is cut, 0.3 is drawn.
    if (!model->GetGlobalState(GlobalState::Alpha))
    {
        Pointer<AlphaState> alpha(new AlphaState);
        alpha->blendEnabled = true;
        alpha->testEnabled = true;
        alpha->testFunction = GlobalState::CompareGreater;
        alpha->reference = 0.2f;
        model->SetGlobalState(alpha);
    }
    // Another kind of object may carry the name, so the kind is checked before the cast.
    Object* found = model->FindObjectNamed(cameraName);
    if (found && found->IsKindOf(Camera::ClassType()))
        camera = static_cast<Camera*>(found);
    if (!camera)
    {
        if (node)
            node->AttachChild(model);
        return;
    }
    Spatial* holder = camera->GetParent();
    if (holder != model)
    {
        // The camera moves to the model's top with the world placement it
        // had below its parent.
        model->UpdateTransformsAndBounds(0.0, true);
        const Vector3f location = camera->world.GetTranslate();
        const Matrix3f& rotation = camera->world.GetRotate();
        camera->SetLocation(location);
        camera->SetAxes(rotation.GetColumn(0), rotation.GetColumn(1), rotation.GetColumn(2));
        if (holder && holder->IsKindOf(Node::ClassType()))
            static_cast<Node*>(holder)->DetachChild(camera);
        model->AttachChild(camera);
    }
    // Done again after the camera has its final parent, so that its world placement is current
    // when the view is registered.
    model->UpdateTransformsAndBounds(0.0, true);
    model->UpdateRenderStateStacks(nullptr, nullptr);
    if (gui)
        gui->AddModelView(this);
}

void GuiModel::UpdateCamera(bool adjustFrustum)
{
    if (!camera)
        return;
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
    float bottom = 1.0f;
    camera->GetViewport(left, right, top, bottom);
    float px = 0.0f;
    float py = 0.0f;
    GetAbsolutePosition(px, py);
    // With a viewport from 0 to 1, a px of 0.25 and a width of 0.5 give 0.25 to 0.75. A second
    // call without setting the viewport back would narrow that to 0.375 to 0.625.
    camera->SetViewport(left + px * (right - left), left + (px + width) * (right - left),
                        top + py * (bottom - top), top + (py + height) * (bottom - top));
    // An element without height or a zoom of 0 has no proportions to give
    // the frustum.
    if (!adjustFrustum || !(height > 0.0f) || zoom == 0.0f)
        return;
    float rMin = 0.0f;
    float rMax = 0.0f;
    float uMin = 0.0f;
    float uMax = 0.0f;
    float dMin = 0.0f;
    float dMax = 0.0f;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // For an element of 0.8 by 0.4 and a zoom of 2, k is 1: a frustum of -1 to 1 both ways keeps
    // its width and becomes -0.5 to 0.5 in height, which is 2 to 1 like the element. The depth
    // range stays.
    const float k = (width / height) / zoom;
    camera->SetFrustum(rMin * k, rMax * k, uMin / zoom, uMax / zoom, dMin, dMax);
}

Camera* GuiModel::GetCamera()
{
    return camera;
}

Node* GuiModel::GetModel()
{
    return model;
}

void GuiModel::SetCameraLocation(const Vector3f& position)
{
    if (!model || !camera)
        return;
    camera->SetLocation(position);
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
}

void GuiModel::UpdateModel(double time)
{
    if (!camera || !model)
        return;
    model->UpdateTransformsAndBounds(time, true);
    model->UpdateRenderStateStacks(nullptr, nullptr);
}

void GuiModel::Draw()
{
    if (!camera)
        return;
    Renderer* renderer = System::CurrentRenderer();
    // When the camera is refused, both DrawScene and EndScene are skipped.
    if (renderer && renderer->SetCamera(camera))
    {
        renderer->DrawScene(model);
        renderer->EndScene();
    }
}

} // namespace Fm3
