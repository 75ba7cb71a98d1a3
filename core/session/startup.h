#pragma once
// Start of a session: the start argument, the working month, the company registry.

namespace talmero {

// Keeps the first argument (WVKT, XXX), takes the current calendar month as the working month
// (W_MES, W_MMES, MES), creates "empresa.vkt" in the current folder when it is missing and opens
// it shared as "emp" on its first row. When the registry cannot be created or opened, tells
// the person why (a stop box) and answers false: the program then ends, with no file changed.
// Opening the registry's company (SELEEMP) is the caller's next step.
bool startSession(int argc, char** argv);

}  // namespace talmero
