#pragma once
// The small data sets of the robustness tests, and the files the suite's chains leave for their
// next program, made by running the programs on them.

#include <string>

#include "tests/support/bounded_run.h"

namespace kelm::testing {

// Small data sets every program accepts.
inline const std::string binaryData =
    "5 5 small binary set\nanc* 00000\nt1 11000\nt2 11110\nt3 00111\nt4 01011\n";
inline const std::string symbolData =
    "5 6 5 A C G T - small symbol set\nt1 ACGTAC\nt2 ACGTTC\nt3 AGGATC\nt4 CCGTAA\nt5 CCGAAA\n";
inline const std::string partedData = symbolData + "parts\n112212\n";
inline const std::string splitFile = "2 two splits\n11000\n11100\n";

// The files of the stage chain and of BRELLAN, and a DESTRIMO report for kelm-report, made once
// by running the programs on the small data sets, so that the spoilt copies start from what the
// suite really writes.
struct ChainFiles {
    std::string kelmTmp, convertDat, infoTmp, permTmp, spltTmp, destrimoReport;
};

inline const ChainFiles& chainFiles() {
    static const ChainFiles files = [] {
        ChainFiles made;
        const ScratchDirectory dir("kelm-robust-chain");
        writeFile(dir / "bin.dat", binaryData);
        runBounded(dir.path(), "brellan", {}, "bin.dat\nstrumvel.out\n");
        made.kelmTmp = readFile(dir / "kelm.tmp");
        writeFile(dir / "sym.dat", symbolData);
        runBounded(dir.path(), "beska-convert", {}, "sym.dat\nbeska.out\n1\n3\n");
        made.convertDat = readFile(dir / "convert.dat");
        made.infoTmp = readFile(dir / "info.tmp");
        runBounded(dir.path(), "beska-permute", {}, "");
        made.permTmp = readFile(dir / "perm.tmp");
        runBounded(dir.path(), "beska-splits", {}, "");
        made.spltTmp = readFile(dir / "splt.tmp");
        writeFile(dir / "parted.dat", partedData);
        runBounded(dir.path(), "destrimo", {}, "parted.dat\ndestrimo.out\n10\n");
        made.destrimoReport = readFile(dir / "destrimo.out");
        return made;
    }();
    return files;
}

}  // namespace kelm::testing
