/*
 * Checks the tunnel and bump tables in two forms: as bytes in memory, against listed values and a
 * second calculation, and as the scratch files the demo writes and reads back. The memory tests
 * and the file-writing test share one set of tables, filled on first use and constant from then
 * on. The file tests run the demo code on an emulated PC whose directory is a temporary one, so
 * host file functions can prepare and inspect what the program sees. Values are rounded and kept
 * modulo 256, so an expected byte may stand for a larger or negative number.
 */
#include "tables/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using tables::bumpTableOffset;
using tables::kTableBytes;
using tables::tunnelTableOffset;

namespace {

struct Tables {
  std::vector<uint8_t> tunnel = std::vector<uint8_t>(kTableBytes);
  std::vector<uint8_t> angle = std::vector<uint8_t>(kTableBytes);
  std::vector<uint8_t> distance = std::vector<uint8_t>(kTableBytes);
  Tables() {
    tables::fillTunnelTable(tunnel.data());
    tables::fillBumpTables(angle.data(), distance.data());
  }
  // Row i and column j are signed distances from the centre. A tunnel entry is a byte pair, angle
  // then depth, and the tests read it only for rows -100 to -1.
  uint8_t tunnelAngle(int i, int j) const { return tunnel[tunnelTableOffset(i, j)]; }
  uint8_t tunnelDepth(int i, int j) const { return tunnel[tunnelTableOffset(i, j) + 1]; }
  uint8_t bumpAngle(int i, int j) const { return angle[bumpTableOffset(i, j)]; }
  uint8_t bumpDistance(int i, int j) const { return distance[bumpTableOffset(i, j)]; }
};

const Tables& computed() {
  static const Tables t;
  return t;
}

// The halfway points where the last bits of a cosine decide between two neighbours.
bool depthTie(int i, int j) {
  // The distance from the centre is sqrt(96 * 96 + 128 * 128) = 160, and -4,400 / 160 = -27.5, so
  // the byte is 228 or 229.
  return i == -96 && std::abs(j) == 128;
}
bool distanceTie(int i, int j) {
  // The same distance of 160 gives 2,800 / 160 = 17.5 here, in all four quadrants.
  return std::abs(i) == 96 && std::abs(j) == 128;
}

pc::Config configFor(const fs::path& dir) {
  pc::Config c;
  c.dir = dir;
  return c;
}

// A file that can't be opened gives an empty vector, so a comparison with a table fails instead of
// throwing.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TunnelTable, ListedEntries) {
  const Tables& t = computed();
  struct Case {
    int i, j;
    uint8_t angle, depth;
  };
  // For (-1, 0) the depth is 4,400 / -1 = -4,400, and adding 18 * 256 gives 208. For (-1, 1) the
  // angle is -32, an eighth of a turn, stored as 224.
  for (Case c : {Case{-1, 0, 64, 208}, Case{-100, 0, 64, 212}, Case{-100, -160, 23, 233},
                 Case{-100, 159, 233, 233}, Case{-1, 1, 224, 217}, Case{-1, -1, 32, 217}}) {
    SCOPED_TRACE(testing::Message() << "i=" << c.i << " j=" << c.j);
    EXPECT_EQ(t.tunnelAngle(c.i, c.j), c.angle);
    EXPECT_EQ(t.tunnelDepth(c.i, c.j), c.depth);
  }
  // The angle jumps half a turn across the centre column.
  EXPECT_EQ(t.tunnelAngle(-100, -1), 64);
  EXPECT_EQ(t.tunnelAngle(-100, 1), 192);
}

TEST(BumpTables, ListedEntries) {
  const Tables& t = computed();
  struct Case {
    int i, j;
    uint8_t angle, distance;
  };
  // For (0, 0) the distance is worked out as if j were -1: 2,800 - 10 * 256 = 240. Columns 50 and
  // -50 share the angle 32, as the bump angle mirrors across the centre where the tunnel's does
  // not.
  for (Case c : {Case{0, 0, 0, 240}, Case{0, 5, 0, 48}, Case{0, -5, 0, 48}, Case{-100, -1, 64, 28},
                 Case{-100, 0, 64, 28}, Case{99, 0, 192, 28}, Case{-100, -160, 23, 15},
                 Case{99, 159, 233, 15}, Case{-50, 50, 32, 40}, Case{-50, -50, 32, 40},
                 Case{50, 50, 224, 40}}) {
    SCOPED_TRACE(testing::Message() << "i=" << c.i << " j=" << c.j);
    EXPECT_EQ(t.bumpAngle(c.i, c.j), c.angle);
    EXPECT_EQ(t.bumpDistance(c.i, c.j), c.distance);
  }
}

