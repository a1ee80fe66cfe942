/*
 * Builds GUI elements from XML definitions and runs the dialogs made of them. A definition is
 * looked up by id, its tag selects a factory, and the children are loaded recursively into the new
 * element. A finished dialog waits in a queue until the next update moves it onto the stack and
 * into the scene; closing only marks it, and a later update deletes it once its animation has
 * ended. Drawing renders the scene in passes, with model views in between. Initialization must
 * come before any creation, because it registers the factories and builds the scene and its
 * camera.
 */
#include "engine/gui/system/GuiSystem.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/gui/dialog/GuiFlipInAnimator.h"
#include "engine/gui/dialog/GuiFlipOutAnimator.h"
#include "engine/gui/dialog/GuiRollInAnimator.h"
#include "engine/gui/dialog/GuiRollOutAnimator.h"
#include "engine/gui/dialog/GuiScrollUpAnimator.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/element/GuiLayout.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/system/GuiAttributeReader.h"
#include "engine/gui/system/GuiSceneBox.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/files/FileIO.h"

#include <tinyxml.h>

#include <cstdio>

namespace Fm3
{

namespace
{

GuiElement* CreateContainer(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiContainer(gui, xml);
}

GuiElement* CreateLayout(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiLayout(gui, xml);
}

// The path's directory (empty without one) and the name after it.
void SplitPath(const String& path, String& directory, String& baseName)
{
    // Ends as the position of the last separator of either kind, or -1. For "gui/hud" it is 3, so
    // the directory is characters 0 to 2 and the name characters 4 to 6.
    int split = -1;
    for (int i = 0; i < path.GetLength(); ++i)
    {
        if (path.GetText()[i] == '/' || path.GetText()[i] == '\\')
            split = i;
    }
    directory = split < 0 ? String() : path.GetSubstring(0, split - 1);
    baseName = split < 0 ? path : path.GetSubstring(split + 1, path.GetLength() - 1);
}

// The top-level objects of the object stream of path (without ".fmof") and
// the streams it refers to in the same directory; false when a part cannot
// be read or linked.
bool ReadObjectStream(FileIO* fileIO, const String& path, Array<Pointer<Object>>& objects)
{
    if (!fileIO)
        return false;
    String directory;
    String baseName;
    SplitPath(path, directory, baseName);
    StreamGroup group(baseName);
    String name = baseName;
    // LoadStream receives name as well, and the loop goes on with whatever name it holds
    // afterwards; an empty one ends the loading.
    while (name.GetLength() > 0)
    {
        // Names after the first come out of LoadStream and not from the caller, so they must pass
        // this check before they become part of a file path.
        if (!(name == baseName) && !StreamGroup::IsSafeStreamName(name))
            return false;
        const String fileName =
            (directory.GetLength() > 0 ? directory + String("/") : String()) + name + String(".fmof");
        char* data = nullptr;
        int length = 0;
        if (!fileIO->Load(fileName, data, length))
            return false;
        const bool loaded = group.LoadStream(data, length, name);
        // The buffer is given back before the result is tested, so that a failed load does not
        // leak it.
        System::Deallocate(data);
        if (!loaded)
            return false;
    }
    // Linking comes after the last stream, because the streams refer to one another. Objects are
    // handed out only after it succeeds, so a failure adds nothing to the list.
    if (!group.Link())
        return false;
    for (int i = 0; i < group.GetObjectCount(); ++i)
        objects.Append(Pointer<Object>(group.GetObjectAt(i)));
    return true;
}

// Moves every mesh below the object in depth so that its vertices lie
// symmetric around z = 0.
void CentreDepth(Spatial* object)
{
    // Empty child slots of a node arrive here as null.
    if (!object)
        return;
    if (object->IsKindOf(Geometry::ClassType()))
    {
        Geometry* geometry = static_cast<Geometry*>(object);
        Vector3fArray* vertices = geometry->GetVertices();
        if (!vertices || vertices->GetQuantity() <= 0)
            return;
        Vector3f* points = vertices->GetData();
        Vector3f min;
        Vector3f max;
        ComputeVertexBox(vertices->GetQuantity(), points, min, max);
        // Vertices from z 1 to 5 have the middle 3 and end up from -2 to 2. Each mesh is centred
        // on its own, so depth offsets between the vertices of different meshes are lost.
        const float middle = (min.z + max.z) / 2.0f;
        for (int i = 0; i < vertices->GetQuantity(); ++i)
            points[i].z -= middle;
        // The bound was computed from the old vertices and has to follow the move.
        geometry->UpdateModelBound();
        return;
    }
    if (object->IsKindOf(Node::ClassType()))
    {
        Node* node = static_cast<Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
            CentreDepth(node->GetChild(i));
    }
}

// Whether the manager still has an image load running for an entry that
// waits: without one, waiting would never end.
bool HasLoadRunning(TextureManager* manager)
{
    for (int i = 0; i < manager->GetEntrySlotCount(); ++i)
    {
        const TextureManager::Entry* entry = manager->GetEntry(i);
        if (entry && !entry->uploaded && !entry->noImage && entry->loader)
            return true;
    }
    return false;
}

void Widen(std::u16string& out, const String& id)
{
    out.clear();
    Utf8ToWide(out, id.GetText());
}

} // namespace

GuiSystem::GuiSystem(FileIO* fileIO)
    : fileIO(fileIO), layoutRoot(nullptr), loadingDialog(nullptr), attributeReader(nullptr),
      nameCounters(128), factories(32), aliases(1), textOverrides(1), defaultFont(nullptr),
      viewSlots(8, 8), childrenCulled(16, 16), wireframesShown(false), hidden(false)
{
}

GuiSystem::~GuiSystem()
{
    // The dialogs go first, while the scene root that their nodes are detached from still exists.
    for (int i = stack.GetQuantity() - 1; i >= 0; --i)
    {
        // The index is tested again in case removing a dialog has shortened the stack by more than
        // one.
        if (i < stack.GetQuantity())
            RemoveDialog(stack[i], i);
    }
    // Dialogs that no update has linked yet are not on the stack and need their own deletion.
    for (int i = 0; i < linkQueue.GetQuantity(); ++i)
        DeleteDialog(linkQueue[i]);
    linkQueue.RemoveAll();
    linkAnimations.RemoveAll();
    loadingDialog = nullptr;
    delete defaultFont;
    defaultFont = nullptr;
    sceneRoot = nullptr;
    camera = nullptr;
    modelRoots.RemoveAll();
    heldPictureRoots = 0;
    picturesHeldFor = nullptr;
    ++pictureChanges;
}

bool GuiSystem::Initialize(TiXmlElement* root, ApplicationConfig* config)
{
    SetXmlRoot(root);
    if (config)
    {
        stringReplacements = config->GetReplacementPairs(String("string"));
        dialogReplacements = config->GetReplacementPairs(String("dialog"));
        elementReplacements = config->GetElementReplacements();
        // This counter goes up wherever the element replacements or the model roots change, so
        // comparing it with an earlier value tells whether pictures looked up before may be out of
        // date.
        ++pictureChanges;
    }
    RegisterFactory(String("dialog"), &GuiDialog::Create);
    RegisterFactory(String("hud"), &GuiHUD::Create);
    RegisterFactory(String("tr"), &CreateContainer);
    RegisterFactory(String("td"), &CreateContainer);
    RegisterFactory(String("layout"), &CreateLayout);
    RegisterFactory(String("p"), &GuiText::Create);
    RegisterFactory(String("img"), &GuiImage::Create);
    RegisterFactory(String("button"), &GuiButton::Create);
    RegisterFactory(String("checkbox"), &GuiCheckBox::Create);
    RegisterFactory(String("radio"), &GuiRadio::Create);
    RegisterFactory(String("input"), &GuiInput::Create);
    RegisterFactory(String("a"), &GuiAHref::Create);
    RegisterFactory(String("gauge"), &GuiGauge::Create);
    RegisterFactory(String("slider"), &GuiSlider::Create);
    RegisterFactory(String("model"), &GuiModel::Create);
    AddGuiElements(String("gui/gui"));
    AddGuiElements(String("gui/hud"));
    // Only the roots loaded up to here count as held. PrepareTextures selects their textures along
    // with the first dialog; roots added later are not part of that.
    heldPictureRoots = modelRoots.GetQuantity();
    picturesHeldFor = nullptr;
    // Deleting the old font first keeps a second initialization from leaking it.
    delete defaultFont;
    defaultFont = CreateDefaultFont();

    sceneRoot = new Node(1, 1);
    Pointer<Light> light(new Light(Light::Ambient));
    light->SetAmbient(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    sceneRoot->AttachLight(light);
    camera = new ParallelCamera;
    // Half a unit each way around (0.5, 0.5) makes the view cover x and y from 0 to 1, the
    // coordinates that dialogs are laid out in.
    camera->SetLocation(Vector3f(0.5f, 0.5f, -5.0f));
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 0.1f, 20.0f);
    sceneRoot->AttachChild(camera);
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->blendEnabled = true;
    sceneRoot->SetGlobalState(alpha);
    // Without depth test and depth writes, whatever is drawn later covers what is already there.
    // The order of the root's children therefore decides which dialog lies on top.
    Pointer<ZBufferState> depth(new ZBufferState);
    depth->enabled = false;
    depth->writable = false;
    sceneRoot->SetGlobalState(depth);
    return true;
}

GuiFontSet* GuiSystem::CreateDefaultFont()
{
    return new GuiFontSet(String("arialblack"), 0.035f, fileIO);
}

void GuiSystem::PrepareFontTextures()
{
    System* system = System::Current();
    if (defaultFont && system)
        defaultFont->PrepareTextures(system->GetRenderer());
}

GuiFontSet* GuiSystem::GetDefaultFont()
{
    return defaultFont;
}

bool GuiSystem::SetXmlRoot(TiXmlElement* root)
{
    // The tree is not owned and never deleted here. FindXmlElement walks it for every creation, so
    // it must stay alive until another root is set.
    layoutRoot = root;
    return true;
}

void GuiSystem::AddGuiElements(const String& path)
{
    Array<Pointer<Object>> objects;
    if (!ReadObjectStream(fileIO, path, objects) || objects.GetQuantity() == 0)
    {
        Log::Error("GuiSystem::AddGuiElements(%s) Could not load any elements!", path.GetText());
        return;
    }
    // Only the first object of the stream is used, and only when it is a node; anything else is
    // dropped without a message.
    Object* first = objects[0];
    if (!first || !first->IsKindOf(Node::ClassType()))
        return;
    Node* root = static_cast<Node*>(first);
    // GetElementNode searches the roots in this order, so a name in an earlier root hides the same
    // name in a later one.
    modelRoots.Append(Pointer<Node>(root));
    ++pictureChanges;
    CentreDepth(root);
}

bool GuiSystem::LoadSceneObjects(const String& path, Array<Pointer<Object>>& objects)
{
    if (ReadObjectStream(fileIO, path, objects))
        return true;
    // After a failure the caller's list is empty, including objects it held before the call.
    objects.RemoveAll();
    String directory;
    String baseName;
    SplitPath(path, directory, baseName);
    Log::Error("StreamLoader for '%s': loading failed", baseName.GetText());
    return false;
}

bool GuiSystem::SetAlias(const String& id, const String& target)
{
    // Removing first lets a new target take the place of an old one. Aliases, like text overrides,
    // last until the next CreateDialog has made its element, which then clears both tables.
    aliases.Remove(id);
    return aliases.Insert(id, target);
}

bool GuiSystem::RemoveAlias(const String& id)
{
    return aliases.Remove(id);
}

bool GuiSystem::SetTextOverride(const String& id, const std::u16string& text)
{
    textOverrides.Remove(id);
    return textOverrides.Insert(id, text);
}

bool GuiSystem::RemoveTextOverride(const String& id)
{
    return textOverrides.Remove(id);
}

GuiElement* GuiSystem::MakeElement(TiXmlElement* xml)
{
    const ElementFactory* factory = factories.Find(String(xml->Value()));
    if (!factory)
    {
        XmlTools::ReportError("GuiSystem::Load() ElementFactory not registered!", xml->Value(), xml);
        return nullptr;
    }
    GuiAttributeReader reader(xml, this);
    // The reader lives on this call's stack. It is reachable through GetAttributeReader only while
    // the factory runs, so the pointer has to be cleared before returning.
    attributeReader = &reader;
    GuiElement* element = nullptr;
    try
    {
        element = (*factory)(this, xml);
    }
    catch (int)
    {
        // A factory gives up by throwing an int; the caller then sees null, as for an unknown tag.
        element = nullptr;
    }
    // The reader's check answers false on the call that finds an attribute
    // left unread; the second call tells.
    const bool failed = reader.CheckForErrors();
    // Unread attributes are reported but do not reject the element.
    if (reader.CheckForErrors() || failed)
        XmlTools::ReportError("GuiSystem::Load() createElementFunction has bad attributes!", nullptr, xml);
    attributeReader = nullptr;
    return element;
}

bool GuiSystem::Load(GuiElement* container, TiXmlElement* first)
{
    if (!container || !container->IsKindOf(GuiContainer::ClassType()))
        return false;
    GuiContainer* parent = static_cast<GuiContainer*>(container);
    // The loop steps on from the written element and not from its replacement, so a replaced child
    // does not change which siblings follow.
    for (TiXmlElement* xml = first; xml; xml = xml->NextSiblingElement())
    {
        TiXmlElement* definition = ReplaceXmlElement(xml);
        GuiElement* element = MakeElement(definition);
        // Children added before the failure stay in the container. LoadElement or the enclosing
        // Load deletes that container in turn.
        if (!element)
            return false;
        element->RecreateNode(this);
        if (element->IsKindOf(GuiContainer::ClassType()) && !LoadChildren(element, definition))
        {
            // The element has not been added to the parent yet, so nobody else would delete it.
            delete element;
            return false;
        }
        parent->AddChild(element);
    }
    return true;
}

bool GuiSystem::LoadChildren(GuiElement* container, TiXmlElement* definition)
{
    // The list holds the chain of definitions being loaded at the moment, outermost first.
    // ReplaceXmlElement reads it to notice a definition that would end up inside itself. Nested
    // calls take off what they add, so the last entry is again this one when it is removed.
    definitionsLoading.Append(definition);
    const bool loaded = Load(container, definition->FirstChildElement());
    definitionsLoading.Remove(definitionsLoading.GetQuantity() - 1);
    return loaded;
}

GuiElement* GuiSystem::LoadElement(TiXmlElement* xml)
{
    if (!xml)
        return nullptr;
    // CreateDialog has already replaced the dialog's name once; a pair for the id of the
    // definition found that way applies here as well.
    xml = ReplaceXmlElement(xml);
    GuiElement* element = MakeElement(xml);
    if (!element)
        return nullptr;
    // Set before the children are loaded, because GetElementText asks this dialog for texts while
    // they are being made. It stays set after success, until the dialog is deleted or another one
    // is loaded.
    if (element->IsKindOf(GuiDialog::ClassType()))
        loadingDialog = static_cast<GuiDialog*>(element);
    element->RecreateNode(this);
    if (element->IsKindOf(GuiContainer::ClassType()) && !LoadChildren(element, xml))
    {
        // Cleared before the deletion, so that no text lookup reaches a deleted dialog.
        if (element == loadingDialog)
            loadingDialog = nullptr;
        delete element;
        return nullptr;
    }
    element->OnLoaded(this);
    return element;
}

GuiElement* GuiSystem::CreateElement(const String& id, const String& tag, float width)
{
    TiXmlElement* xml = FindXmlElement(id, tag);
    if (!xml)
        return nullptr;
    GuiElement* element = LoadElement(xml);
    if (!element)
        return nullptr;
    // CreateDialog passes the width 1, the full width of the camera's view.
    element->Update(width);
    if (element->IsKindOf(GuiDialog::ClassType()))
        static_cast<GuiDialog*>(element)->InitFocus();
    element->UpdateLayout();
    return element;
}

TiXmlElement* GuiSystem::FindXmlElement(const String& id, const String& tag)
{
    // Only the root and its following siblings are compared, not nested elements. The first match
    // wins, and an empty tag accepts any element with the id.
    for (TiXmlElement* xml = layoutRoot; xml; xml = xml->NextSiblingElement())
    {
        const char* written = xml->Attribute("id");
        if (!written || !(String(written) == id))
            continue;
        if (tag.GetLength() == 0 || tag == String(xml->Value()))
            return xml;
    }
    return nullptr;
}

XmlAttributeReader* GuiSystem::GetAttributeReader()
{
    return attributeReader;
}

bool GuiSystem::MakeUniqueName(String& name)
{
    if (name.FindChar('#') < 0)
        return false;
    int count = 0;
    // Counters are kept under the name as written, with its '#'. The first "row#" inserts 0 and
    // becomes "row0", the second raises the counter and becomes "row1". CreateDialog empties the
    // table, so each dialog starts from 0 again.
    if (int* counter = nameCounters.Find(name))
        count = ++*counter;
    else
        nameCounters.Insert(name, 0);
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", count);
    name.ReplaceAll(String("#"), String(digits));
    return true;
}

TiXmlElement* GuiSystem::ReplaceXmlElement(TiXmlElement* xml)
{
    const char* written = xml ? xml->Attribute("id") : nullptr;
    if (!written)
        return xml;
    const String id(written);
    String to;
    if (!LookUpReplacement(dialogReplacements, id, to) || to == id)
        return xml;
    // The replacement must have the same tag as the element it stands in for. Without such a
    // definition the written element is used.
    TiXmlElement* replacement = FindXmlElement(to, String(xml->Value()));
    if (!replacement)
    {
        XmlTools::ReportError("Couldn't replace XML element, because new element wasn't found.", to.GetText(),
                              xml);
        return xml;
    }
    // If an element inside dialog B were replaced by B itself, loading B would load B again
    // without end. A definition that is still being loaded is therefore refused and the written
    // element kept.
    for (int i = 0; i < definitionsLoading.GetQuantity(); ++i)
    {
        if (definitionsLoading[i] == replacement)
        {
            XmlTools::ReportError("GuiSystem::ReplaceXmlElement() replacement would contain itself",
                                  to.GetText(), xml);
            return xml;
        }
    }
    return replacement;
}

bool GuiSystem::LookUpElementReplacement(Array<GuiElementReplacement> table, const String& id, String& to,
                                         float& scale, int& halign, int& valign)
{
    for (int i = 0; i < table.GetQuantity(); ++i)
    {
        if (table[i].id == id)
        {
            to = table[i].to;
            scale = table[i].scale;
            halign = table[i].halign;
            valign = table[i].valign;
            return true;
        }
    }
    return false;
}

bool GuiSystem::LookUpReplacement(Array<ReplacementPair> table, const String& id, String& to)
{
    // The first pair for the id wins; without one the output keeps its value.
    for (int i = 0; i < table.GetQuantity(); ++i)
    {
        if (table[i].id == id)
        {
            to = table[i].to;
            return true;
        }
    }
    return false;
}

bool GuiSystem::GetElementReplacement(const String& id, String& to, float& scale, int& halign, int& valign,
                                      int& adGroup)
{
    for (int i = 0; i < elementReplacements.GetQuantity(); ++i)
    {
        const GuiElementReplacement& record = elementReplacements[i];
        if (record.id == id)
        {
            to = record.to;
            scale = record.scale;
            halign = record.halign;
            valign = record.valign;
            adGroup = record.adGroup;
            return true;
        }
    }
    return false;
}

void GuiSystem::AddElementReplacement(const GuiElementReplacement& replacement)
{
    // Lookups take the first record of an id, so a record added for an id that already has one
    // stays without effect until the earlier one is removed.
    elementReplacements.Append(replacement);
    ++pictureChanges;
}

void GuiSystem::RemoveElementReplacement(const String& id)
{
    for (int i = 0; i < elementReplacements.GetQuantity(); ++i)
    {
        if (elementReplacements[i].id == id)
        {
            // Removes just the first record of the id; a later one with the same id then takes
            // over.
            elementReplacements.Remove(i);
            ++pictureChanges;
            return;
        }
    }
}

bool GuiSystem::HandleEvent(Event* event)
{
    // From the topmost dialog down. A modal dialog ends the search even when it did not use the
    // event, which keeps input from the dialogs below it. Closing and hidden dialogs are passed
    // over before that test, so they block nothing even when modal.
    for (int i = stack.GetQuantity() - 1; i >= 0; --i)
    {
        GuiDialog* dialog = stack[i];
        if (dialog->IsClosing() || dialog->IsHidden())
            continue;
        if (dialog->HandleEvent(event) || dialog->IsModal())
            return true;
    }
    return false;
}

bool GuiSystem::SendCommand(GuiElement* source)
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    Mode* mode = application ? application->GetMode() : nullptr;
    ModeStack* states = mode ? mode->GetStack() : nullptr;
    ModeState* top = states ? states->GetTop() : nullptr;
    // Without a system, application, mode or state to receive it, the command counts as not
    // handled.
    return top ? top->OnCommand(source) : false;
}

