#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// One advertisement placement of a dialog: the ad, its group and the element
// that shows it.
struct GuiDialogEntry
{
    int adId = 0;
    int adGroup = 0;
    String elementName;
};

} // namespace Fm3
