// Output helpers of the asset generator: every asset is a list of bytes written either as a
// data file or as a C++ source with byte arrays.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

using Bytes = std::vector<uint8_t>;

// All files the generator makes, by path relative to the source root (data/..., src/assets/...).
struct Output {
  std::map<std::string, std::string> files;

  void addData(const std::string& relativePath, const Bytes& bytes) {
    files[relativePath] = std::string(bytes.begin(), bytes.end());
  }
  // A C++ source defining `const uint8_t NAME[N]` arrays in namespace assets.
  void addSource(const std::string& relativePath,
                 const std::vector<std::pair<std::string, Bytes>>& arrays);
};

void generateArt(Output& out);
void generateTune(Output& out);

}  // namespace assetgen
