#pragma once
// A console fed from a script of typed lines, in plain text with the answers echoed, as a run
// with its standard input and output redirected sees it; and a fresh working directory per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console.h"
#include "tests/support/program_run.h"

namespace kelm::testing {

struct ScriptedConsole {
    explicit ScriptedConsole(const std::string& typed) : in(typed) {}
    std::string transcript() const { return out.str(); }

    std::istringstream in;
    std::ostringstream out;
    Console console{in, out, false, true};
};

class InTemporaryDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("kelm_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                      std::to_string(getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

}  // namespace kelm::testing
