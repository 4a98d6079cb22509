/*
 * Checks the unpacker, the texture tiling and the picture file readers by comparing what they
 * leave in a buffer with bytes worked out here. The first tests call unpackPicture and tileTexture
 * directly on memory. The PictureFiles tests write small files into a temporary directory, run a
 * reader as a program on a bound machine set to that directory, and look at the exit code, the
 * buffers, the open file count and the last console line. The last tests go the whole way through
 * loadTexture, from packed file to tiled page.
 */
#include "screen/pictures.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "fixtures.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using fixtures::configFor;
using screen::unpackPicture;

namespace {

std::vector<uint8_t> repeat(uint8_t v, size_t n) {
  return std::vector<uint8_t>(n, v);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 128 x 64 picture whose pixel (x, y) is x + 2y (mod 256, literals and runs alike).
std::vector<uint8_t> texturePicture() {
  std::vector<uint8_t> p(8192);
  // Neighbouring pixels always differ and the largest value is 127 + 126 = 253, so fixtures::pack
  // turns values below C0h into literals and the others into runs of one: C5h becomes C1h C5h.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) p[y * 128 + x] = static_cast<uint8_t>(x + 2 * y);
  return p;
}

// The byte counter wraps, so 0 to 255 comes three times. Values above 63 are included, so a
// comparison with this palette also shows that a reader hands the bytes over unscaled.
std::vector<uint8_t> rampPalette() {
  std::vector<uint8_t> p(768);
  std::iota(p.begin(), p.end(), uint8_t{0});
  return p;
}

}  // namespace

TEST(UnpackPicture, Codes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
    uint16_t count;
    std::vector<uint8_t> out;  // the bytes written
    uint32_t consumedCheck;    // bytes written as returned
  };
  // A byte from C0h up is a run code: its low six bits are the length and the next byte is the
  // value. The count is tested only after a code is finished, so with count 3 the codes 01h and
  // C5h 02h give 1 + 5 = 6 bytes, and with count 0 the two bytes of C2h 06h are still written.
  const std::vector<Case> cases = {
      {"C0h writes nothing but takes its value", {0xC0, 0x55, 0x07}, 100, {0x07}, 1},
      {"FFh writes 63 copies", {0xFF, 0x09}, 100, repeat(0x09, 63), 63},
      {"a run of one carries a high value", {0xC1, 0xC5, 0xBF}, 100, {0xC5, 0xBF}, 2},
      {"literals up to BFh", {0x00, 0x0C, 0xBF}, 100, {0x00, 0x0C, 0xBF}, 3},
      {"stops at the code that reaches count", {0x01, 0x02, 0x03, 0x04}, 2, {0x01, 0x02}, 2},
      {"a run crossing count is written whole",
       {0x01, 0xC5, 0x02, 0x03},
       3,
       {0x01, 0x02, 0x02, 0x02, 0x02, 0x02},
       6},
      {"the packed bytes run out first", {0xC3, 0x04}, 100, {0x04, 0x04, 0x04}, 3},
      {"a run without its value byte writes nothing", {0x01, 0xC8}, 100, {0x01}, 1},
      {"count 0 still takes the first code", {0xC2, 0x06, 0x07}, 0, {0x06, 0x06}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // AAh occurs in none of the expected outputs, so a byte written past the end shows up. The
    // longest output is 63 bytes, which keeps the check at index c.out.size() inside the buffer.
    std::vector<uint8_t> buffer(200, 0xAA);
    uint32_t written = unpackPicture(c.packed.data(), static_cast<uint32_t>(c.packed.size()),
                                     buffer.data(), static_cast<uint32_t>(buffer.size()), c.count);
    EXPECT_EQ(written, c.consumedCheck);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.out.size()), c.out);
    EXPECT_EQ(buffer[c.out.size()], 0xAA) << "nothing written past the codes";
  }
}

