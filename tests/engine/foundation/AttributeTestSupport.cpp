/*
 * Prepares the object system for attribute tests with a single call. It builds the basic argument
 * types, then registers the factories of the attribute classes and of KeyEventStream, and ends
 * with those from the stream test support.
 */
#include "AttributeTestSupport.h"

#include "StreamTestSupport.h"

#include "engine/foundation/ArgumentTypes.h"
#include "engine/foundation/AttributeArray.h"
#include "engine/foundation/AttributeBool.h"
#include "engine/foundation/AttributeDouble.h"
#include "engine/foundation/AttributeFloat.h"
#include "engine/foundation/AttributeHashTable.h"
#include "engine/foundation/AttributeInt.h"
#include "engine/foundation/AttributeObject.h"
#include "engine/foundation/AttributeString.h"
#include "engine/foundation/KeyEventStream.h"

namespace AttributeTesting
{

// An attribute class added later needs its own line here before tests that depend on this setup
// can create it through its factory.
void InstallAttributeFactories()
{
    Fm3::ArgumentTypes::BuildBasicTypes();
    Fm3::AttributeInt::InitializeFactory();
    Fm3::AttributeFloat::InitializeFactory();
    Fm3::AttributeDouble::InitializeFactory();
    Fm3::AttributeBool::InitializeFactory();
    Fm3::AttributeString::InitializeFactory();
    Fm3::AttributeObject::InitializeFactory();
    Fm3::AttributeArray::InitializeFactory();
    Fm3::AttributeHashTable::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    StreamTesting::InstallFactories();
}

} // namespace AttributeTesting
