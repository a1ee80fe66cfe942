#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/element/GuiElementHost.h"
#include "engine/runtime/app/GuiElementReplacement.h"
#include "engine/runtime/app/ReplacementPair.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/graph/Node.h"

#include <string>

class TiXmlElement;

namespace Fm3
{

class FileIO;
class GuiAnimator;
class GuiAttributeReader;
class GuiDialog;
class GuiFontSet;
class Renderer;
class GuiElement;
class GuiModel;
class GuiSystem;
class Renderer;
class XmlAttributeReader;

// Makes one element for its XML element; null (or a thrown int) when it
// cannot. It reads the attributes through the GUI system's attribute reader.
using ElementFactory = GuiElement* (*)(GuiSystem* gui, TiXmlElement* xml);

// The spine of the GUI: builds dialogs and HUDs from the layout definitions
// through the element factories of their tags, keeps the stack of open
// dialogs and the queue of dialogs waiting to be linked, routes input to the
// dialogs top-most first, hands the elements' commands to the top state of
// the active mode, answers text look-ups and draws its flat scene over the
// 3-D view. It owns the dialogs; callers keep one only until they close it.
class GuiSystem : public GuiSystemInterface, public GuiElementHost
{
public:
    // The scene models are read through the file access (null: none).
    explicit GuiSystem(FileIO* fileIO);
    // Removes and deletes every dialog, linked or queued.
    ~GuiSystem() override;

    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // Keeps the layout root, copies the edition's replacements from the
    // configuration (null: none), registers the factories, loads the scene
    // models "gui/gui" and "gui/hud" and builds the GUI scene; true.
    bool Initialize(TiXmlElement* layoutRoot, ApplicationConfig* config) override;
    bool SetXmlRoot(TiXmlElement* layoutRoot) override;
    // The font "arialblack" of size 0.035 with its sheets read through the
    // file access; Initialize makes it the default font.
    virtual GuiFontSet* CreateDefaultFont();
    // Binds the default font's glyph textures on the running renderer.
    virtual void PrepareFontTextures();
    // Owned by the GUI system; null before Initialize.
    virtual GuiFontSet* GetDefaultFont();
    // Loads the object stream of the path (without ".fmof") and keeps its
    // first object, when it is a node, as a model root, every mesh below it
    // moved in depth to lie symmetric around z = 0.
    virtual void AddGuiElements(const String& path);
    // The top-level objects of the object stream of the path (without
    // ".fmof") and the streams it refers to, read through the file access at
    // once; false, logged as the stream loader logs it, when a part cannot be
    // read or linked.
    virtual bool LoadSceneObjects(const String& path, Array<Pointer<Object>>& objects);
    // An alias holds for one dialog creation: CreateDialog drops them all.
    virtual bool SetAlias(const String& id, const String& target);
    virtual bool RemoveAlias(const String& id);
    bool SetTextOverride(const String& id, const std::u16string& text) override;
    virtual bool RemoveTextOverride(const String& id);
    // Makes the children of the container from first and its following
    // siblings; false when one cannot be made (the ones before it stay).
    virtual bool Load(GuiElement* container, TiXmlElement* first);
    // Makes one element and, for a container, its subtree; null on failure.
    virtual GuiElement* LoadElement(TiXmlElement* xml);
    // The layout definition id (of the tag, when one is given) made and laid
    // out in the width; null when there is none or it cannot be made.
    virtual GuiElement* CreateElement(const String& id, const String& tag, float width);
    // The first layout definition from the layout root on with that "id"
    // and, when tag is not empty, that tag; null when none.
    virtual TiXmlElement* FindXmlElement(const String& id, const String& tag);
    XmlAttributeReader* GetAttributeReader() override;
    // Numbers a name holding '#': every '#' becomes the count of earlier
    // names written the same in this dialog creation; false, and the name
    // unchanged, without '#'.
    virtual bool MakeUniqueName(String& name);
    // The definition that the edition puts in place of the element's id (a
    // dialog replacement), else the element itself; also the element itself
    // when that definition is being made already further up (it would
    // contain itself without end).
    virtual TiXmlElement* ReplaceXmlElement(TiXmlElement* xml);
    virtual bool LookUpElementReplacement(Array<GuiElementReplacement> table, const String& id, String& to,
                                          float& scale, int& halign, int& valign);
    virtual bool LookUpReplacement(Array<ReplacementPair> table, const String& id, String& to);
    virtual bool GetElementReplacement(const String& id, String& to, float& scale, int& halign, int& valign,
                                       int& adGroup);
    virtual void AddElementReplacement(const GuiElementReplacement& replacement);
    virtual void RemoveElementReplacement(const String& id);
    // Offers the event to the linked dialogs top-most first, skipping closing
    // and hidden ones; true when one took it or a modal one was reached.
    bool HandleEvent(Event* event) override;
    // Hands the element to the top state of the active mode; false when
    // there is none.
    virtual bool SendCommand(GuiElement* source);
    // Removes the closing dialogs whose animation has finished, links the
    // queued dialogs in creation order and updates the GUI scene, on the
    // application's total time.
    void Update(double frameTime) override;
    // The GUI scene with its parallel camera on the running renderer, then
    // every model view with its own camera, in the order they came; nothing
    // while hidden.
    virtual void Draw();
    // A view drawn after the GUI scene until it is removed; a view listed
    // already stays listed once.
    virtual void AddModelView(GuiModel* view);
    virtual void RemoveModelView(GuiModel* view);
    // The scene model of the element id after the edition's element
    // replacements: the shared model, or a scaled and aligned copy in a node
    // of its own; null when none is found.
    virtual Pointer<Spatial> GetElementNode(const String& id);
    void GetElementText(std::u16string& out, const String& id, const String& dialogName) override;
    // Its override, the override or the text of its alias, or the text
    // table's text with the tokens replaced; false with the id itself when
    // there is none.
    bool GetText(std::u16string& out, const String& id) override;
    // Makes the definition name (of the tag, when given), centred, queued for
    // linking at the next Update with the link animation; null when it
    // cannot be made or is no dialog.
    virtual GuiDialog* CreateDialog(const String& name, bool modal, const String& tag, int linkAnimation);
    GuiHUD* CreateHud(const String& name, int linkAnimation, int horizontal, int vertical,
                      float margin) override;
    // The dialog waits in the link queue and is not closing.
    virtual bool IsDialogPending(GuiDialog* dialog);
    bool CloseDialog(GuiElement* dialog, int closeAnimation) override;
    virtual bool HideDialog(GuiDialog* dialog);
    virtual bool ShowDialog(GuiDialog* dialog);
    // The dialogs on the stack that are not closing.
    virtual int GetOpenDialogQuantity();
    // Null while the stack is empty.
    GuiDialog* GetDialog(int index) override;
    // The last dialog made, until it is deleted.
    GuiDialog* GetLoadingDialog() override;
    void SetWireframesVisible(bool visible) override;
    virtual bool AreWireframesVisible();
    bool ToggleHidden() override;
    virtual void DetachDialogNode(GuiDialog* dialog);
    void CloseAllDialogs() override;
    // "black", "white", "gray", or up to four hexadecimal pairs r, g, b, a
    // (missing ones 255); anything else white.
    virtual ColorRGBA ParseColor(const String& text);
    // Replaces any factory of the tag.
    virtual bool RegisterFactory(const String& tag, ElementFactory factory);
    virtual void LinkDialog(GuiDialog* dialog, int linkAnimation);
    // Detaches, removes and deletes stack entry index, then restacks.
    virtual void RemoveDialog(GuiDialog* dialog, int index);
    // Re-attaches the shown dialogs from index from on at their depth.
    virtual void Restack(int from);