TEST(Tables, HalfwayValues) {
  const Tables& t = computed();
  // Either neighbour is right where a cosine decides.
  for (int j : {-128, 128}) {
    EXPECT_TRUE(t.tunnelDepth(-96, j) == 228 || t.tunnelDepth(-96, j) == 229) << j;
    for (int i : {-96, 96}) {
      EXPECT_TRUE(t.bumpDistance(i, j) == 17 || t.bumpDistance(i, j) == 18) << i << " " << j;
    }
  }
  // Exact halves of exact arithmetic go to the even neighbour.
  EXPECT_EQ(t.tunnelDepth(-32, 0), 118);  // 4,400 / -32 = -137.5 -> -138
  // In row 0 the arctangent is 0 and its cosine exactly 1, so 2,800 / 32 is a true half with no
  // error from the cosine.
  EXPECT_EQ(t.bumpDistance(0, 32), 88);   // 87.5
  EXPECT_EQ(t.bumpDistance(0, -32), 88);
  EXPECT_EQ(t.bumpDistance(0, -160), 18);  // 17.5
}

TEST(BumpTables, CentreRowAndColumn) {
  const Tables& t = computed();
  for (int j = -160; j <= 159; ++j) EXPECT_EQ(t.bumpAngle(0, j), 0) << j;
  for (int i = -100; i <= 99; ++i) {
    EXPECT_EQ(t.bumpAngle(i, 0), t.bumpAngle(i, -1)) << i;
    EXPECT_EQ(t.bumpDistance(i, 0), t.bumpDistance(i, -1)) << i;
  }
}

