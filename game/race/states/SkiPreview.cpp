#include "game/race/states/SkiPreview.h"

#include "engine/foundation/core/String.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/graph/Node.h"

bool SkiPreview::ShowWaiting(Fm3::Pointer<Fm3::Node>& view, Fm3::Pointer<Fm3::Node>& waiting,
                             Fm3::Pointer<Fm3::Node>& shown, Fm3::GuiModel* model)
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::TaskManager* tasks = system ? system->GetTaskManager() : nullptr;
    if (!waiting || (tasks && !tasks->IsIdle()))
        return false;
    waiting->SelectEffect(Fm3::System::CurrentRenderer(), system ? system->GetSoundRenderer() : nullptr);
    // Selecting the effects may have queued textures: shown once they are in.
    if (tasks && !tasks->IsIdle())
        return false;
    if (view && shown)
        view->DetachChild(shown);
    shown = waiting;
    waiting = nullptr;
    const bool first = !view;
    if (first)
    {
        view = new Fm3::Node;
        Fm3::Pointer<Fm3::Light> light(new Fm3::Light(Fm3::Light::Directional));
        light->SetDirection(Fm3::Vector3f(-0.33f, 0.0f, -0.67f));
        view->AttachLight(light);
    }
    view->AttachChild(shown);
    // The camera lies in the ski's scene: the view is handed over once it
    // holds the ski, or the model element finds no camera and draws the ski
    // inside the GUI scene.
    if (first && model)
    {
        model->SetModel(view, Fm3::String("cam_guiShape2"));
        // Drawn in the element's rectangle, in its proportions, not across
        // the window.
        model->UpdateCamera(true);
    }
    return true;
}

void SkiPreview::Turn(Fm3::GuiModel* model)
{
    if (!model)
        return;
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    model->UpdateModel(application ? application->GetTime() : 0.0);
}

void SkiPreview::Release(Fm3::Pointer<Fm3::Node>& view, Fm3::Pointer<Fm3::Node>& waiting,
                         Fm3::Pointer<Fm3::Node>& shown)
{
    if (view && shown)
        view->DetachChild(shown);
    view = nullptr;
    waiting = nullptr;
    shown = nullptr;
}
