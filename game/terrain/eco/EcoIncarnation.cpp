/*
 * Base of the incarnations: holds a list of template models and makes nodes by copying them, so
 * the templates stay unplaced. Derived constructors find a model with ResolveModel, which goes
 * through ResolvePath, and append it or copies of it. Failures are logged and end in null or 0,
 * which callers must expect.
 */
#include "game/terrain/eco/EcoIncarnation.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/scene/graph/Node.h"

#include <tinyxml.h>

namespace Fm3
{

EcoIncarnation::EcoIncarnation(TiXmlElement* element)
    : name(XmlTools::GetString(element, "name", "<not set>")),
      likeliness(static_cast<float>(XmlTools::GetFloat(element, "likeliness", 0.0)))
{
}

EcoIncarnation::~EcoIncarnation() = default;

Pointer<Spatial> EcoIncarnation::CreateNode(int index)
{
    if (models.empty())
        return Pointer<Spatial>();
    const int last = static_cast<int>(models.size()) - 1;
    // An index outside the list is held to its first or last entry.
    const int i = index < 0 ? 0 : (index > last ? last : index);
    Pointer<Object> copy = models[static_cast<std::size_t>(i)]->Copy();
    if (!copy || !copy->IsKindOf(Spatial::ClassType()))
        return Pointer<Spatial>();
    return Pointer<Spatial>(static_cast<Spatial*>(copy.Get()));
}

// Maps r from 0 to 1 onto the list: with three models 0.5 gives index 1, and exactly 1 gives 3,
// which CreateNode holds to 2.
Pointer<Spatial> EcoIncarnation::CreateRandomNode(double r)
{
    return CreateNode(static_cast<int>(static_cast<double>(models.size()) * r));
}

Node* EcoIncarnation::ResolvePath(Node* root, const String& path)
{
    Array<String> parts;
    SplitString(parts, path, '/', true, '"');
    // Stays empty for a null root or a path without parts, and so ends in the error branch below.
    Pointer<Spatial> found;
    if (root && parts.GetQuantity() > 0)
        found = root->FindChildByPath(parts, 0);
    if (!found || !found->IsKindOf(Node::ClassType()))
    {
        Log::Error("EcoIncarnation: model path %s names no node", path.GetText());
        return nullptr;
    }
    return static_cast<Node*>(found.Get());
}

Spatial* EcoIncarnation::ResolveModel(Node* root, const String& path)
{
    Node* node = ResolvePath(root, path);
    if (!node)
        return nullptr;
    // The path names the parent node; its first child is the model. The result is a raw pointer,
    // so the tree must keep the model alive while it is used.
    Pointer<Spatial> model = node->GetChild(0);
    if (!model)
    {
        Log::Error("EcoIncarnation: model path %s holds no model", path.GetText());
        return nullptr;
    }
    return model.Get();
}

int EcoIncarnation::ReadModelCount(TiXmlElement* element, int defaultValue)
{
    // A count out of range is not clamped but gives 0, hence no models; the default passes the
    // same test.
    const int count = XmlTools::GetInt(element, "modelcount", defaultValue);
    if (count >= 0 && count <= MaxModelCount)
        return count;
    const char* name = element ? element->Attribute("name") : nullptr;
    Log::Error("EcoIncarnation: \"modelcount\" %d of '%s' refused: 0 to %d models", count, name ? name : "",
               MaxModelCount);
    return 0;
}

} // namespace Fm3