void GuiSystem::Update(double)
{
    const double now = GetApplicationTime();
    // Going downwards, a removal only shifts dialogs that were already visited. Finished dialogs
    // leave before new ones are linked, so the depth of a new dialog is counted without them.
    for (int i = stack.GetQuantity() - 1; i >= 0; --i)
    {
        if (i >= stack.GetQuantity())
            continue;
        GuiDialog* dialog = stack[i];
        if (dialog->IsClosing() && dialog->IsAnimationFinished(now))
            RemoveDialog(dialog, i);
    }
    while (linkQueue.GetQuantity() > 0)
    {
        // The entry leaves the queue only after the link, so IsDialogPending still finds the
        // dialog meanwhile. Both queues share their indexes and must be shortened together.
        LinkDialog(linkQueue[0], linkAnimations[0]);
        linkQueue.Remove(0);
        linkAnimations.Remove(0);
    }
    if (sceneRoot)
    {
        // Runs after the linking, so that a dialog linked in this update has its transforms and
        // render states before it is drawn.
        sceneRoot->UpdateTransformsAndBounds(now, true);
        sceneRoot->UpdateRenderStateStacks(nullptr, nullptr);
    }
}

void GuiSystem::Draw()
{
    if (hidden || !sceneRoot || !camera)
        return;
    // A model view is drawn right after the dialog it lies in, so that a
    // dialog above that one (a box opened over a page) covers the view as it
    // covers the page. Views outside the GUI scene come last.
    // A detached child leaves an empty slot: the last slot is the last
    // child there.
    int last = sceneRoot->GetQuantity() - 1;
    while (last >= 0 && !sceneRoot->GetChild(last))
        --last;
    Array<int>& slots = viewSlots;
    slots.SetQuantity(0);
    bool coveredView = false;
    for (int i = 0; i < modelViews.GetQuantity(); ++i)
    {
        const int slot = SceneSlotOf(modelViews[i]);
        slots.Append(slot);
        // A view counts as covered when a later child of the root exists that has to be drawn over
        // it.
        coveredView = coveredView || (slot >= 0 && slot < last);
    }
    // With nothing above any view, one pass over the whole scene followed by the views gives the
    // same picture.
    if (!coveredView)
    {
        DrawSceneSlots(0, last);
        for (int i = 0; i < modelViews.GetQuantity(); ++i)
            modelViews[i]->Draw();
        return;
    }
    // With children 0 to 3 and a view in slot 1, the passes are 0 to 1, then the view, then 2 to
    // 3. Slots without a view are gathered into the next pass, and the last slot always ends one,
    // so no child is left out.
    int from = 0;
    for (int slot = 0; slot <= last; ++slot)
    {
        bool viewHere = false;
        for (int i = 0; i < slots.GetQuantity() && !viewHere; ++i)
            viewHere = slots[i] == slot;
        if (!viewHere && slot < last)
            continue;
        DrawSceneSlots(from, slot);
        from = slot + 1;
        for (int i = 0; i < modelViews.GetQuantity(); ++i)
        {
            if (slots[i] == slot)
                modelViews[i]->Draw();
        }
    }
    for (int i = 0; i < modelViews.GetQuantity(); ++i)
    {
        if (slots[i] < 0)
            modelViews[i]->Draw();
    }
}

