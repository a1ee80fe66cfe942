#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/state/GlobalState.h"

namespace Fm3
{

class BoundingVolume;
class IntArray;
class Light;
class Vector3fArray;

// The drawable leaf of the scene graph: model-space vertex positions,
// optional normals, an index array and the primitive they form, with a
// model-space bound. After each render-state update it holds the eleven
// global states and the lights that reach it.
class Geometry : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Type
    {
        Points = 0,
        LineSegments,
        LineStrip,
        LineLoop,
        Triangles
    };

    ~Geometry() override;

    // The model bound, then the normals when asked.
    virtual void UpdateModelData(bool updateNormals);
    // Fits the model bound to the vertices.
    virtual void UpdateModelBound();
    // Recomputes the normals from the vertices; nothing here.
    virtual void UpdateModelNormals();

    Vector3fArray* GetVertices() const;
    void SetVertices(Vector3fArray* newVertices);
    Vector3fArray* GetNormals() const;
    void SetNormals(Vector3fArray* newNormals);
    IntArray* GetIndices() const;
    void SetIndices(IntArray* newIndices);
    BoundingVolume* GetModelBound() const;
    // A null bound is refused: every geometry keeps one.
    void SetModelBound(BoundingVolume* bound);
    int GetGeometryType() const { return geometryType; }
    int GetVertexQuantity() const;
    // Whether every index names one of the first count elements of the
    // arrays a draw reads (renderers ask before each draw). The smallest and
    // largest index are found once for the index array as it stands (its
    // block and length) and kept until it changes, so that a draw only
    // compares; a refused index array is logged once.
    bool IndicesDrawableWithin(int count) const;

    // The current state of a kind. An empty slot (before the first
    // render-state update, or after a stack overflow) reads as the default
    // state of its kind.
    GlobalState* GetState(int kind) const;
    // The slot as gathered, possibly empty.
    GlobalState* GetStateSlot(int kind) const;
    // The eleven slots as gathered.
    GlobalState* const* GetStateSlots() const { return stateSlots; }
    int GetGatheredLightCount() const { return gatheredLights.GetQuantity(); }
    Light* GetGatheredLight(int i) const;

    // The world bound is the model bound moved by the world transformation.
    void ComputeWorldBound() override;
    // Copies the top of each state stack into the state slots (an
    // overflowed stack leaves the slot empty) and the stored lights, bottom
    // first, into the gathered lights.
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;
    void FetchParts(bool forDraw) const override;

    // The Spatial rule, then the vertices, normals and model bound.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Spatial part: links of the vertices, normals,
    // model bound and indices. An index that names no vertex drops the
    // indices when the geometry is linked (with an error line).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Geometry();
    // With the vertices; the model bound is fitted to them.
    explicit Geometry(Vector3fArray* vertices);

    // Whether every index names a vertex.
    bool IndicesFitVertices() const;

    // What every frame reads comes first: the raw slots of states (for the
    // renderer's state cache) and the normals for drawing, the model bound
    // for the world update.
    GlobalState* stateSlots[GlobalState::KindCount];
    Pointer<Vector3fArray> normals;
    Pointer<BoundingVolume> modelBound;
    Pointer<Vector3fArray> vertices;
    Pointer<IntArray> indices;
    int geometryType;
    Pointer<GlobalState> states[GlobalState::KindCount];
    Array<Pointer<Light>> gatheredLights;
    // Loaded indices that name no vertex; kept only so that they outlive
    // the load that made them.
    Pointer<IntArray> refusedIndices;

    // The range of the index array last drawn, and the count it was last
    // refused for (-1: none).
    struct IndexRange
    {
        const IntArray* indices = nullptr;
        const void* data = nullptr;
        int quantity = -1;
        int smallest = 0;
        int largest = -1;
        int refusedCount = -1;
    };
    mutable IndexRange drawnRange;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Geometry)
