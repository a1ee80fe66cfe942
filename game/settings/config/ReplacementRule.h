#pragma once

#include "engine/foundation/core/String.h"

// One replacement of the application configuration. A texture rule:
// {texture name, image file name, alpha file name}; a texture-coordinate
// rule: {mesh name, source set, target set}.
struct ReplacementRule
{
    Fm3::String id;
    Fm3::String first;
    Fm3::String second;
};