int GuiSystem::SceneSlotOf(GuiModel* view) const
{
    const Spatial* walk = view ? view->GetNode() : nullptr;
    // Climbs to the ancestor directly below the scene root. A view outside the scene runs out of
    // parents and ends at null, which gives -1.
    while (walk && walk->GetParent() != sceneRoot.Get())
        walk = walk->GetParent();
    if (!walk)
        return -1;
    for (int i = 0; i < sceneRoot->GetQuantity(); ++i)
    {
        if (sceneRoot->GetChild(i).Get() == walk)
            return i;
    }
    return -1;
}

void GuiSystem::DrawSceneSlots(int first, int last)
{
    // The camera is set again for each pass, because model views are drawn between the passes.
    Renderer* renderer = System::CurrentRenderer();
    if (!renderer || !renderer->SetCamera(camera))
        return;
    // The children outside the range are left out of this pass.
    const int children = sceneRoot->GetQuantity();
    Array<bool>& culled = childrenCulled;
    culled.SetQuantity(0);
    for (int i = 0; i < children; ++i)
    {
        Spatial* child = sceneRoot->GetChild(i).Get();
        // An empty slot stores false too, which keeps the indexes of the saved flags equal to
        // those of the children.
        culled.Append(child && child->forceCull);
        if (child && (i < first || i > last))
            child->forceCull = true;
    }
    renderer->DrawScene(sceneRoot);
    renderer->EndScene();
    for (int i = 0; i < children; ++i)
    {
        // Puts back the saved value instead of false, so a child that was culled before the pass
        // stays culled.
        if (Spatial* child = sceneRoot->GetChild(i).Get())
            child->forceCull = culled[i];
    }
}

