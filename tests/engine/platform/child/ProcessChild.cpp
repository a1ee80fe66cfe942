// A process for the system object's tests to start, wait for and end:
// process_child MILLISECONDS EXITCODE sleeps, then exits with the code.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const int milliseconds = argc > 1 ? std::atoi(argv[1]) : 0;
    const int code = argc > 2 ? std::atoi(argv[2]) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return code;
}
