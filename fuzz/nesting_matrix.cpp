// The nesting tests' reader of polar binary data: rows, then the statements (codes only, or codes
// and parts with the partition menu's hook) and the eligible flags. The first three bytes give
// the counts (taxa 1 to 75, characters 1 to 750, GOLVEN's limits, the characters bounded by the
// input's size) and the statements read; the
// rest is the file, whose header line is skipped as the data-file dialogue leaves it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "programs/golven/nesting_matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int taxa = 1 + data[0] % 75;
    // A file of n bytes holds fewer than n states: larger counts only read the end of the file.
    const int characters = 1 + ((data[1] << 8) | data[2]) % static_cast<int>(std::min<std::size_t>(750, size));
    const auto statements = data[1] & 0x80 ? kelm::golven::StatementSet::codesAndParts
                                           : kelm::golven::StatementSet::codesOnly;
    kelm::TextReader reader(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    reader.skipLine();
    try {
        kelm::golven::NestingMatrix matrix =
            kelm::golven::readNestingRows(reader, taxa, characters);
        kelm::golven::readNestingStatements(reader, matrix, statements, [] {});
        kelm::golven::markEligible(matrix);
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