void GuiSystem::AddModelView(GuiModel* view)
{
    // A view entered twice would be drawn twice.
    for (int i = 0; i < modelViews.GetQuantity(); ++i)
    {
        if (modelViews[i] == view)
            return;
    }
    modelViews.Append(view);
}

void GuiSystem::RemoveModelView(GuiModel* view)
{
    // The list does not own the views, and Draw calls through its pointers, so a view has to be
    // taken out before it is deleted.
    for (int i = 0; i < modelViews.GetQuantity(); ++i)
    {
        if (modelViews[i] == view)
        {
            modelViews.Remove(i);
            return;
        }
    }
}

Pointer<Spatial> GuiSystem::GetElementNode(const String& id)
{
    if (id.GetLength() == 0)
        return Pointer<Spatial>();
    String name = id;
    float scale = 1.0f;
    int halign = 1;
    int valign = 1;
    Array<String> visited;
    String to;
    float recordScale = 1.0f;
    int recordHalign = 1;
    int recordValign = 1;
    int adGroup = -1;
    // Follows chained replacements, and each record overwrites the scale and alignment of the one
    // before: with a to b at 0.5 and b to c at 0.8, the result is c at 0.8, not 0.4. A record with
    // an empty target keeps the name and only sets scale and alignment.
    while (GetElementReplacement(name, to, recordScale, recordHalign, recordValign, adGroup))
    {
        scale = recordScale;
        halign = recordHalign;
        valign = recordValign;
        if (to.GetLength() == 0)
            break;
        visited.Append(name);
        bool repeated = false;
        // With a to b and b to a, the second step finds a among the visited names. The search then
        // goes on with a instead of circling forever.
        for (int i = 0; i < visited.GetQuantity() && !repeated; ++i)
            repeated = visited[i] == to;
        name = to;
        if (repeated)
        {
            Log::Warning("GuiSystem::GetElementNode(%s): the element replacements come back to '%s'",
                         id.GetText(), name.GetText());
            break;
        }
    }

    Spatial* found = nullptr;
    // The first root that has a spatial object of this name supplies it.
    for (int i = 0; i < modelRoots.GetQuantity() && !found; ++i)
    {
        Object* object = modelRoots[i]->FindObjectNamed(name);
        if (object && object->IsKindOf(Spatial::ClassType()))
            found = static_cast<Spatial*>(object);
    }
    if (!found)
        return Pointer<Spatial>();
    // At scale 1, and for zero, negative or NaN scales, the caller gets the shared node of the
    // model root itself, so changes to it show everywhere it is used.
    if (scale == 1.0f || !(scale > 0.0f))
        return Pointer<Spatial>(found);

    Pointer<Object> copy = found->Copy();
    if (!copy || !copy->IsKindOf(Spatial::ClassType()))
        return Pointer<Spatial>(found);
    // The copy leaves the shared node alone, and the wrapper carries the scale and placement, so
    // the copy keeps its own local transform.
    Pointer<Node> wrapper(new Node);
    wrapper->AttachChild(static_cast<Spatial*>(copy.Get()));
    wrapper->local.SetUniformScale(scale);
    float aspect = 1.0f;
    Vector3f size;
    // The measurement ignores the wrapper's scale, so this is the ratio of the unscaled picture. A
    // box without height keeps the ratio 1 and avoids a division by zero.
    if (ComputeSceneBoxSize(wrapper, size) && size.y > 0.0f)
        aspect = size.x / size.y;
    // Places the scaled picture in a box 1 wide and 1 / aspect high. At scale 0.5 and aspect 2,
    // alignment 1 gives x 0.25 and y 0.125, alignment 2 gives x 0.5 and y 0.25, and any other
    // value leaves 0.
    float placedX = 0.0f;
    if (halign == 1)
        placedX = 0.5f - 0.5f * scale;
    else if (halign == 2)
        placedX = 1.0f - scale;
    float placedY = 0.0f;
    if (valign == 1)
        placedY = (0.5f - 0.5f * scale) / aspect;
    else if (valign == 2)
        placedY = (1.0f - scale) / aspect;
    wrapper->local.SetTranslate(Vector3f(placedX, placedY, 0.0f));
    return Pointer<Spatial>(wrapper.Get());
}

