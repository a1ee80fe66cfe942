/*
 * Reads the tree settings and part names from an XML element, resolves the parts in the model tree
 * and grows the requested number of trees from them. All parts are checked before the generator is
 * built, because its constructor reads their vertices straight away. One missing or unusable part
 * means an error in the log and no trees at all.
 */
#include "game/terrain/trees/EcoCompoundsIncarnation.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/scene/geometry/Geometry.h"
#include "game/terrain/trees/CompoundTreeGenerator.h"

#include <cstdio>

namespace Fm3
{

namespace
{

// Gives null when the path finds nothing, when the model is no Geometry, or when the generator
// could not merge it. The type check has to precede the cast.
Geometry* ResolvePart(Node* modelRoot, const String& path)
{
    Spatial* model = EcoIncarnation::ResolveModel(modelRoot, path);
    if (!model || !model->IsKindOf(Geometry::ClassType()))
        return nullptr;
    auto* part = static_cast<Geometry*>(model);
    return CompoundTreeGenerator::IsUsablePart(part) ? part : nullptr;
}

float ReadFloat(TiXmlElement* element, const char* name, float defaultValue)
{
    return static_cast<float>(XmlTools::GetFloat(element, name, defaultValue));
}

} // namespace

EcoCompoundsIncarnation::EcoCompoundsIncarnation(TiXmlElement* element, Node* modelRoot,
                                                 RandomGenerator& random)
    : EcoIncarnation(element)
{
    const String trunkPath = XmlTools::GetString(element, "trunk", "tree_fir_trunk");
    const String topPath = XmlTools::GetString(element, "top", "tree_fir_top");
    const String branchPrefix = XmlTools::GetString(element, "branch", "tree_fir_branch");
    const int branchModels = XmlTools::GetInt(element, "branchmodels", 5);
    const String sickPath = XmlTools::GetString(element, "sickbranch", "tree_larch_branch_1");
    CompoundTreeGenerator::Settings settings;
    settings.height = ReadFloat(element, "height", 10.0f);
    settings.heightVariance = ReadFloat(element, "heightvariance", 1.0f);
    settings.branchBegin = ReadFloat(element, "branchbegin", 1.0f);
    settings.branchDensity = ReadFloat(element, "branchdensity", 4.0f);
    settings.branchBeginWidth = ReadFloat(element, "branchbeginwidth", 3.0f);
    settings.branchCenterWidth = ReadFloat(element, "branchcenterwidth", 2.0f);
    settings.branchTopWidth = ReadFloat(element, "branchtopwidth", 1.0f);
    settings.branchWidthVariance = ReadFloat(element, "branchwidthvariance", 0.2f);
    settings.pitchBottom = ReadFloat(element, "pitchbottom", 10.0f);
    settings.pitchTop = ReadFloat(element, "pitchtop", -10.0f);
    const int modelCount = ReadModelCount(element, 1);

    Geometry* trunk = ResolvePart(modelRoot, trunkPath);
    Geometry* top = trunk ? ResolvePart(modelRoot, topPath) : nullptr;
    bool valid = trunk && top;
    std::vector<Geometry*> branches;
    // Branch models are numbered from 1, so the default prefix gives tree_fir_branch1 to
    // tree_fir_branch5. With a count of 0 the list stays empty and the trees consist of trunk and
    // top only.
    for (int k = 1; valid && k <= branchModels; ++k)
    {
        char path[100];
        std::snprintf(path, sizeof path, "%s%d", branchPrefix.GetText(), k);
        Geometry* branch = ResolvePart(modelRoot, path);
        valid = branch != nullptr;
        // A failed lookup enters a null here, but it also ends the loop and leads to the return
        // below, before the generator could read it.
        branches.push_back(branch);
    }
    // The sick branch must be usable as well, although the generator is given only the trunk, top
    // and branches.
    if (valid)
        valid = ResolvePart(modelRoot, sickPath) != nullptr;
    if (!valid)
    {
        Log::Error("EcoCompoundsType: not a valid geometric type");
        return;
    }

    const CompoundTreeGenerator generator(settings, trunk, top, branches);
    // The trees share one generator and differ because each continues the same random sequence;
    // their order therefore decides their shapes. Names count from 0, as in "_0".
    for (int m = 0; m < modelCount; ++m)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%d", m);
        Pointer<TriMesh> tree = generator.Generate(GetName() + suffix, random);
        AppendModel(tree);
    }
}

} // namespace Fm3
