// The permuted data sets stage's reading of convert.dat: the first line's counts and symbols
// statement, then the observed data set, translated. The first two bytes bound the counts (taxa
// 1 to 500, characters 0 to 5000, the procedure's limits) as the stage's limit stops do; the
// rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "programs/beska/beska_files.h"
#include "programs/beska/permutation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelm::TextReader reader(std::string(reinterpret_cast<const char*>(data), size), "convert.dat");
    try {
        const std::int64_t taxa = reader.readInteger("convert.dat counts");
        const std::int64_t characters = reader.readInteger("convert.dat counts");
        if (taxa < 1 || taxa > 500 || characters < 0 || characters > 5000) return 0;
        const auto statement = kelm::beska::readSymbolsStatementText(reader.readLine());
        if (!statement) return 0;
        const kelm::beska::DataSet observed = kelm::beska::readObservedDataSet(
            reader, static_cast<int>(taxa), static_cast<int>(characters), statement->symbols);
        if (kelm::beska::dataSetText(observed).size() !=
            static_cast<std::size_t>((taxa + 1) * characters)) {
            __builtin_trap();
        }
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
