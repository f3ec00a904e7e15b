#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "programs/report/command_line.h"

int main(int argc, char** argv) {
    // A write beyond the file size limit then fails as one on a full disk does, and is refused
    // with a message, instead of killing the run with nothing said.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kelm::report::runReport(arguments, std::cout, std::cerr);
}
