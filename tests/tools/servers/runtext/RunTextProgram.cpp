// Writes the race-data text of a run of NICKNAME that ended at MILLISECONDS
// ("finished" or "out") to the standard output, for the tests of the game
// server program that speak to it as a client would: with HASH the run of
// that cash game, raced where cash games are; without, a qualifying run
// with no credit.

#include "tools/servers/RunTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if ((argc != 4 && argc != 5) ||
        (std::strcmp(argv[3], "finished") != 0 && std::strcmp(argv[3], "out") != 0))
    {
        std::fprintf(stderr, "usage: server_run_text NICKNAME MILLISECONDS finished|out [HASH]\n");
        return 2;
    }
    const bool finished = std::strcmp(argv[3], "finished") == 0;
    const std::string text =
        argc == 5 ? ServerTesting::CashRun(argv[1], std::atoi(argv[2]), finished, std::atoi(argv[4]))
                  : ServerTesting::RunText(argv[1], std::atoi(argv[2]), finished);
    if (text.empty())
    {
        std::fprintf(stderr, "server_run_text: the run cannot be written\n");
        return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}
