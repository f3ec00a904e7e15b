#pragma once
// The ways a run ends early. They are thrown from deep inside readers and dialogues and caught
// once, by runProgram (program.h), which turns them into the console line and exit status.

#include <stdexcept>
#include <string>

namespace kelm {

// A fatal input or output error after the dialogue: "Runtime error N at X." and exit status N.
// 2 is a file that a later stage needs and cannot open, 100 a read past the end of such a file,
// 101 a failed write, 106 text where a number was expected.
struct FatalError : std::runtime_error {
    FatalError(int errorCode, std::string where)
        : std::runtime_error("Runtime error " + std::to_string(errorCode) + " at " + where + "."),
          code(errorCode), location(std::move(where)) {}
    int code;
    std::string location;
};

inline constexpr int fileNotFound = 2;
inline constexpr int readPastEnd = 100;  // a file of the procedure ends before what it must hold
inline constexpr int writeFailed = 101;
inline constexpr int invalidNumber = 106;

// The user ended the run (end of standard input at a prompt, Enter at a stop without a prompt
// to return to). Exit status 255; message (if any) goes to standard error.
struct RunAborted : std::runtime_error {
    explicit RunAborted(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr int abortedStatus = 255;

}  // namespace kelm