TEST(UnpackPicture, OverrunOfARunStaysInTheBuffer) {
  // 8,190 literal bytes, then a run of 63: it ends at byte 8,252 and a buffer of count + 62
  // holds it.
  std::vector<uint8_t> packed = concat({repeat(0x01, 8190), {0xFF, 0x22, 0x33}});
  // The worst case is a run of 63 that starts one byte short of the count: 8,191 + 63 = 8,254 =
  // count + 62. Here the run starts at 8,190, so one byte at the end stays zero.
  std::vector<uint8_t> buffer(8192 + 62);
  EXPECT_EQ(unpackPicture(packed.data(), static_cast<uint32_t>(packed.size()), buffer.data(),
                          static_cast<uint32_t>(buffer.size()), 8192),
            8253u);
  EXPECT_EQ(buffer[8189], 0x01);
  EXPECT_EQ(buffer[8190], 0x22);
  EXPECT_EQ(buffer[8252], 0x22);
  EXPECT_EQ(buffer[8253], 0x00);  // the literal after the run is not taken

  // A buffer too small for the run: only what fits is written (the sanitizers watch the rest).
  std::vector<uint8_t> tight(8200);
  // The return value is the unpacked length, 8,190 + 63, even though only 8,200 bytes can be
  // stored. A caller must not take it as the number of valid bytes in a small buffer.
  EXPECT_EQ(unpackPicture(packed.data(), static_cast<uint32_t>(packed.size()), tight.data(),
                          static_cast<uint32_t>(tight.size()), 8192),
            8253u);
  EXPECT_EQ(tight[8199], 0x22);
}

TEST(TileTexture, RepeatsTwiceAcrossAndFourTimesDown) {
  const auto picture = texturePicture();
  std::vector<uint8_t> page(screen::kTextureBytes, 0xAA);
  screen::tileTexture(picture.data(), page.data());
  auto texel = [&](int u, int v) { return page[v * 256 + u]; };
  auto pixel = [&](int x, int y) { return picture[y * 128 + x]; };
  // 130 - 128 = 2 and 70 - 64 = 6: the second copy both across and down. The next check lies in
  // the fourth copy down, 254 - 3 * 64 = 62.
  EXPECT_EQ(texel(130, 70), pixel(2, 6));
  EXPECT_EQ(texel(255, 254), pixel(127, 62));
  // Rows 0 to 254 are compared; nothing is asserted about row 255.
  for (int v = 0; v < 255; ++v)
    for (int u = 0; u < 256; ++u) ASSERT_EQ(texel(u, v), pixel(u % 128, v % 64)) << u << "," << v;
}

// Runs each reader as a program on a machine whose directory is a fresh temporary one. The members
// depend on their order: dir comes from tmp, m is configured with dir, and console refers into m.
// Destruction goes the other way, so the machine is gone before the directory.
class PictureFiles : public testing::Test {
 protected:
  testing_support::TempDir tmp;
  fs::path dir = tmp.path();
  testing_support::BoundMachine<> m{configFor(dir)};
  std::vector<std::string>& console = m.console;

  // Ends the program with code 0 once the body returns, so a result of 0 means that the body ran
  // to its end. A reader that stops with a runtime error gives that error's code instead.
  int run(const std::function<void()>& program) {
    return m.run([&] {
      program();
      demo::endProgram(0);
    });
  }
  void expectFatal(int code) {
    ASSERT_FALSE(console.empty());
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. The
    // text after the code keeps 2 from matching 200, and whatever follows " at " is left open.
    EXPECT_EQ(console.back().rfind("Runtime error " + std::to_string(code) + " at ", 0), 0u)
        << console.back();
  }
};

