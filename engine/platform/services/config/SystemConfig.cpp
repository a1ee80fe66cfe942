/*
 * Registers, during static initialisation, a creator that makes plain SystemConfig objects. An
 * object deletes its document at the end but leaves the defaults element alone.
 */
#include "engine/platform/services/config/SystemConfig.h"

#include <tinyxml.h>

namespace Fm3
{

namespace
{

[[maybe_unused]] const bool registered =
    (SystemConfig::RegisterCreator([](TiXmlDocument* document, TiXmlElement* defaults) -> SystemConfig*
                                   { return new SystemConfig(document, defaults); }),
     true);

} // namespace

SystemConfig::SystemConfig(TiXmlDocument* document, TiXmlElement* defaults)
    : mpDocument(document), mpDefaults(defaults)
{
}

SystemConfig::~SystemConfig()
{
    delete mpDocument;
}

} // namespace Fm3
