#include "HostCommands.h"

int main(int argc, char** argv) { return RunTaskHost(argc, argv); }