TEST_F(PictureFiles, FileTailOfExactlyNAndOneShort) {
  std::vector<uint8_t> sprite(256);
  std::iota(sprite.begin(), sprite.end(), uint8_t{0});
  fixtures::writeFile(dir / "exact.sci", sprite);
  // The tail starts at byte 1,000 here, while in the exact file it starts at byte 0; both must
  // give the same 256 bytes.
  fixtures::writeFile(dir / "longer.sci", concat({repeat(0x77, 1000), sprite}));
  fixtures::writeFile(dir / "short.sci", std::vector<uint8_t>(sprite.begin() + 1, sprite.end()));

  std::vector<uint8_t> a(256), b(256);
  EXPECT_EQ(run([&] {
              screen::readFileTail("exact.sci", 256, a.data());
              screen::readFileTail("longer.sci", 256, b.data());
            }),
            0);
  EXPECT_EQ(a, sprite);
  EXPECT_EQ(b, sprite);
  EXPECT_EQ(m->dos().openFiles(), 0);

  // The file has 255 bytes, one too few for the tail, which is error 100; a file that does not
  // exist is error 2.
  EXPECT_EQ(run([&] { screen::readFileTail("short.sci", 256, a.data()); }), 100);
  expectFatal(100);
  EXPECT_EQ(run([&] { screen::readFileTail("missing.sci", 256, a.data()); }), 2);
  expectFatal(2);
}

TEST_F(PictureFiles, FileTailInPieces) {
  std::vector<uint8_t> palette = rampPalette(), sprite(256, 0x42);
  fixtures::writeFile(dir / "plight.sci", concat({repeat(0x11, 50), palette, sprite}));
  std::vector<uint8_t> p(768), s(256);
  // The pieces are filled in order from one tail of 768 + 256 = 1,024 bytes, so in this file of
  // 1,074 bytes the palette begins at byte 50.
  const screen::TailPiece pieces[] = {{p.data(), 768}, {s.data(), 256}};
  EXPECT_EQ(run([&] { screen::readFileTail("plight.sci", pieces); }), 0);
  EXPECT_EQ(p, palette);
  EXPECT_EQ(s, sprite);
}

TEST_F(PictureFiles, PalFileIsBlueGreenRedShiftedToSixBits) {
  std::vector<uint8_t> tail(768, 0);
  tail[0] = 0x10, tail[1] = 0x20, tail[2] = 0xFF;        // entry 0
  tail[765] = 0x03, tail[766] = 0xFC, tail[767] = 0x04;  // entry 255
  fixtures::writeFile(dir / "gask2b.pal", concat({repeat(0x99, 7), tail}));
  screen::Palette palette;
  EXPECT_EQ(run([&] { screen::readPalFile("gask2b.pal", palette); }), 0);
  // The file order 10h, 20h, FFh is blue, green, red; each byte is shifted right by two, giving 4,
  // 8 and 63, and the entry holds them as red, green, blue.
  EXPECT_EQ(palette[0], (std::array<uint8_t, 3>{63, 8, 4}));
  EXPECT_EQ(palette[255], (std::array<uint8_t, 3>{1, 63, 0}));
  EXPECT_EQ(palette[1], (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(PictureFiles, PcxBodyAndPalette) {
  const auto body = fixtures::pack(texturePicture());
  const auto palette = rampPalette();
  fixtures::writeFile(dir / "gask.pcx", fixtures::pcxFile(body, palette));
  std::vector<uint8_t> buffer(screen::kPcxBufferBytes), pal(768);
  uint32_t got = 0;
  int openAfterBody = -1;
  EXPECT_EQ(run([&] {
              demo::File file;
              got = screen::readPcxBody(file, "gask.pcx", buffer.data());
              openAfterBody = m->dos().openFiles();
              screen::readPcxPalette(file, pal.data());
              demo::closeFile(file);
            }),
            0);
  // The body is everything between the 128 header bytes and the 768 palette bytes, so the 0Ch
  // marker is counted with it.
  EXPECT_EQ(got, body.size() + 1);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), buffer.begin()));
  EXPECT_EQ(buffer[body.size()], 0x0C);
  // readPcxBody leaves the file open because readPcxPalette goes on with the same file; closing it
  // is up to the caller.
  EXPECT_EQ(openAfterBody, 1);
  EXPECT_EQ(pal, palette);
}

