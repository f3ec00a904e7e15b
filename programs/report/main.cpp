#include <iostream>
#include <string>
#include <vector>

#include "programs/report/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kelm::report::runReport(arguments, std::cout, std::cerr);
}
