#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/state/GlobalState.h"

namespace Fm3
{

class BoundingVolume;
class IndexInterface;
class Light;
class LockableEffect;
class VertexInterface;

// Drawable data held in vertex and index buffers behind their interfaces,
// drawn by the renderer's DrawLockableGeometry. Its layout follows Geometry:
// a model bound, the primitive type, and after each render-state update the
// eleven global states and the lights that reach it.
class LockableGeometry : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    LockableGeometry();
    ~LockableGeometry() override;

    // The model bound, then the normals when asked.
    virtual void UpdateModelData(bool updateNormals);
    // Ignored when it is the current effect or when its vertex elements
    // overlap the geometry's own.
    virtual void SetEffect(LockableEffect* newEffect);
    virtual LockableEffect* GetEffect() const;
    // A sphere of radius 100 about the model origin, whatever the vertices.
    virtual void UpdateModelBound();
    // Nothing.
    virtual void UpdateModelNormals();

    IndexInterface* GetIndexInterface() const;
    void SetIndexInterface(IndexInterface* interface);
    VertexInterface* GetVertexInterface() const;
    void SetVertexInterface(VertexInterface* interface);
    BoundingVolume* GetModelBound() const;
    int GetGeometryType() const { return geometryType; }
    // As for Geometry: an empty slot reads as the default of its kind.
    GlobalState* GetState(int kind) const;
    GlobalState* GetStateSlot(int kind) const;
    GlobalState* const* GetStateSlots() const { return stateSlots; }
    int GetLightCount() const { return lights.GetQuantity(); }
    Light* GetLight(int i) const;

    void ComputeWorldBound() override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

    // Stream form after the Spatial part: links of the index interface, the
    // vertex interface, the model bound and the effect.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Pointer<BoundingVolume> modelBound;
    Pointer<IndexInterface> indexInterface;
    Pointer<VertexInterface> vertexInterface;
    Pointer<LockableEffect> effect;
    int geometryType;
    Pointer<GlobalState> states[GlobalState::KindCount];
    GlobalState* stateSlots[GlobalState::KindCount];
    Array<Pointer<Light>> lights;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LockableGeometry)
