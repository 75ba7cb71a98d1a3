// The program: start-up, then the main window's event loop.
#include "session/program.h"

int main(int argc, char** argv) { return talmero::app::runProgram(argc, argv); }
