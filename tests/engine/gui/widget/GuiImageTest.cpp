/*
 * Checks how an image element turns the name of a picture into something drawn at the right size.
 * Loading looks the name up among the models, replacements included, copies the model, tints the
 * copy and takes its proportions; layout then turns the element's width and height into the scale
 * of its node. The tests define elements through Start, build them with Make and read back node,
 * mesh and log. Model and copy must stay separate, because tint and deformation are written into
 * the copy. A missing or malformed picture still leaves an element that can be laid out.
 */
#include "tests/engine/gui/widget/ImageTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/gui/element/GuiContainer.h"

namespace ImageTests
{

namespace
{

using Fm3::ColorRGBA;
using Fm3::String;
using Fm3::Vector3f;

// Compares exactly, so a tint has to come back unrounded, alpha included.
bool Same(const ColorRGBA& a, const ColorRGBA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

Fm3::MaterialState* Material(Fm3::Spatial* spatial)
{
    return static_cast<Fm3::MaterialState*>(spatial->GetGlobalState(Fm3::GlobalState::Material));
}

} // namespace

using ImageTest = ImageFixture;

TEST_F(ImageTest, PictureIsATintedCopyWhoseTexturesModulateTheTint)
{
    Start(R"(<img id="pic" src="bar" color="ff0000"/>)");
    auto* image = static_cast<Fm3::GuiImage*>(Make("pic", "img"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image->GetNode()->GetName().GetText()), "<image id=\"pic\">");

    // The model is taken straight from the first model root, to compare it with the picture made
    // from it; its first child is the mesh.
    auto* model = static_cast<Fm3::Node*>(gui->GetModelRoot(0)->FindObjectNamed(String("bar")));
    ASSERT_NE(model, nullptr);
    auto* modelMesh = static_cast<Fm3::TriMesh*>(model->GetChild(0).Get());
    Fm3::TriMesh* mesh = PictureMesh(*image);
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(image->GetPicture(), model);
    EXPECT_NE(mesh, modelMesh);
    ASSERT_NE(mesh->GetVertices(), nullptr) << "the model's static vertices are copied with the picture";
    // The deform mode rewrites vertices, so vertices shared with the model would change the
    // pictures of other elements too.
    EXPECT_NE(mesh->GetVertices(), modelMesh->GetVertices());
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 4);