    Node* GetSceneRoot() const { return sceneRoot; }
    ParallelCamera* GetCamera() const { return camera; }
    int GetModelRootQuantity() const { return modelRoots.GetQuantity(); }
    // Counts the changes to what a picture name leads to (the model roots
    // and the element replacements): a picture copied while it held the same
    // count is still the one its name gives.
    int GetPictureChanges() const { return pictureChanges; }
    Node* GetModelRoot(int index) const { return modelRoots[index]; }
    int GetStackQuantity() const { return stack.GetQuantity(); }
    int GetModelViewQuantity() const { return modelViews.GetQuantity(); }
    GuiModel* GetModelView(int index) const { return modelViews[index]; }
    int GetLinkQueueQuantity() const { return linkQueue.GetQuantity(); }
    bool IsHidden() const { return hidden; }

protected:
    // The application's total time (0 without a running application).
    static double GetApplicationTime();
    // Prepares the dialog node's textures on the renderer and waits until its
    // texture manager is idle or can load nothing more.
    void PrepareTextures(Node* dialogNode);
    // The element of the XML element's tag made by its factory, with the
    // attribute reader current while the factory runs; null when the tag has
    // no factory or the factory made none.
    GuiElement* MakeElement(TiXmlElement* xml);
    // Load of the definition's children into the container, with the
    // definition kept among those being made meanwhile.
    bool LoadChildren(GuiElement* container, TiXmlElement* definition);
    // Deletes a dialog, forgetting it as the loading dialog.
    void DeleteDialog(GuiDialog* dialog);
    // The index of the GUI scene's child that holds the view's element, -1
    // when it lies outside the GUI scene.
    int SceneSlotOf(GuiModel* view) const;
    // One pass of the GUI camera over the scene's children first to last.
    void DrawSceneSlots(int first, int last);
    // The animator that moves the dialog in (1 roll in, 3 scroll up, 4 flip
    // in) or out (2 roll out, 5 flip out) from the time on; null for any
    // other number.
    virtual GuiAnimator* MakeLinkAnimator(GuiDialog* dialog, int linkAnimation, double now);
    virtual GuiAnimator* MakeCloseAnimator(GuiDialog* dialog, int closeAnimation, double now);

