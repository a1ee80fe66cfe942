#pragma once

namespace Fm3
{
class Application;
}

// The program's application: a new Game, deleted by the start-up after the
// run.
extern "C" Fm3::Application* createApplication();
