// The demo's data files (as data/ holds them), built into plim for a first run from anywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace assets {

struct DataFile {
  const char* name;
  const uint8_t* bytes;
  size_t size;
};

// Every data file, by name in byte order.
std::span<const DataFile> dataFiles();

}  // namespace assets
