/*
 * Builds the include file of the operator and cash-game area: one ScreenFile gets its name and is
 * then filled in place by three calls.
 */
#include "tools/demodata/gui/screens/OperatorScreens.h"

#include "tools/demodata/gui/screens/operator/CashBoxScreens.h"
#include "tools/demodata/gui/screens/operator/CashLobbyScreens.h"
#include "tools/demodata/gui/screens/operator/OperatorModeScreens.h"

namespace DemoData
{

ScreenFile OperatorScreens::File()
{
    ScreenFile file;
    file.name = "gui/operator.xml";
    OperatorModeScreens::AddTo(file);
    CashBoxScreens::AddTo(file);
    CashLobbyScreens::AddTo(file);
    return file;
}

} // namespace DemoData
