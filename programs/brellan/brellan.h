#pragma once
// BRELLAN's run: data and output files, the matrices computed and written to kelm.tmp for
// STRUMVEL, whose report goes into the (empty) output file named here.

#include <string>

#include "common/binary_matrix.h"
#include "common/console.h"
#include "programs/brellan/matrices.h"
#include "programs/brellan/matrices_file.h"

namespace kelm {

// The whole kelm.tmp content, statistics lines included, for the data as readBrellanMatrix
// reads them.
MatricesFile matricesFileContent(const BinaryMatrix& matrix, const BrellanMatrices& matrices,
                                 const std::string& headerText, const std::string& outputName);

void runBrellan(Console& console);

}  // namespace kelm
