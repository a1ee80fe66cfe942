/*
 * Loads an eco type's settings and variants from XML and picks a variant by weight. Load creates
 * the variants through the subclass's CreateIncarnation and adds up their weights, which
 * ChooseIncarnation then relies on.
 */
#include "game/terrain/eco/EcoType.h"

#include "engine/foundation/xml/XmlTools.h"

#include "game/terrain/eco/EcoIncarnation.h"
#include <tinyxml.h>

namespace Fm3
{

EcoType::EcoType() : likeliness(0.0f), infectionRate(0.0f), infectionRadius(0.0f), totalLikeliness(0.0f)
{
}

EcoType::~EcoType()
{
    // The list owns what CreateIncarnation returned, so instances must not use their incarnation
    // after the type is gone.
    for (EcoIncarnation* incarnation : incarnations)
        delete incarnation;
}

void EcoType::Load(TiXmlElement* element, Node* modelRoot, RandomGenerator& random)
{
    name = XmlTools::GetString(element, "name", "<not set>");
    likeliness = static_cast<float>(XmlTools::GetFloat(element, "likeliness", 0.0));
    infectionRate = static_cast<float>(XmlTools::GetFloat(element, "infectionrate", 0.0));
    infectionRadius = static_cast<float>(XmlTools::GetFloat(element, "infectionradius", 0.0));
    if (!element)
        return;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        EcoIncarnation* incarnation = CreateIncarnation(child, modelRoot, random);
        if (!incarnation)
            continue;
        // Load clears nothing first, so a second call adds to the variants and the total.
        incarnations.push_back(incarnation);
        totalLikeliness += incarnation->GetLikeliness();
    }
}

EcoIncarnation* EcoType::ChooseIncarnation(double r) const
{
    // Weights 2 and 2 with r = 0.5 give a target of 2, which the first variant already reaches; r
    // = 0.6 takes the second.
    const double target = static_cast<double>(totalLikeliness) * r;
    float sum = 0.0f;
    for (EcoIncarnation* incarnation : incarnations)
    {
        sum += incarnation->GetLikeliness();
        if (static_cast<double>(sum) >= target)
            return incarnation;
    }
    return nullptr;
}

} // namespace Fm3
