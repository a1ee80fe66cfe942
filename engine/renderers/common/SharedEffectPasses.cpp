#include "engine/renderers/common/SharedEffectPasses.h"

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

namespace
{

// The node's subtree without the node's own effect, which would only call
// the pass again; the effect goes back afterwards.
void DrawSubtreeOf(Renderer* renderer, Node* node, Effect* nodeEffect)
{
    Pointer<Effect> held(nodeEffect ? nodeEffect : node->GetActiveEffect());
    node->SetActiveEffect(nullptr);
    node->Draw(renderer, false);
    node->SetActiveEffect(held);
}

void DrawPass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect)
{
    if (!renderer)
        return;
    // A geometry's own effect: drawing "the node" here would draw the
    // geometry again through this very pass.
    if (geometry)
    {
        renderer->DrawPrimitive();
        return;
    }
    if (node)
        DrawSubtreeOf(renderer, node, nodeEffect);
}

} // namespace

void DrawAlphaSpotPass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect)
{
    DrawPass(renderer, node, geometry, nodeEffect);
}

void DrawSubtreePass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect)
{
    DrawPass(renderer, node, geometry, nodeEffect);
}

void DrawPointSpritePass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect)
{
    DrawPass(renderer, node, geometry, nodeEffect);
}

} // namespace Fm3
