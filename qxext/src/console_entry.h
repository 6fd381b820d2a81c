// The console entry of zeljixo, the body of main: settle the argument vector,
// describe the program to the cradle, start it, and show a failed start's
// text on the console and in the event log. Returns the exit status.
#pragma once

namespace zeljixo {

int runConsoleEntry(int argc, char** argv);

}  // namespace zeljixo
