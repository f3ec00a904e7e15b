#include <iostream>
#include <string>
#include <vector>

#include "programs/import/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kelm::import::runImport(arguments, std::cout, std::cerr);
}
