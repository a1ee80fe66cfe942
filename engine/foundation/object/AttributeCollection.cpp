/*
 * Builds the base for collection attributes, marked not plain so CopyValue never copies their
 * bytes.
 */
#include "engine/foundation/object/AttributeCollection.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeCollection, "Fm3.AttributeCollection", Attribute)

AttributeCollection::AttributeCollection(const char* word) : Attribute(word, 0, false)
{
}

AttributeCollection::~AttributeCollection()
{
}

} // namespace Fm3
