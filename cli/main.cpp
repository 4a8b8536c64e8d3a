// velka-dicomdir: the DICOMDIR tree, element rows and text export on the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunCommand(args);
}