// The tables follow the arctangent-and-cosine formulas entry by entry, with the arctangent
// kept to a 40-bit significand as the six-byte real stores it.
TEST(Tables, EveryEntryMatchesTheStepwiseFormulas) {
  using Real = long double;
  const Real pi = 3.141592653589793238462643383279502884L;
  // Rounds the significand, which frexp gives in [0.5, 1), to 40 bits and puts the exponent back.
  auto stored = [](Real a) {
    int e;
    Real m = std::frexp(a, &e);
    return std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
  };
  // The step through long matters: converting a negative floating value straight to uint8_t is
  // undefined, while long to uint8_t wraps modulo 256.
  auto byte = [](Real v) { return static_cast<uint8_t>(static_cast<long>(std::nearbyint(v))); };
  const Tables& t = computed();
  int mismatches = 0;
  for (int i = -100; i <= -1; ++i) {
    for (int j = -160; j <= 159; ++j) {
      // The centre column has no quotient i / j, so it takes a fixed quarter turn and 4,400 / i
      // without a cosine.
      uint8_t angle = 64, depth = byte(Real(80 * 55) / i);
      if (j != 0) {
        Real a = stored(std::atan(Real(i) / j));
        angle = byte(a * 128 / pi);
        // The sign follows j, so the quotient is negative on both sides: in effect -4,400 over the
        // distance from the centre.
        depth = byte((j > 0 ? -std::cos(a) : std::cos(a)) * 80 * 55 / j);
      }
      if (t.tunnelAngle(i, j) != angle) ++mismatches;
      // A tie excuses only the depth; the angle of that entry is still compared.
      if (!depthTie(i, j) && t.tunnelDepth(i, j) != depth) ++mismatches;
    }
  }
  for (int i = -100; i <= 99; ++i) {
    for (int j = -160; j <= 159; ++j) {
      const int jj = j == 0 ? -1 : j;
      Real a = stored(std::atan(Real(i) / jj));
      uint8_t angle = byte((jj > 0 ? -a : a) * 128 / pi);
      Real c = std::cos(a) * 70 * 40;
      uint8_t distance = byte(jj > 0 ? c / jj : -c / jj);
      if (t.bumpAngle(i, j) != angle) ++mismatches;
      if (!distanceTie(i, j) && t.bumpDistance(i, j) != distance) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PrecalculateTables, WritesThreeFilesAndOverwritesOldOnes) {
  testing_support::TempDir tmp;
  const fs::path& dir = tmp.path();
  {
    // Longer than a table, so a tail left by an overwrite without truncation would show. The block
    // closes the stream before the program runs.
    std::ofstream old(dir / "brattwur.st1", std::ios::binary);
    old << std::string(100'000, 'x');
  }
  testing_support::BoundMachine<> m(configFor(dir));
  EXPECT_EQ(m.run([] {
    tables::precalculateTables();
    demo::endProgram(0);
  }),
            0);
  EXPECT_EQ(m.console, std::vector<std::string>{"precalcs..."});
  EXPECT_EQ(m->dos().liveBlocks(), 0);
  EXPECT_EQ(m->dos().openFiles(), 0);
  const Tables& t = computed();
  EXPECT_EQ(slurp(dir / "saurkrau.t"), t.tunnel);
  EXPECT_EQ(slurp(dir / "brattwur.st1"), t.angle);
  EXPECT_EQ(slurp(dir / "brattwur.st2"), t.distance);
  for (auto name : {"saurkrau.t", "brattwur.st1", "brattwur.st2"}) {
    EXPECT_EQ(fs::file_size(dir / name), kTableBytes) << name;
  }
}

TEST(PrecalculateTables, FailuresEndTheProgram) {
  struct Case {
    const char* what;
    pc::Config config;
    pc::Dos::FaultHook hook;
    int code;
  };
  testing_support::TempDir tmp;
  const fs::path& dir = tmp.path();
  std::vector<Case> cases;
  cases.push_back({"create refused", configFor(dir),
                   [](pc::Dos::Op op, std::string_view name) {
                     return op == pc::Dos::Op::Create && name == "brattwur.st2";
                   },
                   5});
  cases.push_back({"disk full", configFor(dir), nullptr, 101});
  // Room for one table of 64,000 bytes, but not for two.
  cases.back().config.diskFreeBytes = 100'000;
  cases.push_back({"heap too small", configFor(dir), nullptr, 203});
  cases.back().config.heapBytes = 100'000;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::BoundMachine<> m(c.config);
    if (c.hook) m->dos().setFaultHook(c.hook);
    // endProgram(0) is reached only if the tables' routine returns, so a failure that went
    // unnoticed would show as exit code 0.
    EXPECT_EQ(m.run([] {
      tables::precalculateTables();
      demo::endProgram(0);
    }),
              c.code);
    // Must stop the test on a mismatch, since the next check indexes the second line.
    ASSERT_EQ(m.console.size(), 2u);
    EXPECT_EQ(m.console[1].rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u)
        << m.console[1];
  }
}

TEST(ReadScratchTable, ReadsAndDeletes) {
  testing_support::TempDir tmp;
  const fs::path& dir = tmp.path();
  std::vector<uint8_t> content(kTableBytes);
  // Since 7 is odd, the pattern takes all 256 values before it repeats, so a short or shifted read
  // shows.
  for (uint32_t k = 0; k < kTableBytes; ++k) content[k] = static_cast<uint8_t>(k * 7);
  std::ofstream(dir / "saurkrau.t", std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), kTableBytes);
  testing_support::BoundMachine<> m(configFor(dir));
  std::vector<uint8_t> buffer(kTableBytes);
  EXPECT_EQ(m.run([&] {
    tables::readScratchTable(tables::kTunnelTableFile, buffer.data());
    demo::endProgram(0);
  }),
            0);
  EXPECT_EQ(buffer, content);
  // The second run below reuses this machine and has no endProgram, as the missing file itself
  // must end the program.
  EXPECT_FALSE(fs::exists(dir / "saurkrau.t"));
  // The second reader finds no file.
  EXPECT_EQ(m.run([&] { tables::readScratchTable(tables::kTunnelTableFile, buffer.data()); }),
            demo::kFileNotFound);
}