    Pointer<FileIO> fileIO;
    Array<Pointer<Node>> modelRoots;
    Pointer<Node> sceneRoot;
    Pointer<ParallelCamera> camera;
    TiXmlElement* layoutRoot;
    Array<GuiDialog*> stack;
    GuiDialog* loadingDialog;
    GuiAttributeReader* attributeReader;
    HashTable<String, int> nameCounters;
    Array<GuiDialog*> linkQueue;
    Array<int> linkAnimations;
    HashTable<String, ElementFactory> factories;
    HashTable<String, String> aliases;
    HashTable<String, std::u16string> textOverrides;
    Array<ReplacementPair> stringReplacements;
    Array<ReplacementPair> dialogReplacements;
    Array<GuiElementReplacement> elementReplacements;
    int pictureChanges = 0;
    // The picture models of the dialogs and HUDs ("gui/gui", "gui/hud") are
    // the first roots; their textures stay bound to the renderer they were
    // prepared for, so that the dialogs' copies share their uploads and a
    // picture is decoded once however often the dialogs showing it close and
    // open again.
    int heldPictureRoots = 0;
    Renderer* picturesHeldFor = nullptr;
    // The definitions whose elements are being made, outermost first.
    Array<TiXmlElement*> definitionsLoading;
    GuiFontSet* defaultFont;
    // Not owned: each view leaves the list as it is deleted.
    Array<GuiModel*> modelViews;
    // The drawing's scratch lists, kept from frame to frame so that a frame
    // allocates nothing: the scene slot of each model view, and the cull
    // flags the children had before a pass over some of them.
    Array<int> viewSlots;
    Array<bool> childrenCulled;
    bool wireframesShown;
    bool hidden;
};

} // namespace Fm3