    auto* alpha = static_cast<Fm3::AlphaState*>(mesh->GetGlobalState(Fm3::GlobalState::Alpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->blendEnabled);
    ASSERT_NE(Material(mesh), nullptr);
    // The tint goes into ambient, while diffuse stays black with an alpha of 1, also after
    // SetColor.
    EXPECT_TRUE(Same(Material(mesh)->ambient, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Same(Material(mesh)->diffuse, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));

    ASSERT_EQ(mesh->GetEffectCount(), 1);
    Fm3::Effect* effect = mesh->GetEffect(0);
    EXPECT_EQ(mesh->GetActiveEffect(), effect);
    EXPECT_NE(effect, modelMesh->GetEffect(0));
    ASSERT_EQ(effect->GetTextureCount(), 1);
    EXPECT_EQ(effect->GetTexture(0)->GetApplyMode(), 2) << "modulate";
    // Different modes on the two show that the texture object is copied as well; modulating
    // multiplies the texture by the tint.
    EXPECT_EQ(modelMesh->GetEffect(0)->GetTexture(0)->GetApplyMode(), 0) << "the model keeps its textures";

    // 1 / the box height of 0.25.
    EXPECT_FLOAT_EQ(image->GetAspect(), 4.0f);
    // GetAspect is the picture's own proportion, GetImageAspect the one the element is laid out
    // with; without attributes that say otherwise they agree.
    EXPECT_FLOAT_EQ(image->GetImageAspect(), 4.0f);
    ASSERT_NE(image->GetFrame(), nullptr);
    EXPECT_EQ(image->GetFrame()->GetParent(), image->GetNode());
    EXPECT_TRUE(Same(Material(image->GetFrame())->emissive, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));

    // A colour set later must reach the mesh that already exists, and its alpha with it.
    image->SetColor(ColorRGBA(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_TRUE(Same(image->GetColor(), ColorRGBA(0.0f, 1.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(Same(Material(mesh)->ambient, ColorRGBA(0.0f, 1.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(Same(Material(mesh)->diffuse, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
}

TEST_F(ImageTest, PicturesMissingOrMalformedAreLoggedAndTheElementStillLaysOut)
{
    struct Case
    {
        const char* src;
        // Expected width / height of the picture. A missing one counts as 10, a node without
        // children as 1, and "line" keeps its 2 although nothing of it is shown.
        float aspect;
        bool shown;      // a picture below the element's node
        bool textured;   // its mesh has an effect whose texture modulates
        const char* log; // the line logged; null: none
    } cases[] = {
        {"bar", 4.0f, true, true, nullptr},
        {"lone", 2.0f, true, true, nullptr}, // a mesh alone gets a node of its own
        {"nothing", 10.0f, false, false, "Image not found (src=\"nothing\")"},
        {"blank", 1.0f, false, false, "GuiImage: Node (\"blank\") has no children"},
        {"plain", 2.0f, true, false, "GuiImage: Node (\"plain\") has no effect"},
        {"%s%n", 10.0f, false, false, "Image not found (src=\"%s%n\")"},
        {"line", 2.0f, false, false, "GuiImage: Node (\"line\") has no children"},
        // The edition's replacement puts a copy of "bar" in a scaled node.
        {"shrunk", 4.0f, true, true, nullptr},
    };
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        definitions += "<img id=\"c" + std::to_string(i) + "\" src=\"" + cases[i].src + "\" width=\"0.5\"/>";
    Start(definitions);
    // Added before the elements are made, as the name is resolved when the picture loads. The
    // scale of 0.5 shrinks both sides, so the proportion stays 4.
    Fm3::GuiElementReplacement shrunk;
    shrunk.id = String("shrunk");
    shrunk.to = String("bar");
    shrunk.scale = 0.5f;
    shrunk.halign = 0;
    shrunk.valign = 0;
    gui->AddElementReplacement(shrunk);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.src);
        log.lines.clear();
        auto* image = static_cast<Fm3::GuiImage*>(Make(("c" + std::to_string(i)).c_str(), "img"));
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->GetAspect(), c.aspect);
        EXPECT_EQ(image->GetPicture() != nullptr, c.shown);
        Fm3::TriMesh* mesh = PictureMesh(*image);
        // Null for no mesh and for a mesh without effects, so the comparison below also works for
        // rows that show nothing.
        Fm3::Effect* effect = mesh && mesh->GetEffectCount() > 0 ? mesh->GetEffect(0) : nullptr;
        EXPECT_EQ(effect && effect->GetTextureCount() == 1 && effect->GetTexture(0)->GetApplyMode() == 2,
                  c.textured);
        if (c.log)
            EXPECT_TRUE(log.Has(c.log)) << log.All();
        else
            EXPECT_TRUE(log.lines.empty()) << log.All();
        // Laid out from the picture's proportions on the 4:3 window.
        EXPECT_FLOAT_EQ(image->GetWidth(), 0.5f);
        // A missing picture gives 0.5 / 10 * 4/3 = 0.0667, "bar" gives 0.5 / 4 * 4/3 = 0.1667.
        EXPECT_NEAR(image->GetHeight(), 0.5f / c.aspect * Ratio, 1e-6f);
        ASSERT_NE(image->GetFrame(), nullptr);
        // The picture is 1 wide and 1 / aspect high in its own units, so the y scale is aspect *
        // height: for "bar" 4 * 0.1667 = 0.667, and a quarter of that is the height again.
        ExpectNear(image->GetNode()->local.GetScale(), Vector3f(0.5f, c.aspect * image->GetHeight(), 1.0f));
    }
}

TEST_F(ImageTest, MissingPicturesAreWarningsAndMalformedOnesErrors)
{
    Start(R"(<img id="missing" src="nothing"/><img id="blank" src="blank"/><img id="plain" src="plain"/>)");
    // Errors only: the warnings are not written.
    struct Threshold
    {
        // The level belongs to a global log category. It is read when this object is made, which
        // therefore has to come before the first SetLevel.
        int saved = Fm3::DefaultLogCategory.GetLevel();
        // Runs also when a failed ASSERT leaves the test early, so later tests get their level
        // back.
        ~Threshold() { Fm3::DefaultLogCategory.SetLevel(saved); }
    } restore;
    Fm3::DefaultLogCategory.SetLevel(0);
    log.lines.clear();
    for (const char* id : {"missing", "blank", "plain"})
        ASSERT_NE(Make(id, "img"), nullptr) << id;
    // The whole list is compared, in the order made: the missing picture leaves no line at this
    // level while the two malformed ones do.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"||GuiImage: Node (\"blank\") has no children",
                                                   "||GuiImage: Node (\"plain\") has no effect"}));
    // Warnings too.
    Fm3::DefaultLogCategory.SetLevel(1);
    log.lines.clear();
    ASSERT_NE(Make("missing", "img"), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"||Image not found (src=\"nothing\")"});
}

TEST_F(ImageTest, LoadingAnotherPictureReplacesThePictureAndKeepsTheFrame)
{
    // Starting without a picture shows that the frame does not depend on one.
    Start(R"(<img id="pic" src="nothing"/>)");
    auto* image = static_cast<Fm3::GuiImage*>(Make("pic", "img"));
    ASSERT_NE(image, nullptr);
    Fm3::Polyline* frame = image->GetFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(image->GetPicture(), nullptr);

    image->LoadImage(gui.get(), String("bar"));
    // The counted pointer keeps the old picture alive after it is replaced; with a raw pointer the
    // GetParent below might read freed memory.
    Fm3::Pointer<Fm3::Node> bar(image->GetPicture());
    ASSERT_NE(bar.Get(), nullptr);
    EXPECT_EQ(std::string(image->GetSrc().GetText()), "bar");
    EXPECT_FLOAT_EQ(image->GetAspect(), 4.0f);
    EXPECT_EQ(frame->GetParent(), image->GetNode()) << "the frame is no picture";

    image->LoadImage(gui.get(), String("square"));
    EXPECT_NE(image->GetPicture(), bar.Get());
    EXPECT_EQ(bar->GetParent(), nullptr) << "the old picture went";
    EXPECT_FLOAT_EQ(image->GetAspect(), 1.0f);
    EXPECT_EQ(frame->GetParent(), image->GetNode());
    // The new picture and the frame; a third child would be an old picture left behind.
    EXPECT_EQ(image->GetNode()->GetUsedChildCount(), 2);
}

// The pictures' models keep their textures bound to the renderer from the
// first dialog on, also when no dialog shows them any more: the copies the
// dialogs show take the models' uploads instead of decoding the picture
// files again each time a dialog opens.
TEST_F(ImageTest, ThePictureModelsStayBoundWhileTheDialogsShowingThemComeAndGo)
{
    Start(R"(<dialog id="page"><tr><td><img id="pic" src="bar"/></td></tr></dialog>)");
    auto* model = static_cast<Fm3::Node*>(gui->GetModelRoot(0)->FindObjectNamed(String("bar")));
    ASSERT_NE(model, nullptr);
    auto* modelMesh = static_cast<Fm3::TriMesh*>(model->GetChild(0).Get());
    // The model's own texture, not a copy's, since the binding has to outlive the copies.
    Fm3::Texture* texture = modelMesh->GetEffect(0)->GetTexture(0);
    ASSERT_NE(texture, nullptr);
    // Without this check a binding left from the setup would satisfy the ones below.
    EXPECT_EQ(texture->GetRendererBindings().Find(&renderer), nullptr) << "nothing is bound before a dialog";
    Fm3::TextureManager* manager = renderer.GetTextureManager();
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_NE(Create("page"), nullptr);
        gui->Update(0.0);
        EXPECT_NE(texture->GetRendererBindings().Find(&renderer), nullptr) << round;
        gui->CloseAllDialogs();
        gui->Update(0.0);
        gui->Update(1.0);
        EXPECT_NE(texture->GetRendererBindings().Find(&renderer), nullptr) << round;
        EXPECT_TRUE(manager->AreAllLoaded()) << round;
    }
}

// A picture asked for again needs no new copy while its name leads to the
// same model; a replacement added or taken away, or another model root, may
// lead it elsewhere.
TEST_F(ImageTest, APictureIsShownUntilWhatItsNameLeadsToMayHaveChanged)
{
    Start(R"(<img id="pic" src="bar"/>)");
    auto* image = static_cast<Fm3::GuiImage*>(Make("pic", "img"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPicture(), nullptr);
    EXPECT_TRUE(image->ShowsPicture(gui.get(), String("bar")));
    EXPECT_FALSE(image->ShowsPicture(gui.get(), String("square")));
    // Without a system there is nothing to look the name up in, so the answer is no.
    EXPECT_FALSE(image->ShowsPicture(nullptr, String("bar")));

    Fm3::GuiElementReplacement replacement;
    replacement.id = String("bar");
    replacement.to = String("square");
    gui->AddElementReplacement(replacement);
    // The element still displays the old bar; what changed is where the name leads. False tells
    // the caller that LoadImage is needed.
    EXPECT_FALSE(image->ShowsPicture(gui.get(), String("bar")));
    image->LoadImage(gui.get(), String("bar"));
    EXPECT_FLOAT_EQ(image->GetAspect(), 1.0f) << "the square in the bar's place";
    EXPECT_TRUE(image->ShowsPicture(gui.get(), String("bar")));

    gui->RemoveElementReplacement(String("bar"));
    EXPECT_FALSE(image->ShowsPicture(gui.get(), String("bar")));
    image->LoadImage(gui.get(), String("bar"));
    EXPECT_TRUE(image->ShowsPicture(gui.get(), String("bar")));
    // Adding models is enough to turn the answer to no, even though the picture shown has not
    // changed since the last load.
    gui->AddGuiElements(String("gui/gui"));
    EXPECT_FALSE(image->ShowsPicture(gui.get(), String("bar")));

    // A name without picture shows none.
    image->LoadImage(gui.get(), String("nothing"));
    // The name matches the one last asked for, but a failed load leaves nothing to show, so the
    // answer is still no.
    EXPECT_FALSE(image->ShowsPicture(gui.get(), String("nothing")));
}

TEST_F(ImageTest, AspectComesFromTheAttributeElseTheSizeElseThePicture)
{
    // The order of precedence is aspect, then width / height, then the picture's 4. 0.5 / 0.25
    // gives 2, a negative aspect counts as not given and leaves 0.5 / 0.5 = 1, and aspect 3 wins
    // over equal sides.
    struct Case
    {
        const char* attributes;
        float aspect; // width / height of the laid-out element, in window pixels
    } cases[] = {
        {R"(width="0.5")", 4.0f},
        {R"(width="0.5" aspect="2")", 2.0f},
        {R"(width="0.5" height="0.25")", 2.0f},
        {R"(width="0.5" height="0.5" aspect="-1")", 1.0f},
        {R"(width="0.5" height="0.5" aspect="3")", 3.0f},
    };
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        definitions += "<img id=\"c" + std::to_string(i) + "\" src=\"bar\" " + cases[i].attributes + "/>";
    Start(definitions);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].attributes);
        FM_STRING_CONCAT_BEGIN
        auto* image = static_cast<Fm3::GuiImage*>(Make(("c" + std::to_string(i)).c_str(), "img"));
        FM_STRING_CONCAT_END
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->GetImageAspect(), cases[i].aspect);
        // Width and height are fractions of different window sides, so the ratio is taken in
        // pixels. For 0.5 by 0.25 the aspect 2 gives a laid-out height of 0.5 / 2 * 4/3 = 0.333,
        // not the 0.25 of the attribute.
        EXPECT_NEAR(image->GetWidth() * WindowWidth / (image->GetHeight() * WindowHeight), cases[i].aspect,
                    1e-5f);
    }
}

TEST_F(ImageTest, StretchModesInATableRow)
{
    // Row "fixed" is 0.2 high; row "grown" has no height and is stretched to
    // 0.3 by an item beside the image. The picture "bar" is 4 times as wide
    // as high.
    struct Case
    {
        const char* attributes;
        const char* row;
        bool stretches;
        // With "off" the height comes from the picture, 0.5 / 4 * 4/3 = 0.1667, in either row.
        // With "width" an image 0.1 high keeps that in the fixed row but grows to 0.3 in the
        // other.
        float height;
        float width; // after the layout pass
    } cases[] = {
        {R"(stretch="height" width="0.5")", "fixed", true, 0.2f, 0.5f},
        {R"(stretch="height" width="0.5")", "grown", true, 0.3f, 0.5f},
        {R"(stretch="off" width="0.5")", "fixed", false, 0.5f / 4.0f * Ratio, 0.5f},
        {R"(stretch="off" width="0.5")", "grown", false, 0.5f / 4.0f * Ratio, 0.5f},
        {R"(stretch="deform" width="0.5")", "fixed", true, 0.2f, 0.5f},
        {R"(stretch="deform" width="0.5")", "grown", true, 0.3f, 0.5f},
        // The width follows the height: 4 * height / (4 / 3).
        {R"(stretch="width" height="0.1")", "fixed", true, 0.1f, 0.3f},
        {R"(stretch="width" height="0.1")", "grown", true, 0.3f, 0.9f},
        // Without height the whole width: 1 * 0.2 / (4 / 3) (the row keeps
        // its height).
        {R"(stretch="width" aspect="0.2")", "fixed", true, 1.0f, 0.15f},
        // A given width makes the aspect 0.5 / 0.1.
        {R"(stretch="width" width="0.5" height="0.1")", "fixed", true, 0.1f, 0.375f},
    };
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const std::string image = std::string("<img id=\"pic\" src=\"bar\" ") + c.attributes + "/>";
        const std::string row = std::string(c.row) == "fixed"
                                    ? "<tr height=\"0.2\">" + image + "</tr>"
                                    : "<tr>" + image + "<item height=\"0.3\"/></tr>";
        definitions += "<dialog id=\"c" + std::to_string(i) + "\">" + row + "</dialog>";
    }
    Start(definitions);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.attributes) + " in " + c.row);
        ASSERT_NE(Make(("c" + std::to_string(i)).c_str(), "dialog"), nullptr);
        auto* image = Find<Fm3::GuiImage>("pic");
        ASSERT_NE(image, nullptr);
        // Also true in "width" mode, where the height may stretch and the width is then derived
        // from it.
        EXPECT_EQ(image->CanStretchHeight(), c.stretches);
        EXPECT_NEAR(image->GetHeight(), c.height, 1e-5f);
        EXPECT_NEAR(image->GetWidth(), c.width, 1e-5f);
        // The picture (1 wide, 1/4 high) fills the element.
        ExpectNear(image->GetNode()->local.GetScale(), Vector3f(c.width, 4.0f * c.height, 1.0f));
    }
}

