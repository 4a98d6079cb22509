// Small helpers shared by the screen tests: a machine configuration and a run-length packer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/machine.hpp"

namespace fixtures {

inline pc::Config configFor(const std::filesystem::path& dir) {
  pc::Config c;
  c.dir = dir;
  return c;
}

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Packs bytes into runs of up to 63 and literals below C0h.
inline std::vector<uint8_t> pack(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k < bytes.size();) {
    size_t n = 1;
    while (k + n < bytes.size() && bytes[k + n] == bytes[k] && n < 63) ++n;
    if (n == 1 && bytes[k] < 0xC0) {
      out.push_back(bytes[k]);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(bytes[k]);
    }
    k += n;
  }
  return out;
}

// A PCX file as the readers see it: a header of 128 bytes that is never read, the body, the
// 0Ch marker and 768 palette bytes.
inline std::vector<uint8_t> pcxFile(const std::vector<uint8_t>& body,
                                    const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> file(128, 0xEE);
  file.insert(file.end(), body.begin(), body.end());
  file.push_back(0x0C);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

}  // namespace fixtures
