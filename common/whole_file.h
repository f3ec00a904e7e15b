#pragma once
// Files written whole or not at all: through a hidden file beside the target, renamed into its
// place once every byte is written.

#include <stdexcept>
#include <string>

namespace kelm {

struct WholeFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes `text` to `path`; a symbolic link is followed, and a device or pipe (such as
// /dev/stdout) is written into directly. Throws WholeFileError ("cannot write PATH...").
void writeWhole(const std::string& path, const std::string& text);

}  // namespace kelm
