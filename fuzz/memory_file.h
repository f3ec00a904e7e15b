#pragma once
// An input handed to a reader that opens a file by name: an anonymous file in memory, named by
// its /proc path, so that a fuzz run leaves nothing on disk and several runs never share one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : descriptor_(memfd_create("kelm-fuzz", 0)) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = write(descriptor_, data + done, size - done);
            if (written <= 0) __builtin_trap();
            done += static_cast<std::size_t>(written);
        }
    }
    ~MemoryFile() { close(descriptor_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

private:
    int descriptor_;
};