void GuiSystem::GetElementText(std::u16string& out, const String& id, const String& dialogName)
{
    // A text written for this dialog goes before the general one: dialog "shop" and id "title" ask
    // for "shop_title" first.
    if (dialogName.GetLength() > 0 && GetText(out, dialogName + String("_") + id))
        return;
    if (loadingDialog)
    {
        loadingDialog->GetText(out, id, dialogName);
        return;
    }
    GetText(out, id);
}

bool GuiSystem::GetText(std::u16string& out, const String& id)
{
    if (const std::u16string* fixed = textOverrides.Find(id))
    {
        out = *fixed;
        return true;
    }
    String key = id;
    // Aliases are followed one step only: with a to b and b to c, the table is asked for b. An
    // override of the id itself goes before the alias.
    if (const String* target = aliases.Find(id))
    {
        if (const std::u16string* fixed = textOverrides.Find(*target))
        {
            out = *fixed;
            return true;
        }
        key = *target;
    }
    System* system = System::Current();
    TextTableInterface* table = system ? system->GetTextTable() : nullptr;
    if (table && table->GetText(out, key))
    {
        // Tokens are replaced in texts from the table only; overrides are returned as they were
        // set.
        if (Application* application = system->GetApplication())
            application->ReplaceTokensWide(out);
        return true;
    }
    // An unknown text shows its key, so out is filled even when the answer is false.
    Widen(out, key);
    return false;
}

