#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"

#include <vector>

class TiXmlElement;

namespace Fm3
{

class Node;

// One model variant of an eco type: its weight among the type's variants and
// the prepared models every spawned node copies. The models are never placed
// in the scene themselves.
class EcoIncarnation
{
public:
    // Reads "name" (default "<not set>") and "likeliness" (default 0).
    explicit EcoIncarnation(TiXmlElement* element);
    virtual ~EcoIncarnation();
    EcoIncarnation(const EcoIncarnation&) = delete;
    EcoIncarnation& operator=(const EcoIncarnation&) = delete;

    // A deep copy of the model at the index clamped to the models; null
    // without models.
    virtual Pointer<Spatial> CreateNode(int index);
    // CreateNode with the index model count x r.
    Pointer<Spatial> CreateRandomNode(double r);

    int GetModelCount() const { return static_cast<int>(models.size()); }
    Spatial* GetModel(int i) const { return models[static_cast<std::size_t>(i)].Get(); }
    const String& GetName() const { return name; }
    float GetLikeliness() const { return likeliness; }

    // The node a model path names from root, one '/'-separated part per
    // level ('"' quotes a part, repeated separators count once); null with
    // an error logged when the path names no node.
    static Node* ResolvePath(Node* root, const String& path);
    // The first child of the path's node; null with an error logged when
    // there is none.
    static Spatial* ResolveModel(Node* root, const String& path);

    // The most models one variant may prepare: far more than any edition
    // uses, while every model is a deep copy held for the whole race.
    static constexpr int MaxModelCount = 256;
    // The element's "modelcount" (defaultValue when missing); a count below
    // 0 or above MaxModelCount is refused with a log line naming the
    // attribute, and the variant then has no models.
    static int ReadModelCount(TiXmlElement* element, int defaultValue);

protected:
    void AppendModel(Spatial* model) { models.emplace_back(model); }

private:
    String name;
    float likeliness;
    std::vector<Pointer<Spatial>> models;
};

} // namespace Fm3
