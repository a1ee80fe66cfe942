/*
 * Checks how many bytes each node and effect class adds to the stream size of its base class, then
 * saves each object. One table drives the test: a row pairs an object with a function giving its
 * base class's share and the number of bytes expected on top. Objects with a variable part appear
 * both empty and filled, so the fixed and the repeated bytes are checked separately.
 */
#include "engine/effects/lod/LodTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/effects/texturemap/DarkMapEffect.h"
#include "engine/effects/texturemap/EnvironmentMapEffect.h"
#include "engine/effects/texturemap/GlossMapEffect.h"
#include "engine/effects/texturemap/LightMapEffect.h"
#include "engine/effects/texturemap/PointSpriteEffect.h"
#include "engine/effects/texturemap/ProjectedTextureEffect.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Fm3;

namespace
{

// The bytes each node and effect class adds to its base class's stream
// part, for objects without and with their variable parts.
TEST(StreamPartTest, EveryNodeAndEffectAddsItsOwnPart)
{
    LodTesting::InstallLodFactories();
    TriMesh::InitializeFactory();
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // The qualified call switches off virtual dispatch and so returns the Node share alone, even
    // for a derived object. The cast is unchecked: each row must name a base its object really
    // has.
    auto nodeBase = [&](Object* o) { return static_cast<Node*>(o)->Node::GetStreamSize(version); };
    auto switchBase = [&](Object* o)
    { return static_cast<SwitchNode*>(o)->SwitchNode::GetStreamSize(version); };
    auto levelBase = [&](Object* o) { return static_cast<DlodNode*>(o)->DlodNode::GetStreamSize(version); };
    auto effectBase = [&](Object* o) { return static_cast<Effect*>(o)->Effect::GetStreamSize(version); };

    Pointer<DlodNode> threeRanges(new DlodNode);
    // Setting index 2 on an empty node makes three ranges, 0 to 2. At two four-byte values a
    // range, that adds 24 bytes to the fixed 36, giving 60.
    threeRanges->SetModelDistance(2, 1.0f, 2.0f);
    Pointer<PlanarReflectionEffect> twoMirrors(new PlanarReflectionEffect(2));
    // Only the first of two planes is set, yet the table expects 4 + 8 * 2 = 20 bytes: an unset
    // plane takes up its place too.
    twoMirrors->SetPlane(0, new TriMesh);
    Pointer<PlanarShadowEffect> threeShadows(new PlanarShadowEffect(3));
    // Likewise one projector of three is set, and all three planes count: 4 + 24 * 3 = 76.
    threeShadows->SetProjector(1, new Light(Light::Point));

    struct Case
    {
        const char* name;
        // Holds a reference, so objects created inside the table live as long as it does.
        Pointer<Object> object;
        std::function<int(Object*)> base;
        int added;
    };
    const Case cases[] = {
        {"switch", new SwitchNode, nodeBase, 4},
        {"budget", new PolyBudgetNode, nodeBase, 4},
        {"level of detail", new DlodNode, switchBase, 36},
        {"level of detail with three ranges", threeRanges.Get(), switchBase, 36 + 4 * 6},
        {"selective", new SelectiveUpdateDlodNode, levelBase, 4},
        {"skinning", new SkinningDlodNode, levelBase, 4},
        {"alpha spot", new AlphaSpotEffect, effectBase, 24},
        {"projected texture", new ProjectedTextureEffect, effectBase, 4},
        {"bump map", new BumpMapEffect, effectBase, 4},
        {"point sprite", new PointSpriteEffect, effectBase, 28},
        {"gloss map", new GlossMapEffect, effectBase, 0},
        {"dark map", new DarkMapEffect, effectBase, 0},
        {"light map", new LightMapEffect, effectBase, 0},
        {"environment map", new EnvironmentMapEffect, effectBase, 0},
        {"vertex colours", new VertexColorEffect, effectBase, 0},
        {"reflection without planes", new PlanarReflectionEffect, effectBase, 4},
        {"reflection with two planes", twoMirrors.Get(), effectBase, 4 + 8 * 2},
        {"shadow without planes", new PlanarShadowEffect, effectBase, 4},
        {"shadow with three planes", threeShadows.Get(), effectBase, 4 + 24 * 3},
    };
    for (const Case& c : cases)
    {
        // The unqualified call is the virtual one and gives the full size; taking off the base
        // share leaves the class's own bytes. A row with 0 states that the class adds nothing to
        // the stream.
        EXPECT_EQ(c.object->GetStreamSize(version) - c.base(c.object), c.added) << c.name;
        // The save checks every object's stated size against its bytes.
        EXPECT_FALSE(SceneTesting::SaveObject(c.object).empty()) << c.name;
    }
}

} // namespace
