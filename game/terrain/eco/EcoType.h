#pragma once

#include "engine/foundation/core/String.h"

#include <vector>

class TiXmlElement;

namespace Fm3
{

class EcoIncarnation;
class Node;
class RandomGenerator;

// One kind of thing an eco system plants: how likely it is chosen, how
// strongly it spreads to its neighbours, and its model variants.
class EcoType
{
public:
    virtual ~EcoType();
    EcoType(const EcoType&) = delete;
    EcoType& operator=(const EcoType&) = delete;

    // Reads "name", "likeliness", "infectionrate" and "infectionradius", then
    // makes an incarnation of every child element in document order.
    void Load(TiXmlElement* element, Node* modelRoot, RandomGenerator& random);
    virtual EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                              RandomGenerator& random) = 0;

    // The first incarnation at which the running sum of weights reaches
    // total x r; null without incarnations.
    EcoIncarnation* ChooseIncarnation(double r) const;

    const String& GetName() const { return name; }
    float GetLikeliness() const { return likeliness; }
    float GetInfectionRate() const { return infectionRate; }
    float GetInfectionRadius() const { return infectionRadius; }
    int GetIncarnationCount() const { return static_cast<int>(incarnations.size()); }
    EcoIncarnation* GetIncarnation(int i) const { return incarnations[static_cast<std::size_t>(i)]; }

protected:
    EcoType();

private:
    String name;
    float likeliness;
    float infectionRate;
    float infectionRadius;
    std::vector<EcoIncarnation*> incarnations;
    float totalLikeliness;
};

} // namespace Fm3
