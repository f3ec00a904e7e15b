#pragma once
// BRELLAN's run: data and output files, the matrices computed and written to kelm.tmp for
// STRUMVEL, whose report goes into the (empty) output file named here.

#include <cstdint>
#include <string>

#include "common/binary_matrix.h"
#include "common/console.h"
#include "programs/brellan/matrices.h"
#include "programs/brellan/matrices_file.h"

namespace kelm {

// The data as BRELLAN reads it: records, `const` searched from the end of the records, `codes`
// searched from the first line; numbers unchecked.
struct BrellanData {
    BinaryMatrix matrix;
    bool constraintsGiven = false;
    std::int64_t constraintCount = 0;  // as the statement gives it
};

BrellanData readBrellanData(TextReader& reader, int taxonCount, int characterCount);

// The whole kelm.tmp content, statistics lines included.
MatricesFile matricesFileContent(const BrellanData& data, const BrellanMatrices& matrices,
                                 const std::string& headerText, const std::string& outputName);

void runBrellan(Console& console);

}  // namespace kelm
