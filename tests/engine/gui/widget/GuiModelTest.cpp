/*
 * Tests how a GUI element that shows a 3D model loads its scene, finds its camera and takes its
 * place in the draw order. SetUp saves a small scene and puts a recording renderer into the
 * system; Make then builds a dialog around one model element, which loads that scene through its
 * src attribute. A model whose named camera is found is listed by the GUI as a view and drawn with
 * that camera after the dialog it belongs to. Without the camera the model hangs in the element's
 * own node and is drawn with the GUI camera. DrawnCalls boils the recorded renderer calls down to
 * a few words, which the tests of the draw order compare.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"
#include "tests/engine/scene/RecordingRenderer.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/state/AlphaState.h"

#include <cstdio>
#include <string>
#include <vector>

namespace GuiSystemTests
{
namespace
{

class ModelTest : public GuiSystemFixture
{
protected:
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        Fm3::PerspectiveCamera::InitializeFactory();
        Fm3::AlphaState::InitializeFactory();
        // The recorder and the system get plain addresses of members of this fixture, so TearDown
        // has to take them back.
        recorder.SetTextureManager(&textures);
        system.renderer = &recorder;
        SaveScene();
    }
    void TearDown() override
    {
        // The GUI goes first, while the renderer it drew with is still set. The recorder and the
        // textures belong to this class and are destroyed before the members of the base fixture,
        // so the pointers to them are cleared here.
        gui.reset();
        system.renderer = nullptr;
        recorder.SetTextureManager(nullptr);
    }

    // "scene/box": a triangle at the origin and, in the node "rig" moved to
    // (1, 2, 3), the camera "cam" 5 units before it looking along z.
    void SaveScene()
    {
        Fm3::Pointer<Fm3::Node> root(new Fm3::Node);
        root->SetName(Fm3::String("box"));
        root->AttachChild(
            MakeMesh("box_mesh", {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}}));
        Fm3::Pointer<Fm3::Node> rig(new Fm3::Node);
        rig->SetName(Fm3::String("rig"));
        rig->local.SetTranslate(Fm3::Vector3f(1.0f, 2.0f, 3.0f));
        Fm3::Pointer<Fm3::PerspectiveCamera> cam(new Fm3::PerspectiveCamera);
        cam->SetName(Fm3::String("cam"));
        // The frustum spans 1 by 1 at depths 1 to 100. The zoom test computes its expected extents
        // from these numbers.
        cam->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
        // Added to the rig's (1, 2, 3) this gives the world location (0, 0, -5), which the first
        // test expects once the camera has left the rig.
        cam->SetLocation(Fm3::Vector3f(-1.0f, -2.0f, -8.0f));
        cam->SetAxes(Fm3::Vector3f(1.0f, 0.0f, 0.0f), Fm3::Vector3f(0.0f, 1.0f, 0.0f),
                     Fm3::Vector3f(0.0f, 0.0f, 1.0f));
        rig->AttachChild(cam);
        root->AttachChild(rig);
        SaveModel(*files, "scene/box", root, {"box_mesh"});
    }

    // A dialog holding the model element of the attributes, linked.
    Fm3::GuiModel* Make(const std::string& attributes)
    {
        // The former GUI and layout are dropped first, so a test can call this repeatedly and the
        // ids "d" and "m" stay unique.
        gui.reset();
        layout.Clear();
        // The attributes are pasted into the tag as they stand, so the caller writes them complete
        // with their quotes.
        Start(R"(<dialog id="d"><tr><model id="m" )" + attributes + R"(/></tr></dialog>)");
        dialog = Create("d");
        gui->Update(0.0);
        // The result is null when the dialog was not made or holds no model element "m". Callers
        // assert on it before use.
        Fm3::GuiElement* found =
            dialog ? dialog->FindElement(Fm3::String("m"), Fm3::GuiModel::ClassType()) : nullptr;
        return static_cast<Fm3::GuiModel*>(found);
    }

    // The calls of one GUI draw that show what is drawn with which camera:
    // "gui" or "view" for the camera set, "draw" for any run of drawing,
    // "end" for the scene's end.
    std::vector<std::string> DrawnCalls(Fm3::Camera* view)
    {
        // Only the calls of the draw that follows may count, not those of an earlier draw in the
        // same test.
        recorder.calls.clear();
        gui->Draw();
        char guiCamera[64];
        char viewCamera[64];
        // The recorder notes a camera by its address, so the expected text is printed in the same
        // form and compared as a string.
        std::snprintf(guiCamera, sizeof guiCamera, "SetCamera(%p)", static_cast<void*>(gui->GetCamera()));
        std::snprintf(viewCamera, sizeof viewCamera, "SetCamera(%p)", static_cast<void*>(view));
        std::vector<std::string> shown;
        for (const std::string& call : recorder.calls)
        {
            std::string what;
            if (call == guiCamera)
                what = "gui";
            else if (view && call == viewCamera)
                what = "view";
            else if (call.rfind("SetCamera", 0) == 0)
                what = "other camera";
            else if (call == "EndScene()")
                what = "end";
            else if (call.rfind("DrawElements", 0) == 0 || call.rfind("DrawVertexBuffer", 0) == 0)
                what = "draw";
            // Only neighbouring "draw" entries are merged, since the number of draw calls does not
            // matter here. Repeated cameras and scene ends stay, so draw, draw, end becomes draw,
            // end, but end, end would remain two entries.
            if (!what.empty() && (shown.empty() || shown.back() != what || what != "draw"))
                shown.push_back(what);
        }
        return shown;
    }

    // Declared before the recorder that is given its address, so it is destroyed after it.
    Fm3::TextureManager textures;
    Fm3::RecordingRenderer recorder;
    // Set by Make. The test with two dialogs keeps its own pointers instead.
    Fm3::GuiDialog* dialog = nullptr;
};

TEST_F(ModelTest, ModelWithItsCameraIsAViewDrawnAfterTheGuiSceneElseInsideIt)
{
    // The drawn list shows the difference: with a camera the GUI scene ends before the view begins
    // a scene of its own, without one the model is drawn between the GUI camera and the single
    // end.
    struct Case
    {
        const char* camera;
        bool found;
        std::vector<std::string> drawn;
    } cases[] = {
        {"cam", true, {"gui", "end", "view", "draw", "end"}},
        {"nowhere", false, {"gui", "draw", "end"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.camera);
        Fm3::GuiModel* model = Make(std::string(R"(src="box" camera=")") + c.camera + "\"");
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->GetModel(), nullptr);
        EXPECT_EQ(model->GetCamera() != nullptr, c.found);
        EXPECT_EQ(gui->GetModelViewQuantity(), c.found ? 1 : 0);
        // The comparison is true when the model hangs in the element's node, which must be the
        // case exactly when the camera was not found.
        EXPECT_EQ(model->GetModel()->GetParent() == model->GetNode(), !c.found)
            << "without its camera the model hangs in the GUI scene";
        // Both ways of showing the model must give its top node an alpha state that blends and
        // also drops what has an alpha of 0.2 or less.
        auto* alpha =
            static_cast<Fm3::AlphaState*>(model->GetModel()->GetGlobalState(Fm3::GlobalState::Alpha));
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->blendEnabled && alpha->testEnabled);
        EXPECT_EQ(alpha->testFunction, Fm3::GlobalState::CompareGreater);
        EXPECT_FLOAT_EQ(alpha->reference, 0.2f);
        EXPECT_EQ(DrawnCalls(model->GetCamera()), c.drawn);
        // Updating the model on its own must not hang it elsewhere or list it twice, so the same
        // sequence is expected again.
        model->UpdateModel(1.0);
        EXPECT_EQ(DrawnCalls(model->GetCamera()), c.drawn) << "the same after the model's own update";
        if (c.found)
        {
            Fm3::Camera* camera = model->GetCamera();
            EXPECT_EQ(camera->GetParent(), model->GetModel()) << "the camera moves to the model's top";
            // The model's top node is not moved itself, so the location relative to it equals the
            // world location. Keeping the old local (-1, -2, -8) would have shifted the camera
            // when it left the rig.
            const Fm3::Vector3f at = camera->GetLocation();
            EXPECT_FLOAT_EQ(at.x, 0.0f);
            EXPECT_FLOAT_EQ(at.y, 0.0f);
            EXPECT_FLOAT_EQ(at.z, -5.0f) << "keeping its world placement";
        }
    }
}

TEST_F(ModelTest, ANewModelTakesThePlaceOfTheOneShownInsideTheGuiScene)
{
    Fm3::GuiModel* model = Make(R"(src="box" camera="nowhere")");
    ASSERT_NE(model, nullptr);
    // The counted pointer keeps the former model alive after the element lets go of it, so its
    // parent can still be asked for below.
    Fm3::Pointer<Fm3::Node> old = model->GetModel();
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->GetParent(), model->GetNode());
    Fm3::Pointer<Fm3::Node> next(new Fm3::Node);
    model->SetModel(next, Fm3::String("nowhere"));
    EXPECT_EQ(next->GetParent(), model->GetNode());
    EXPECT_EQ(old->GetParent(), nullptr) << "the former model is shown no more";
    // Three children would mean that the former model was left hanging beside the new one.
    EXPECT_EQ(model->GetNode()->GetQuantity(), 2) << "the wire frame and the new model";
    // A null model is allowed: it takes the current one out and leaves the element without a
    // model.
    model->SetModel(nullptr, Fm3::String("nowhere"));
    EXPECT_EQ(next->GetParent(), nullptr);
    EXPECT_EQ(model->GetModel(), nullptr);
}

TEST_F(ModelTest, UpdateCameraMapsTheRectangleIntoTheViewportAndZoomsTheFrustum)
{
    Fm3::GuiModel* model = Make(R"(src="box" camera="cam" width="0.5" height="0.25" zoom="2")");
    ASSERT_NE(model, nullptr);
    Fm3::Camera* camera = model->GetCamera();
    ASSERT_NE(camera, nullptr);
    float px = 0.0f;
    float py = 0.0f;
    // A rectangle away from the window's corner.
    model->SetPosition(0.3f, 0.2f);
    model->GetAbsolutePosition(px, py);
    // At the corner both offsets would be 0, and a mapping that forgot them would still pass.
    ASSERT_TRUE(px > 0.0f && py > 0.0f);
    const float w = model->GetWidth();
    const float h = model->GetHeight();
    ASSERT_GT(h, 0.0f);
    // Only the ratio of the sides is checked, 0.5 / 0.25 = 2, because the horizontal extent of the
    // adjusted frustum depends on it.
    EXPECT_FLOAT_EQ(w / h, 2.0f) << "the element's aspect";

    // The viewport is 0.4 wide and 0.8 high. The element's rectangle is scaled by these extents
    // and moved by the viewport's start, so an edge at 0.5 across lands at 0.2 + 0.5 * 0.4 = 0.4.
    camera->SetViewport(0.2f, 0.6f, 0.1f, 0.9f);
    // The viewport just set is read as the area to map into and replaced by the mapped rectangle.
    model->UpdateCamera(false);
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    camera->GetViewport(left, right, top, bottom);
    EXPECT_FLOAT_EQ(left, 0.2f + px * 0.4f);
    EXPECT_FLOAT_EQ(right, 0.2f + (px + w) * 0.4f);
    EXPECT_FLOAT_EQ(top, 0.1f + py * 0.8f);
    EXPECT_FLOAT_EQ(bottom, 0.1f + (py + h) * 0.8f);
    float rMin = 0.0f;
    float rMax = 0.0f;
    float uMin = 0.0f;
    float uMax = 0.0f;
    float dMin = 0.0f;
    float dMax = 0.0f;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_FLOAT_EQ(uMax - uMin, 1.0f) << "without adjusting, the frustum stays";

    model->UpdateCamera(true);
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_FLOAT_EQ(uMax - uMin, 0.5f) << "zoom 2 halves the vertical extent";
    EXPECT_FLOAT_EQ(rMax - rMin, 1.0f) << "times the aspect 2, over the zoom 2";
    // Zooming changes the extents only; the near and far distances stay as saved.
    EXPECT_FLOAT_EQ(dMin, 1.0f);
    EXPECT_FLOAT_EQ(dMax, 100.0f);
}

// A box opened over the page covers the page's view: the view is drawn
// between the page and the box. A view in the topmost dialog comes after
// the whole GUI scene.
TEST_F(ModelTest, AViewIsDrawnRightAfterItsDialogUnderTheDialogsAbove)
{
    // This test needs two dialogs in one layout, so it repeats the resetting that Make does for
    // one.
    gui.reset();
    layout.Clear();
    // The model in "box" names a camera that does not exist, so it is drawn inside the GUI scene
    // and leaves a "draw" entry that shows when the upper dialog is drawn.
    Start(R"(<dialog id="page"><tr><model id="m" src="box" camera="cam"/></tr></dialog>)"
          R"(<dialog id="box"><tr><model id="inside" src="box" camera="nowhere"/></tr></dialog>)");
    Fm3::GuiDialog* page = Create("page");
    gui->Update(0.0);
    ASSERT_NE(page, nullptr);
    auto* view = static_cast<Fm3::GuiModel*>(page->FindElement(Fm3::String("m"), Fm3::GuiModel::ClassType()));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCamera(), nullptr);
    EXPECT_EQ(DrawnCalls(view->GetCamera()), (std::vector<std::string>{"gui", "end", "view", "draw", "end"}));

    Fm3::GuiDialog* box = Create("box", true);
    gui->Update(0.0);
    ASSERT_NE(box, nullptr);
    // The GUI scene is split in two: the page, then the view with its own camera, then the GUI
    // camera again for the box. Were the view drawn last, it would cover the box.
    EXPECT_EQ(DrawnCalls(view->GetCamera()),
              (std::vector<std::string>{"gui", "end", "view", "draw", "end", "gui", "draw", "end"}));
    // Every child of the GUI scene is drawn again afterwards.
    for (int i = 0; i < gui->GetSceneRoot()->GetQuantity(); ++i)
        EXPECT_FALSE(gui->GetSceneRoot()->GetChild(i)->forceCull);

    // With the box gone nothing lies above the view, so the second GUI pass disappears from the
    // sequence.
    ASSERT_TRUE(gui->CloseDialog(box, 0));
    gui->Update(1.0);
    EXPECT_EQ(DrawnCalls(view->GetCamera()), (std::vector<std::string>{"gui", "end", "view", "draw", "end"}));
}

TEST_F(ModelTest, MissingSceneIsLoggedAndTheElementLaysOutEmpty)
{
    Fm3::GuiModel* model = Make(R"(src="nothing" camera="cam" width="0.5" height="0.25")");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(Logged("StreamLoader for 'nothing': loading failed"));
    EXPECT_EQ(model->GetModel(), nullptr);
    EXPECT_EQ(model->GetCamera(), nullptr);
    EXPECT_EQ(gui->GetModelViewQuantity(), 0);
    // The size comes from the attributes, not from the scene, so a failed load does not collapse
    // the layout.
    EXPECT_GT(model->GetWidth(), 0.0f);
    ASSERT_NE(model->GetNode(), nullptr);
    EXPECT_EQ(model->GetNode()->GetQuantity(), 1) << "only the wire frame";
    // Without a camera there is nothing to adjust, and the call must leave the element drawable.
    model->UpdateCamera(true);
    EXPECT_EQ(DrawnCalls(nullptr), (std::vector<std::string>{"gui", "end"}));
}

TEST_F(ModelTest, ClosedAndDeletedDialogTakesItsViewAlong)
{
    Fm3::GuiModel* model = Make(R"(src="box" camera="cam")");
    ASSERT_NE(model, nullptr);
    // Made anew, the view is still listed once.
    model->RecreateNode(gui.get());
    // Making the node again must find the camera again, and must not add a second entry for the
    // same view.
    ASSERT_NE(model->GetCamera(), nullptr);
    EXPECT_EQ(gui->GetModelViewQuantity(), 1);
    ASSERT_TRUE(gui->CloseDialog(dialog, 0));
    // The stack is empty only after this update, so the number of views is read afterwards. The
    // model is not used from here on.
    gui->Update(1.0);
    ASSERT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_EQ(gui->GetModelViewQuantity(), 0);
    EXPECT_EQ(DrawnCalls(nullptr), (std::vector<std::string>{"gui", "end"}));
}

} // namespace
} // namespace GuiSystemTests
