#include "common/whole_file.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kelm {

namespace {

// Writes straight into an existing file that is no regular file (a device such as /dev/stdout):
// replacing it by a renamed scratch file would put a plain file in the device's place.
void writeInto(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw WholeFileError("cannot write " + path);
}

}  // namespace

void writeWhole(const std::string& path, const std::string& text) {
    std::error_code status;
    const auto kind = std::filesystem::status(path, status);  // through a symbolic link
    if (!status && std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind) &&
        !std::filesystem::is_directory(kind)) {
        writeInto(path, text);
        return;
    }
    // A symbolic link stays a link: the file it names is replaced.
    std::filesystem::path target(path);
    if (std::filesystem::is_symlink(target, status)) {
        target = std::filesystem::weakly_canonical(target, status);
        if (status) throw WholeFileError("cannot write " + path + ": " + status.message());
    }
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".part";
    hidden += std::to_string(getpid());
    const std::filesystem::path temporary = target.parent_path() / hidden;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::error_code ignored;  // a failed write leaves at most the hidden scratch file
            std::filesystem::remove(temporary, ignored);
            throw WholeFileError("cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        throw WholeFileError("cannot write " + path + ": " + reason);
    }
}

}  // namespace kelm