TEST_F(ImageTest, ScaleCentresASmallerPictureAtTheElementsPlace)
{
    // The layout's border puts the image at (0.1, 0.1); it is 0.4 wide and
    // 0.4 / 4 * 4/3 high.
    Start(R"(<layout id="l" border="0.1"><img id="pic" src="bar" width="0.5" scale="0.5"/></layout>)");
    ASSERT_NE(Make("l", "layout"), nullptr);
    auto* image = Find<Fm3::GuiImage>("pic");
    ASSERT_NE(image, nullptr);
    const float h = 0.4f / 4.0f * Ratio;
    // The scale attribute leaves the laid-out size alone and acts on the node.
    EXPECT_NEAR(image->GetHeight(), h, 1e-6f);
    ExpectNear(image->GetNode()->local.GetScale(), Vector3f(0.2f, 0.5f * 4.0f * h, 0.5f));
    // In x the picture takes 0.2 of the 0.4 width; half of the free 0.2 is the shift of 0.1 added
    // to the border's 0.1.
    ExpectNear(image->GetNode()->local.GetTranslate(), Vector3f(0.1f + 0.1f, 0.1f + 0.25f * 4.0f * h, 0.0f));
}

TEST_F(ImageTest, DeformKeepsTheEndsInProportionAndOnlyTheMiddleStretches)
{
    // The strip in a row 0.2 high, half the row wide: the element is 0.5 /
    // 0.2 * 4/3 = 10/3 times as wide as high, so fx = deform * 0.3.
    struct Case
    {
        const char* deform;
        // Factor for the width of the two ends: deform * height / width, at most 1. 2 * 0.3 gives
        // 0.6, while 4 * 0.3 = 1.2 is cut to 1.
        float fx;
        // Factor for y: deform itself, at most 1, so 0.5 stays and 2 becomes 1.
        float fy;
    } cases[] = {
        {"1", 0.3f, 1.0f},
        {"0.5", 0.15f, 0.5f},
        {"2", 0.6f, 1.0f},
        {"4", 1.0f, 1.0f}, // a factor of 1 or more changes nothing
    };
    std::string definitions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        definitions +=
            "<dialog id=\"c" + std::to_string(i) +
            R"("><tr height="0.2"><img id="pic" src="strip" width="0.5" stretch="deform" deform=")" +
            cases[i].deform + "\"/></tr></dialog>";
    Start(definitions);
    auto* model = static_cast<Fm3::TriMesh*>(gui->GetModelRoot(0)->FindObjectNamed(String("strip_mesh")));
    ASSERT_NE(model, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.deform);
        ASSERT_NE(Make(("c" + std::to_string(i)).c_str(), "dialog"), nullptr);
        auto* image = Find<Fm3::GuiImage>("pic");
        ASSERT_NE(image, nullptr);
        Fm3::TriMesh* mesh = PictureMesh(*image);
        ASSERT_NE(mesh, nullptr);
        // The ends are modelled 0.25 wide. With deform 1 the inner points move from 0.25 and 0.75
        // to 0.075 and 0.925, while the outer edges and the centre stay.
        const float xs[] = {0.0f,         c.fx * 0.25f,       0.5f, 1.0f - c.fx * 0.25f, 1.0f,
                            c.fx * 0.25f, 1.0f - c.fx * 0.25f};
        const float ys[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c.fy * 0.25f, c.fy * 0.25f};
        // A second layout pass deforms the picture as modelled, not again.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass);
            ASSERT_EQ(mesh->GetVertices()->GetQuantity(), 7);
            const Vector3f* points = mesh->GetVertices()->GetData();
            for (int k = 0; k < 7; ++k)
                ExpectNear(points[k], Vector3f(xs[k], ys[k], 0.0f));
            // Working on points already deformed, this pass would bring 0.075 down to 0.3 * 0.075
            // = 0.0225.
            made->UpdateLayout();
        }
        EXPECT_FLOAT_EQ(model->GetVertices()->GetData()[1].x, 0.25f) << "the model stays as it is";
    }
}

