#pragma once
// The program's start-up, event loop and shutdown.

namespace tq::app {

/// Builds the context, sets up crash reporting, assembles the shell and runs it; the exit code.
int run(int argc, char** argv);

}  // namespace tq::app
