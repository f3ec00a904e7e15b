// kelm-report's reading of the suite's reports: the program named by the title line and its
// tables (the figure is drawn by Cairo, whose fonts library leaks at the exit, so it is left
// out). A text that is no report of the suite (ReportFormatError) is an expected outcome.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/report_table.h"
#include "programs/report/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const kelm::ReadReport read =
            kelm::report::readAnyReport(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& table : read.tables) (void)kelm::report::tableText(table, {"#"});
    } catch (const kelm::ReportFormatError&) {
    }
    return 0;
}
