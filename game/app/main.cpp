#include "engine/foundation/String.h"

#include <cstdio>

int main()
{
    const Fm3::String name("game");
    std::printf("%s: started\n%s: finished\n", name.GetText(), name.GetText());
    return 0;
}
