#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The terms of use, the registration form with its countries and skill rankings, the password check
// before editing the account, and the form's messages.
class RegistrationScreens
{
public:
    // Appends the layouts, the definitions opened by id and the texts.
    static void Add(ScreenFile& file);
};

} // namespace DemoData