GuiDialog* GuiSystem::CreateDialog(const String& name, bool modal, const String& tag, int linkAnimation)
{
    String definition = name;
    String replacement;
    if (LookUpReplacement(dialogReplacements, name, replacement))
        definition = replacement;
    // Entered anew for each dialog, because the alias table is emptied below. They replace an
    // alias set earlier for the same id.
    for (int i = 0; i < stringReplacements.GetQuantity(); ++i)
        SetAlias(stringReplacements[i].id, stringReplacements[i].to);
    nameCounters.RemoveAll();
    GuiElement* element = CreateElement(definition, tag, 1.0f);
    // Both tables are cleared before the result is tested, so a failed creation leaves nothing
    // behind for the next dialog.
    aliases.RemoveAll();
    textOverrides.RemoveAll();
    if (!element)
        return nullptr;
    // With an empty tag the id may belong to some other kind of element.
    if (!element->IsKindOf(GuiDialog::ClassType()))
    {
        delete element;
        return nullptr;
    }
    GuiDialog* dialog = static_cast<GuiDialog*>(element);
    dialog->SetModal(modal);
    dialog->SetPlacement(1, 1, 0.0f);
    // The queue owns the dialog until Update links it; after that the stack does. The returned
    // pointer is valid until the system deletes the dialog.
    linkQueue.Append(dialog);
    linkAnimations.Append(linkAnimation);
    return dialog;
}

