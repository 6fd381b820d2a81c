// The program zeljixo.
#include "qxext/src/console_entry.h"

int main(int argc, char** argv) { return zeljixo::runConsoleEntry(argc, argv); }
