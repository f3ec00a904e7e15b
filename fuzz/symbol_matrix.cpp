// The symbol data reader: header (through the data-file dialogue's hook), rows, trailing
// statements and MOSKET's copy of the rows into a new data set. The first byte picks the format
// (MOSKET, PELMOR or DESTRIMO); the rest is the file. The console answers every prompt with
// Enter a few times; a run ended at a prompt or by a fatal read error is an expected outcome.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errors.h"
#include "common/symbol_matrix.h"
#include "programs/mosket/mosket_report.h"

namespace {

struct Reader {
    const kelm::ProgramVariant& variant;
    const kelm::SymbolFormat& format;
};

Reader pick(std::uint8_t selector) {
    switch (selector % 3) {
        case 0: return {kelm::mosketVariant(), kelm::mosketSymbolFormat()};
        case 1: return {kelm::pelmorVariant(), kelm::pelmorSymbolFormat()};
        default: return {kelm::destrimoVariant(), kelm::destrimoSymbolFormat()};
    }
}

void readAll(const Reader& reader, bool copiesRows, const std::string& text) {
    std::istringstream answers("\n\n\n\n");
    std::ostringstream screen;
    kelm::Console console(answers, screen, false, false);
    kelm::DataFile file;
    file.reader = kelm::TextReader(text);
    kelm::SymbolMatrix matrix;
    if (kelm::readSymbolHeader(console, reader.variant, file, reader.format, matrix) !=
        kelm::HeaderOutcome::accepted) {
        return;
    }
    kelm::readSymbolRows(file.reader, matrix, reader.format, [&console] { console.readLine(); });
    kelm::readTrailingStatements(file.reader, matrix, reader.format);
    if (!copiesRows) return;
    std::vector<bool> passes(static_cast<std::size_t>(matrix.characterCount));
    for (std::size_t k = 0; k < passes.size(); k += 2) passes[k] = true;
    kelm::TextWriter out("/dev/null");
    kelm::mosket::writeNewDataSet(out, file.reader, matrix, passes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Reader reader = pick(data[0]);
    try {
        readAll(reader, data[0] % 3 == 0,
                std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const kelm::RunAborted&) {
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