TEST_F(PictureFiles, PcxBadFiles) {
  std::vector<uint8_t> buffer(screen::kPcxBufferBytes), pal(768);
  // Shorter than a header and a palette.
  fixtures::writeFile(dir / "tiny.pcx", repeat(0x01, 895));
  // 895 is one byte less than 128 + 768.
  EXPECT_EQ(run([&] {
              demo::File file;
              screen::readPcxBody(file, "tiny.pcx", buffer.data());
            }),
            100);
  expectFatal(100);
  // Missing.
  EXPECT_EQ(run([&] {
              demo::File file;
              screen::readPcxBody(file, "gask.pcx", buffer.data());
            }),
            2);
  expectFatal(2);
  // A body larger than the buffer: the first 64,000 bytes, and the palette after it.
  const auto palette = rampPalette();
  auto bigBody = repeat(0x05, 70'000);
  // Marks the last byte that still fits, so the check below shows that the buffer is filled to its
  // end.
  bigBody[63'999] = 0x06;
  fixtures::writeFile(dir / "big.pcx", fixtures::pcxFile(bigBody, palette));
  uint32_t got = 0;
  EXPECT_EQ(run([&] {
              demo::File file;
              got = screen::readPcxBody(file, "big.pcx", buffer.data());
              // The body read stops 6,001 bytes before the palette (6,000 body bytes and the
              // marker), so the palette has to be found by its place in the file.
              screen::readPcxPalette(file, pal.data());
              demo::closeFile(file);
            }),
            0);
  EXPECT_EQ(got, screen::kPcxBufferBytes);
  EXPECT_EQ(buffer[63'999], 0x06);
  EXPECT_EQ(pal, palette);
}

TEST_F(PictureFiles, LoadTexture) {
  const auto picture = texturePicture();
  const auto palette = rampPalette();
  fixtures::writeFile(dir / "gask.pcx", fixtures::pcxFile(fixtures::pack(picture), palette));
  std::vector<uint8_t> packed(64000), unpacked(64000, 0xAA), page(screen::kTextureBytes);
  std::vector<uint8_t> pal(768), page16(screen::kTextureBytes);
  EXPECT_EQ(run([&] {
              screen::loadTexture(packed.data(), unpacked.data(), page.data(), pal.data());
              // A null palette pointer is allowed and leaves the palette out. The work buffers
              // still hold the first call's data, which must not affect the result.
              screen::loadTexture(packed.data(), unpacked.data(), page16.data(), nullptr,
                                  screen::TextureColours::TimesSixteen);
            }),
            0);
  EXPECT_EQ(m->dos().openFiles(), 0);
  EXPECT_EQ(pal, palette);
  for (int v = 0; v < 255; ++v) {
    for (int u = 0; u < 256; ++u) {
      const uint8_t p = picture[(v % 64) * 128 + u % 128];
      ASSERT_EQ(page[v * 256 + u], p);
      // The product is kept to its low byte: a pixel of 20 gives 320, stored as 64.
      ASSERT_EQ(page16[v * 256 + u], static_cast<uint8_t>(16 * p));
    }
  }
}

TEST_F(PictureFiles, ShortPcxBodyLeavesZeros) {
  // 100 pixels of 7, then the marker is unpacked as one more pixel; the rest stays clear.
  fixtures::writeFile(dir / "gask.pcx", fixtures::pcxFile({0xFF, 0x07, 0xE5, 0x07}, rampPalette()));
  // The AAh fill stands for old contents: the zeros expected after the last pixel appear only if
  // the buffer is cleared before unpacking. The body's codes give 63 + 37 = 100 pixels, since E5h
  // is C0h + 37.
  std::vector<uint8_t> packed(64000), unpacked(64000, 0xAA), page(screen::kTextureBytes);
  EXPECT_EQ(run([&] { screen::loadTexture(packed.data(), unpacked.data(), page.data(), nullptr); }),
            0);
  EXPECT_EQ(page[0], 7);
  EXPECT_EQ(page[99], 7);
  EXPECT_EQ(page[100], 0x0C);
  EXPECT_EQ(page[101], 0);
  EXPECT_EQ(page[128], 7);  // the second copy across
  EXPECT_EQ(page[64 * 256 + 99], 7);
  // Texel 300 is column 44 of row 1, picture pixel 128 + 44 = 172, well past the 101 written.
  EXPECT_EQ(page[300], 0);
}
