#pragma once
// kelm-import's command line: reads the input, converts it and writes the output file whole
// (a refused conversion writes nothing).

#include <iosfwd>
#include <string>
#include <vector>

namespace kelm::import {

inline constexpr int importDone = 0;
inline constexpr int importRefused = 1;  // input unreadable or not representable
inline constexpr int importUsage = 2;    // the command line itself is wrong

// The text of `kelm-import --help`.
std::string usageText();
// The text of `kelm-import --version`.
std::string versionText();

// Runs one command (the arguments after the program name); messages go to `out` and `err`.
int runImport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Writes `text` to `path` through a temporary file beside it, so that the file appears whole or
// not at all; a symbolic link is followed, and a device or pipe is written into directly.
// Throws ImportError on failure.
void writeWhole(const std::string& path, const std::string& text);

}  // namespace kelm::import
