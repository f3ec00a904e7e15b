#pragma once
// Running a program of build/bin with a time limit, for the robustness tests: in a given
// directory, typed answers on standard input, console and error output kept together, and
// optionally a limit on the size of every file it writes (a full disk). A run that outlives its
// limit is killed, so that a hang fails the test instead of holding up the suite.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace kelm::testing {

struct BoundedRun {
    int status = -1;      // exit status, -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string output;   // standard output and standard error, as they came
};

struct RunLimits {
    std::chrono::milliseconds time{20000};  // then the program is killed
    long fileSizeLimit = -1;  // bytes per written file; -1 for none
};

inline BoundedRun runBounded(const fs::path& directory, const std::string& program,
                             const std::vector<std::string>& arguments, const std::string& answers,
                             const RunLimits& limits = {}) {
    writeFile(directory / "answers.txt", answers);
    const std::string binary = std::string(KELM_BIN_DIR) + "/" + program;
    // Under the leak checker, the font library's own leaks are not reported.
    const std::string leakOptions =
        "suppressions=" + (fs::path(__FILE__).parent_path() / "leak_suppressions.txt").string();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("no fork");
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(120);
        const int in = open("answers.txt", O_RDONLY);
        if (in < 0) _exit(121);
        dup2(in, STDIN_FILENO);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        if (limits.fileSizeLimit >= 0) {
            const rlimit size{static_cast<rlim_t>(limits.fileSizeLimit),
                              static_cast<rlim_t>(limits.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        setenv("KELM_SEED", "7", 1);
        setenv("KELM_THREADS", "2", 1);
        setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    BoundedRun run;
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
    return run;
}

}  // namespace kelm::testing
