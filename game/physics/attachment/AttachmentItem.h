#pragma once

#include "game/physics/attachment/AttachmentListener.h"

namespace Fm3
{

// An object an AttachmentHolder keeps (a dynamic gate flag, say): a step
// listener of the holder's world while it is active, and updated once per
// rendered frame. The holder keeps the active flag and the index.
class AttachmentItem : public AttachmentListener
{
public:
    AttachmentItem();
    ~AttachmentItem() override;

    AttachmentItem(const AttachmentItem&) = delete;
    AttachmentItem& operator=(const AttachmentItem&) = delete;

    // Once per rendered frame while active.
    virtual void Update(double time) = 0;

    bool active;
    // Its place in the holder's active list while active.
    int activeIndex;
};

} // namespace Fm3