GuiHUD* GuiSystem::CreateHud(const String& name, int linkAnimation, int horizontal, int vertical,
                             float margin)
{
    GuiDialog* dialog = CreateDialog(name, false, String("hud"), linkAnimation);
    if (!dialog)
        return nullptr;
    dialog->SetPlacement(horizontal, vertical, margin);
    return dialog->IsKindOf(GuiHUD::ClassType()) ? static_cast<GuiHUD*>(dialog) : nullptr;
}

bool GuiSystem::IsDialogPending(GuiDialog* dialog)
{
    if (!dialog || dialog->IsClosing())
        return false;
    for (int i = 0; i < linkQueue.GetQuantity(); ++i)
    {
        if (linkQueue[i] == dialog)
            return true;
    }
    return false;
}

bool GuiSystem::CloseDialog(GuiElement* element, int closeAnimation)
{
    GuiDialog* dialog = nullptr;
    if (!element)
    {
        // Without an element the topmost dialog that is not closing yet is meant; dialogs still in
        // the queue are not considered.
        for (int i = stack.GetQuantity() - 1; i >= 0 && !dialog; --i)
        {
            if (!stack[i]->IsClosing())
                dialog = stack[i];
        }
        if (!dialog)
            return false;
    }
    else
    {
        if (!element->IsKindOf(GuiDialog::ClassType()))
            return false;
        dialog = static_cast<GuiDialog*>(element);
    }
    if (dialog->IsClosing())
        return false;
    // Nothing is deleted here. Update removes a stacked dialog later, and LinkDialog deletes one
    // that was still queued.
    dialog->SetClosing(true);
    // Without a close animation the dialog keeps the animator it has and goes
    // when that one has finished, at once without one.
    if (GuiAnimator* animator = MakeCloseAnimator(dialog, closeAnimation, GetApplicationTime()))
        dialog->SetAnimator(animator);
    return true;
}

bool GuiSystem::HideDialog(GuiDialog* dialog)
{
    if (!dialog || dialog->IsHidden())
        return false;
    // Only the node leaves the scene. The dialog keeps its place on the stack, so ShowDialog can
    // attach the same node again.
    DetachDialogNode(dialog);
    Restack(0);
    return true;
}

bool GuiSystem::ShowDialog(GuiDialog* dialog)
{
    if (!dialog || !dialog->IsHidden())
        return false;
    if (sceneRoot && dialog->GetNode())
        sceneRoot->AttachChild(dialog->GetNode());
    return true;
}

int GuiSystem::GetOpenDialogQuantity()
{
    int open = 0;
    for (int i = 0; i < stack.GetQuantity(); ++i)
    {
        if (!stack[i]->IsClosing())
            ++open;
    }
    return open;
}

GuiDialog* GuiSystem::GetDialog(int index)
{
    if (stack.GetQuantity() == 0)
        return nullptr;
    // Index 0 is the bottom dialog, and closing dialogs count too. When the stack is not empty the
    // index must lie inside it.
    return stack[index];
}

GuiDialog* GuiSystem::GetLoadingDialog()
{
    return loadingDialog;
}

void GuiSystem::SetWireframesVisible(bool visible)
{
    wireframesShown = visible;
    for (int i = 0; i < stack.GetQuantity(); ++i)
        stack[i]->SetFrameVisible(visible);
}

bool GuiSystem::AreWireframesVisible()
{
    return wireframesShown;
}

bool GuiSystem::ToggleHidden()
{
    // This stops the drawing only; events and updates go on.
    hidden = !hidden;
    return hidden;
}

void GuiSystem::DetachDialogNode(GuiDialog* dialog)
{
    // The parent is compared because the node of a hidden dialog is already out of the scene.
    Node* node = dialog ? dialog->GetNode() : nullptr;
    if (node && sceneRoot && node->GetParent() == sceneRoot.Get())
        sceneRoot->DetachChild(node);
}

void GuiSystem::CloseAllDialogs()
{
    for (int i = stack.GetQuantity() - 1; i >= 0; --i)
    {
        // Close animation 0 makes no new animator, so each dialog goes in an update as soon as the
        // animation it already has is finished.
        if (!stack[i]->IsClosing())
            CloseDialog(stack[i], 0);
    }
}

