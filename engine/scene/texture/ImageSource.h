#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/texture/Image.h"

namespace Fm3
{

// An image object that makes its image itself (one baked from other images,
// say) instead of having it loaded. The texture manager asks it once, when
// it first uploads a texture that points at it. It reports the run-time
// type of a plain scene object and is not streamed.
class ImageSource : public SceneObject
{
public:
    ImageSource();
    ~ImageSource() override;

    // The image into out; out stays null when none can be made.
    virtual void CreateImage(Pointer<Image>& out) = 0;
};

} // namespace Fm3
