#include "engine/runtime/app/ApplicationConfig.h"

#include <tinyxml.h>

ApplicationConfig::ApplicationConfig(TiXmlDocument* document)
    : mpDocument(document), mpSystemConfigDefaults(nullptr)
{
    TiXmlElement* root = mpDocument ? mpDocument->FirstChildElement() : nullptr;
    if (root)
        mpSystemConfigDefaults = root->FirstChildElement("systemconfig");
}

ApplicationConfig::~ApplicationConfig()
{
    delete mpDocument;
}

TiXmlElement* ApplicationConfig::GetSystemConfigDefaults() const
{
    return mpSystemConfigDefaults;
}
