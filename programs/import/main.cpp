#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "programs/import/command_line.h"

int main(int argc, char** argv) {
    // A write beyond the file size limit then fails as one on a full disk does, and is refused
    // with a message, instead of killing the run with nothing said.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kelm::import::runImport(arguments, std::cout, std::cerr);
}
