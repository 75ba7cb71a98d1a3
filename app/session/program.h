#pragma once

namespace talmero::app {
// Start-up of the Qt program: settings, session, registry, first company, main window.
int runProgram(int argc, char** argv);
}
