// The importer's matrix reader (NEXUS through the NEXUS Class Library; FASTA, PHYLIP, Clustal
// and Stockholm of its own) and the two converters it feeds. The first byte picks the format and the data kind; the rest is the
// file. A refusal (ImportError) is an expected outcome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "programs/import/alignment.h"
#include "programs/import/binary_file.h"
#include "programs/import/ncl_input.h"
#include "programs/import/symbol_file.h"

using namespace kelm::import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const InputFormat formats[] = {InputFormat::automatic,    InputFormat::nexus,
                                          InputFormat::fasta,        InputFormat::phylip,
                                          InputFormat::phylipInterleaved,
                                          InputFormat::phylipStrict, InputFormat::clustal,
                                          InputFormat::stockholm};
    static const std::optional<DataKind> kinds[] = {std::nullopt, DataKind::dna, DataKind::rna,
                                                    DataKind::standard, DataKind::protein};
    const InputFormat format = formats[data[0] % 8];
    const std::optional<DataKind> kind = kinds[(data[0] / 8) % 5];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const Alignment alignment = readAlignment(text, "fuzz.nex", format, kind);
        try {
            symbolDataText(alignment, SymbolOptions{});
        } catch (const ImportError&) {
        }
        BinaryOptions binary;
        binary.purinePyrimidine = true;
        binary.outgroup = alignment.taxa.empty() ? std::string() : alignment.taxa.front();
        try {
            binaryDataText(alignment, binary);
        } catch (const ImportError&) {
        }
    } catch (const ImportError&) {
    }
    return 0;
}
