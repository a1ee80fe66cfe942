/*
 * Installs the factories that the attribute tests need before they load anything: the basic
 * argument types, the attribute classes, the key event stream and the nodes from the stream tests.
 * Loading looks types up by their stored names, so a class without a factory makes the load fail.
 */
#include "engine/foundation/object/AttributeTestSupport.h"

#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/AttributeArray.h"
#include "engine/foundation/object/AttributeBool.h"
#include "engine/foundation/object/AttributeDouble.h"
#include "engine/foundation/object/AttributeFloat.h"
#include "engine/foundation/object/AttributeHashTable.h"
#include "engine/foundation/object/AttributeInt.h"
#include "engine/foundation/object/AttributeObject.h"
#include "engine/foundation/object/AttributeSet.h"
#include "engine/foundation/object/AttributeSetSorted.h"
#include "engine/foundation/object/AttributeString.h"

namespace AttributeTesting
{

void InstallAttributeFactories()
{
    // The fixture calls this before each test, so the calls here are repeated many times in one
    // process and must tolerate that.
    Fm3::ArgumentTypes::BuildBasicTypes();
    Fm3::AttributeInt::InitializeFactory();
    Fm3::AttributeFloat::InitializeFactory();
    Fm3::AttributeDouble::InitializeFactory();
    Fm3::AttributeBool::InitializeFactory();
    Fm3::AttributeString::InitializeFactory();
    Fm3::AttributeObject::InitializeFactory();
    Fm3::AttributeArray::InitializeFactory();
    Fm3::AttributeHashTable::InitializeFactory();
    Fm3::AttributeSet::InitializeFactory();
    Fm3::AttributeSetSorted::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    StreamTesting::InstallFactories();
}

} // namespace AttributeTesting