TEST_F(ImageTest, ImageMadeFromValuesIsWhiteAndNeedsItsPicture)
{
    Start(R"(<dialog id="d"/>)");
    // Unlike an img tag, which makes an element even without its picture, this function makes none
    // when the picture is missing.
    EXPECT_EQ(Fm3::CreateGuiImage(gui.get(), String(), String("nothing"), Fm3::GuiImage::StretchToHeight,
                                  0.1f, 0.05f, 1.0f, 1.0f, 1.0f),
              nullptr);
    EXPECT_EQ(Fm3::CreateGuiImage(nullptr, String(), String("bar"), 1, 0.1f, 0.05f, 1.0f, 1.0f, 1.0f),
              nullptr);

    // The caller owns the result. Deform 0.5 and scale 0.8 are the last two arguments.
    std::unique_ptr<Fm3::GuiImage> image(Fm3::CreateGuiImage(gui.get(), String("mark"), String("square"),
                                                             Fm3::GuiImage::StretchToHeight, 0.1f, 0.05f,
                                                             1.0f, 0.5f, 0.8f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image->GetName().GetText()), "mark");
    EXPECT_EQ(std::string(image->GetSrc().GetText()), "square");
    EXPECT_EQ(image->GetStretchMode(), Fm3::GuiImage::StretchToHeight);
    EXPECT_TRUE(Same(image->GetColor(), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_FLOAT_EQ(image->GetImageAspect(), 1.0f);
    EXPECT_FLOAT_EQ(image->GetDeform(), 0.5f);
    EXPECT_FLOAT_EQ(image->GetScale(), 0.8f);
    EXPECT_EQ(image->GetNode(), nullptr) << "its holder makes the node";

    // The picture hangs below the node, so there is no mesh to inspect before this call.
    image->RecreateNode(gui.get());
    Fm3::TriMesh* mesh = PictureMesh(*image);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(Same(Material(mesh)->ambient, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
    image->Update(1.0f);
    EXPECT_FLOAT_EQ(image->GetWidth(), 0.1f);
    // The given height is kept; by its square picture the image would be 0.1 * 4/3 = 0.1333 high.
    EXPECT_FLOAT_EQ(image->GetHeight(), 0.05f);
}

} // namespace ImageTests
