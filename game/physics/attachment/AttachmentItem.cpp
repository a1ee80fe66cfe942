/*
 * Starts each item inactive with index -1, as Deactivate leaves it.
 */
#include "game/physics/attachment/AttachmentItem.h"

namespace Fm3
{

AttachmentItem::AttachmentItem() : active(false), activeIndex(-1)
{
}

AttachmentItem::~AttachmentItem() = default;

} // namespace Fm3
