// The generator's run-length packer, its padding to an exact size and its PCX writer, read
// back by the demo's own decoder.
#include <gtest/gtest.h>

#include "art.hpp"
#include "screen/pictures.hpp"

namespace {

using assetgen::Bytes;
using namespace assetgen::art;

Bytes unpackWithTheDemo(const Bytes& codes, uint16_t count = 0xFFFF) {
  Bytes out(70000);
  uint32_t n = screen::unpackPicture(codes.data(), uint32_t(codes.size()), out.data(),
                                     uint32_t(out.size()), count);
  out.resize(n);
  return out;
}

TEST(RunLength, PacksEveryKindOfRunAndTheDemoUnpacksIt) {
  Bytes data;
  for (int v : {0, 5, 0xBF, 0xC0, 0xFF}) {
    for (int n : {1, 2, 3, 63, 64, 127, 200}) data.insert(data.end(), size_t(n), uint8_t(v));
    data.push_back(7);
  }
  Bytes codes = packRunLength(data.data(), data.size());
  EXPECT_EQ(unpackWithTheDemo(codes), data);
  // Values from C0h up are never literals; a literal stands only for a lone byte.
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] >= 0xC0) {
      EXPECT_NE(codes[i], 0xC0) << "no zero-length runs before padding";
      ++i;
    }
  }
  EXPECT_EQ(packRunLength(Bytes{0xC5}.data(), 1), (Bytes{0xC1, 0xC5}));
  EXPECT_EQ(packRunLength(Bytes(64, 9).data(), 64), (Bytes{0xFF, 9, 9}));
}

TEST(RunLength, PadsToAnExactSizeWithoutChangingWhatIsWritten) {
  Bytes data(500, 3);
  data.insert(data.end(), 10, 0xD0);
  Bytes codes = packRunLength(data.data(), data.size());
  codes.push_back(0x0C);
  Bytes expected = data;
  expected.push_back(0x0C);
  for (size_t extra : {0, 1, 2, 7, 40}) {
    Bytes padded = padRunLength(codes, codes.size() + extra);
    ASSERT_EQ(padded.size(), codes.size() + extra);
    EXPECT_EQ(padded.back(), 0x0C);
    EXPECT_EQ(unpackWithTheDemo(padded), expected) << extra;
  }
  EXPECT_THROW(padRunLength(codes, codes.size() - 1), std::runtime_error);
  // Nothing to split into a literal: an odd extra byte cannot be made.
  EXPECT_THROW(padRunLength(Bytes{0xC2, 0xD0, 0x0C}, 4), std::runtime_error);
}

TEST(RunLength, PcxFileHasTheStandardHeaderAndRowsPackedOneByOne) {
  Image picture(128, 3);
  for (int x = 0; x < 128; ++x) picture.at(x, 1) = uint8_t(x < 100 ? 200 : x);
  Palette palette{};
  palette[3] = 255;
  Bytes file = makePcx(picture, palette);
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[8] | file[9] << 8, 127);    // last column
  EXPECT_EQ(file[10] | file[11] << 8, 2);    // last row
  EXPECT_EQ(file[65], 1);                    // planes
  EXPECT_EQ(file[66] | file[67] << 8, 128);  // bytes per row
  EXPECT_EQ(file[file.size() - 769], 0x0C);
  EXPECT_EQ(file[file.size() - 765], 255);
  Bytes body(file.begin() + 128, file.end() - 769);
  // Row 0 (128 zeros) is two runs of 63 and one of 2: runs never cross into the next row.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 6), (Bytes{0xFF, 0, 0xFF, 0, 0xC2, 0}));
  EXPECT_EQ(unpackWithTheDemo(body), picture.pixels);
}

}  // namespace
