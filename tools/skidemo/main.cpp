/*
 * Brackets one command between engine start-up and shutdown and passes on its exit code.
 */
#include "engine/foundation/object/Main.h"
#include "tools/skidemo/SkiDemo.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Fm3::Main::Initialize();
    const int result = SkiDemo::Run(std::vector<std::string>(argv + 1, argv + argc));
    Fm3::Main::Terminate();
    return result;
}
