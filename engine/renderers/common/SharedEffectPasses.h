#pragma once

namespace Fm3
{

class Effect;
class Geometry;
class Node;
class Renderer;

// The effect passes that both back ends draw alike, through the renderer's
// own operations only. Each is given what the renderer's draw path made
// current: the node whose effect is drawn (null when the effect belongs to
// a geometry), the geometry (null for a node) and the node effect.
//
// A node effect: the effect is taken off the node, the node's subtree is
// drawn with culling while the effect stays the renderer's node effect (so
// every geometry adds its textures after its own), and the effect goes back
// onto the node. An effect of a single geometry has no subtree: the
// geometry is drawn as a plain primitive, with the effect's colours and
// textures.
void DrawAlphaSpotPass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect);
// The environment map and the projected texture: the same, their texture
// placed by its coordinate generation (sphere map, projection).
void DrawSubtreePass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect);
// Point sprites get no treatment of their own: drawn like the alpha spot,
// holding a reference to the effect while its node is drawn.
void DrawPointSpritePass(Renderer* renderer, Node* node, Geometry* geometry, Effect* nodeEffect);

} // namespace Fm3
