// Writes the race-data text of a run of NICKNAME that ended at MILLISECONDS
// ("finished" or "out") under CREDIT (0 without; a cash game's hash) to the
// standard output, for the tests of the game server program that speak to
// it as a client would.

#include "tools/servers/RunTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if ((argc != 4 && argc != 5) ||
        (std::strcmp(argv[3], "finished") != 0 && std::strcmp(argv[3], "out") != 0))
    {
        std::fprintf(stderr, "usage: server_run_text NICKNAME MILLISECONDS finished|out [CREDIT]\n");
        return 2;
    }
    const std::string text =
        ServerTesting::RunText(argv[1], std::atoi(argv[2]), std::strcmp(argv[3], "finished") == 0,
                               argc == 5 ? std::atoi(argv[4]) : 0);
    if (text.empty())
    {
        std::fprintf(stderr, "server_run_text: the run cannot be written\n");
        return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}
