// The whole program with one of the first parts' data files missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(FirstParts, AMissingDataFileEndsTheRunWithErrorTwo) {
  for (const char* name : {"plight.sci", "ppoints.dat", "pfaces.dat", "puv.dat", "gask.pcx",
                           "gljus.sci", "puv2.dat"}) {
    testing_support::TempDir dir;
    testing_support::copyData(dir.path());
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
    std::filesystem::remove(dir / name);
    auto run = testing_support::runPlim("--headless --seed 1 --dir '" + dir.path().string() + "'",
                                        dir.path());
    EXPECT_EQ(run.status, 2) << name;
    // The fatal-error line is the last thing the program writes.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("(^|\n)Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$")))
        << name << ": " << run.out;
    EXPECT_EQ(run.out.find("this was"), std::string::npos) << name;
  }
}

}  // namespace
