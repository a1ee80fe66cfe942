#pragma once

#include "engine/foundation/object/Pointer.h"

namespace Fm3
{
class GuiModel;
class Node;
} // namespace Fm3

// The turning ski of a start menu's ski page. The menu keeps three nodes:
// the one its model view shows, the ski built and waiting for the loader,
// and the ski shown under the view.
class SkiPreview
{
public:
    // While nothing loads the waiting ski selects its effects; once what
    // that queued is in too, it replaces the shown ski under the view (made
    // with its light and handed to the model the first time). True when the
    // shown ski changed.
    static bool ShowWaiting(Fm3::Pointer<Fm3::Node>& view, Fm3::Pointer<Fm3::Node>& waiting,
                            Fm3::Pointer<Fm3::Node>& shown, Fm3::GuiModel* model);
    // The model turns with the application's time; nothing without one.
    static void Turn(Fm3::GuiModel* model);
    // The shown ski leaves the view and all three are forgotten.
    static void Release(Fm3::Pointer<Fm3::Node>& view, Fm3::Pointer<Fm3::Node>& waiting,
                        Fm3::Pointer<Fm3::Node>& shown);
};
