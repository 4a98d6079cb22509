// Shared by the art tests: the committed data files in a scratch directory of the emulated PC,
// and a run of demo code on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace art_tests {

inline std::filesystem::path dataDir() {
  const char* d = std::getenv("PLIM_DATA");
  return d ? std::filesystem::path(d) : std::filesystem::path(PLIM_SOURCE_DATA);
}

inline std::vector<uint8_t> readData(const std::string& name) {
  std::ifstream in(dataDir() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs body as demo code on a machine whose current directory holds copies of the data files.
class OnTheMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(dataDir()))
      std::filesystem::copy_file(entry.path(), dir_.path() / entry.path().filename());
  }
  int run(const std::function<void()>& body) {
    testing_support::BoundMachine<> machine(pc::Config{.dir = dir_.path()});
    return machine.run(body);
  }
  testing_support::TempDir dir_;
};

}  // namespace art_tests
