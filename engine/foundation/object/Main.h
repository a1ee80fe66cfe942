#pragma once

namespace Fm3
{

// Functions to run before the application (initializers, by ascending
// priority) and after it (terminators), bracketed by checks for leaked
// objects that are written to "AppLog.txt".
class Main
{
public:
    using Function = void (*)();

    // Negative priorities count as 0. Lower priorities run first; within one
    // priority in the order added.
    static void AddInitializer(Function function, int priority);
    static void AddTerminator(Function function);

    static void Initialize();
    static void Terminate();
};

} // namespace Fm3
