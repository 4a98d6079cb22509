// Run-length codes and the PCX file around them.
#include <stdexcept>

#include "art.hpp"

namespace assetgen::art {

namespace {

void addRun(Bytes& out, uint8_t value, size_t count) {
  while (count > 0) {
    size_t n = count > 63 ? 63 : count;
    if (n == 1 && value < 0xC0) {
      out.push_back(value);
    } else {
      out.push_back(uint8_t(0xC0 | n));
      out.push_back(value);
    }
    count -= n;
  }
}

}  // namespace

Bytes packRunLength(const uint8_t* data, size_t length) {
  Bytes out;
  for (size_t i = 0; i < length;) {
    size_t j = i + 1;
    while (j < length && data[j] == data[i]) ++j;
    addRun(out, data[i], j - i);
    i = j;
  }
  return out;
}

Bytes padRunLength(Bytes codes, size_t size) {
  if (codes.size() > size) {
    throw std::runtime_error("run-length codes are " + std::to_string(codes.size()) +
                             " bytes, more than the " + std::to_string(size) + " allowed");
  }
  size_t missing = size - codes.size();
  if (missing % 2 == 1) {
    // One byte more: a run of three or more of a literal value becomes a literal and a run.
    bool done = false;
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
      uint8_t b = codes[i];
      if (b < 0xC0) continue;
      uint8_t n = b & 0x3F, v = codes[i + 1];
      if (n >= 3 && v < 0xC0) {
        codes[i] = uint8_t(0xC0 | (n - 1));
        codes.insert(codes.begin() + long(i), v);
        done = true;
        break;
      }
      ++i;  // skip the value byte
    }
    if (!done) throw std::runtime_error("run-length codes cannot grow by one byte");
    --missing;
  }
  // Zero-length runs before the last code.
  Bytes pad;
  for (size_t k = 0; k < missing / 2; ++k) {
    pad.push_back(0xC0);
    pad.push_back(0x00);
  }
  codes.insert(codes.end() - 1, pad.begin(), pad.end());
  return codes;
}

Bytes unpackRunLength(const Bytes& codes) {
  Bytes out;
  for (size_t i = 0; i < codes.size(); ++i) {
    uint8_t b = codes[i];
    if (b >= 0xC0) {
      if (i + 1 >= codes.size()) throw std::runtime_error("run without its value byte");
      out.insert(out.end(), b & 0x3F, codes[++i]);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

Bytes makePcx(const Image& picture, const Palette& palette8) {
  Bytes file(128, 0);
  auto put16 = [&](size_t at, int v) {
    file[at] = uint8_t(v & 0xFF);
    file[at + 1] = uint8_t((v >> 8) & 0xFF);
  };
  file[0] = 0x0A;  // PCX
  file[1] = 5;     // version 3.0 with a 256-colour palette
  file[2] = 1;     // run-length encoded
  file[3] = 8;     // bits per pixel
  put16(4, 0);
  put16(6, 0);
  put16(8, picture.width - 1);
  put16(10, picture.height - 1);
  put16(12, 72);
  put16(14, 72);
  file[65] = 1;  // one plane
  put16(66, picture.width + (picture.width & 1));
  put16(68, 1);  // colour palette
  // Each row is packed by itself, as PCX readers expect.
  for (int y = 0; y < picture.height; ++y) {
    Bytes row(picture.pixels.begin() + long(y) * picture.width,
              picture.pixels.begin() + long(y + 1) * picture.width);
    if (picture.width & 1) row.push_back(0);
    Bytes codes = packRunLength(row.data(), row.size());
    file.insert(file.end(), codes.begin(), codes.end());
  }
  file.push_back(0x0C);
  file.insert(file.end(), palette8.begin(), palette8.end());
  return file;
}

}  // namespace assetgen::art