ColorRGBA GuiSystem::ParseColor(const String& text)
{
    // The names are compared before the hex scan, which would otherwise read the b of "black" as a
    // red value of 11.
    if (text == String("black"))
        return ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    if (text == String("white"))
        return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    if (text == String("gray"))
        return ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    unsigned int r = 255;
    unsigned int g = 255;
    unsigned int b = 255;
    unsigned int a = 255;
    // Two hex digits per channel, and channels that are left out stay 255: "ff8000" gives red 1,
    // green 128 / 255, blue 0 and alpha 1. A text without any hex digits at its start gives white.
    if (std::sscanf(text.GetText(), "%02x%02x%02x%02x", &r, &g, &b, &a) >= 1)
    {
        return ColorRGBA(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                         static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
    }
    return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
}

bool GuiSystem::RegisterFactory(const String& tag, ElementFactory factory)
{
    factories.Remove(tag);
    return factories.Insert(tag, factory);
}

void GuiSystem::LinkDialog(GuiDialog* dialog, int linkAnimation)
{
    // A dialog closed while it was still queued never reaches the stack or the scene.
    if (dialog->IsClosing())
    {
        Log::Debug("GuiSystem::LinkDialog() destroying new dialog: %s", dialog->GetName().GetText());
        DeleteDialog(dialog);
        return;
    }
    Node* node = dialog->GetNode();
    // Waits for the pictures before the node is attached, so the dialog does not appear without
    // them.
    PrepareTextures(node);
    const int below = stack.GetQuantity();
    if (node)
    {
        // The first dialog is moved by 10 in depth, the second by 9, and so on, added to the place
        // its node already has.
        node->local.SetTranslate(node->local.GetTranslate() +
                                 Vector3f(0.0f, 0.0f, static_cast<float>(10 - below)));
        if (sceneRoot)
            sceneRoot->AttachChild(node);
    }
    stack.Append(dialog);
    if (GuiAnimator* animator = MakeLinkAnimator(dialog, linkAnimation, GetApplicationTime()))
        dialog->SetAnimator(animator);
}

void GuiSystem::RemoveDialog(GuiDialog* dialog, int index)
{
    DetachDialogNode(dialog);
    // The dialog leaves the stack before it is deleted, so nothing that runs during the deletion
    // can find it there.
    stack.Remove(index);
    DeleteDialog(dialog);
    Restack(index);
}

void GuiSystem::Restack(int from)
{
    const float depth = static_cast<float>(10 - stack.GetQuantity());
    for (int i = from < 0 ? 0 : from; i < stack.GetQuantity(); ++i)
    {
        Node* node = stack[i]->GetNode();
        // The node of a hidden dialog must stay detached, so it is skipped.
        if (!node || !sceneRoot || node->GetParent() != sceneRoot.Get())
            continue;
        // Holds a reference while the node has no parent; otherwise detaching could destroy it
        // before it is attached again.
        const Pointer<Node> keep(node);
        sceneRoot->DetachChild(node);
        sceneRoot->AttachChild(node);
        const Vector3f place = node->local.GetTranslate();
        node->local.SetTranslate(Vector3f(place.x, place.y, depth));
    }
}

double GuiSystem::GetApplicationTime()
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    return application ? application->GetTime() : 0.0;
}

void GuiSystem::PrepareTextures(Node* dialogNode)
{
    Renderer* renderer = System::CurrentRenderer();
    if (!renderer || !dialogNode)
        return;
    // The held roots are selected once per renderer. Another renderer, or the reset in Initialize,
    // makes the next dialog do it again.
    if (picturesHeldFor != renderer)
    {
        for (int i = 0; i < heldPictureRoots && i < modelRoots.GetQuantity(); ++i)
            modelRoots[i]->SelectEffect(renderer, nullptr);
        picturesHeldFor = renderer;
    }
    dialogNode->SelectEffect(renderer, nullptr);
    TextureManager* manager = renderer->GetTextureManager();
    if (!manager)
        return;
    System* system = System::Current();
    // Blocks until the manager reports all its textures loaded, not just those of this dialog.
    while (!manager->AreAllLoaded())
    {
        manager->LoadTexture();
        // Tested again before looking for a running load: when LoadTexture has just finished the
        // last picture no load runs any more, and the warning would be wrong.
        if (manager->AreAllLoaded())
            break;
        if (!HasLoadRunning(manager))
        {
            Log::Warning("GuiSystem::LinkDialog() textures of %s cannot be loaded",
                         dialogNode->GetName().GetText());
            break;
        }
        if (system)
            system->Sleep(1);
    }
}

GuiAnimator* GuiSystem::MakeLinkAnimator(GuiDialog* dialog, int linkAnimation, double now)
{
    // Link and close animations share one numbering: 1, 3 and 4 open a dialog, 2 and 5 close one.
    // A number of the other kind gives null here, and the dialog gets no new animator.
    switch (linkAnimation)
    {
        case 1:
            return new GuiRollInAnimator(dialog, now);
        case 3:
            return new GuiScrollUpAnimator(dialog, now);
        case 4:
            return new GuiFlipInAnimator(dialog, now);
        default:
            return nullptr;
    }
}

GuiAnimator* GuiSystem::MakeCloseAnimator(GuiDialog* dialog, int closeAnimation, double now)
{
    switch (closeAnimation)
    {
        case 2:
            return new GuiRollOutAnimator(dialog, now);
        case 5:
            return new GuiFlipOutAnimator(dialog, now);
        default:
            return nullptr;
    }
}

void GuiSystem::DeleteDialog(GuiDialog* dialog)
{
    // Elements loaded later would otherwise ask a deleted dialog for their texts.
    if (dialog == loadingDialog)
        loadingDialog = nullptr;
    delete dialog;
}

} // namespace Fm3
