// The binary data reader, in TARVEN's and BRELLAN's order. The first three bytes give the
// counts (taxa 1 to 100, characters 1 to 500, the programs' limits); the rest is the file,
// whose header line is skipped as the data-file dialogue leaves it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/binary_matrix.h"
#include "common/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int taxa = 1 + data[0] % 100;
    const int characters = 1 + ((data[1] << 8) | data[2]) % 500;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    kelm::TextReader tarven(text);
    tarven.skipLine();
    try {
        kelm::readTarvenMatrix(tarven, taxa, characters);
    } catch (const kelm::FatalError&) {
    }

    kelm::TextReader brellan(text);
    brellan.skipLine();
    kelm::readBrellanMatrix(brellan, taxa, characters);
    return 0;
}
