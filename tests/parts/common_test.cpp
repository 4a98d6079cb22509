// The shared helpers of the parts: random numbers, seeding, scene time and rounding.
#include "parts/common.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace {

// Every "after S seconds" boundary of the first three parts (and two later ones) with the
// first tick at which it holds.
struct After {
  long double seconds;
  uint32_t firstTick;
};
constexpr After kAfter[] = {
    // object part: the end
    {9.0L, 164},
    // title part: "quib", "introduces", the swelling light, the end
    {14.0L, 255},
    {16.0L, 292},
    {19.0L, 346},
    {23.0L, 419},
    // story part: camera places, story showings, the end
    {27.0L, 492},
    {33.0L, 601},
    {38.0L, 692},
    {40.0L, 728},
    {44.0L, 801},
    {49.0L, 892},
    {50.0L, 910},
    {57.0L, 1038},
    // later boundaries
    {75.0L, 1365},
    {59.5L, 1083},
};

// Every "before S seconds" boundary with the last tick at which it holds.
struct Before {
  long double seconds;
  uint32_t lastTick;
};
constexpr Before kBefore[] = {
    {27.0L, 491}, {27.3L, 496}, {33.0L, 600}, {33.3L, 606}, {38.0L, 691},
    {38.3L, 697}, {40.1L, 729}, {42.0L, 764}, {44.1L, 802}, {46.0L, 837},
    {49.1L, 893}, {50.0L, 909}, {50.1L, 911}, {51.0L, 928},
};

TEST(SceneTime, AfterBoundariesFallOnTheirTicks) {
  for (const After& a : kAfter) {
    SCOPED_TRACE(static_cast<double>(a.seconds));
    EXPECT_TRUE(parts::sceneSeconds(a.firstTick) > a.seconds);
    EXPECT_FALSE(parts::sceneSeconds(a.firstTick - 1) > a.seconds);
  }
}

TEST(SceneTime, BeforeBoundariesFallOnTheirTicks) {
  for (const Before& b : kBefore) {
    SCOPED_TRACE(static_cast<double>(b.seconds));
    EXPECT_TRUE(parts::sceneSeconds(b.lastTick) < b.seconds);
    EXPECT_FALSE(parts::sceneSeconds(b.lastTick + 1) < b.seconds);
  }
}

TEST(SceneTime, ConstantIsAHairAboveOneOverEighteenPointTwo) {
  // 91 ticks are 5 s: the constant times 91 must not fall below 5.
  EXPECT_GT(parts::kSecondsPerTick, 5.0L / 91.0L);
  EXPECT_LT(parts::kSecondsPerTick - 5.0L / 91.0L, 1e-20L);
}

TEST(Random, FollowsTheLinearCongruence) {
  demo::StateOwner<parts::CommonState> states;
  parts::commonState().randomSeed = 0;
  EXPECT_EQ(parts::random(100), 0);  // seed 1
  EXPECT_EQ(parts::commonState().randomSeed, 1u);
  EXPECT_EQ(parts::random(100), 3);  // seed 134775814: 134775814 * 100 >> 32
  EXPECT_EQ(parts::commonState().randomSeed, 134775814u);
  // The seed wraps at 2^32.
  parts::commonState().randomSeed = 0xFFFFFFFFu;
  parts::random(4);
  EXPECT_EQ(parts::commonState().randomSeed,
            static_cast<uint32_t>(0xFFFFFFFFull * 134775813ull + 1));
}

TEST(Random, StaysInRangeAndCoversIt) {
  demo::StateOwner<parts::CommonState> states;
  parts::commonState().randomSeed = 12345;
  int seen[5] = {};
  for (int i = 0; i < 5000; ++i) {
    uint16_t r = parts::random(5);
    ASSERT_LT(r, 5);
    ++seen[r];
  }
  for (int count : seen) EXPECT_GT(count, 800);
  EXPECT_EQ(parts::random(1), 0);
}

TEST(Random, SeedsFromTheTimeOfDay) {
  // 12:34:56.78 as hundredths since midnight.
  const uint32_t at = ((12 * 60 + 34) * 60 + 56) * 100 + 78;
  testing_support::TempDir dir;
  testing_support::BoundMachine<parts::CommonState> m(
      pc::Config{.dir = dir.path(), .timeOfDay = at});
  int rc = m.run([] {
    parts::seedRandomFromTimeOfDay();
    demo::endProgram(0);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(parts::commonState().randomSeed, ((56u * 256 + 78) << 16) | (12u * 256 + 34));
  m.states.clear();
  EXPECT_EQ(parts::commonState().randomSeed, 0u);
}

TEST(PartsNearest, RoundsTiesToEven) {
  struct Case {
    long double x;
    int32_t expected;
  };
  for (Case c : {Case{2.5L, 2}, Case{3.5L, 4}, Case{-2.5L, -2}, Case{-3.5L, -4}, Case{0.49L, 0},
                 Case{-0.51L, -1}, Case{1234.5001L, 1235}}) {
    EXPECT_EQ(parts::nearest(c.x), c.expected) << static_cast<double>(c.x);
  }
}

}  // namespace

namespace {

TEST(StoreReal, KeepsAFortyBitSignificand) {
  // The six-byte real 7A 71 3D 0A D7 23 holds 0.01.
  const uint8_t bytes[6] = {0x7A, 0x71, 0x3D, 0x0A, 0xD7, 0x23};
  uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | bytes[i];
  f &= (1ull << 39) - 1;
  const long double stored =
      std::ldexp(1.0L + static_cast<long double>(f) / (1ull << 39), 0x7A - 129);
  EXPECT_EQ(parts::storeReal(0.01L), stored);
  EXPECT_EQ(parts::storeReal(-0.01L), -stored);
  // Whole numbers and short binary fractions are held exactly.
  EXPECT_EQ(parts::storeReal(75.75L), 75.75L);
  EXPECT_EQ(parts::storeReal(0.0L), 0.0L);
  // One part in 2^41 is lost; one in 2^38 is kept.
  EXPECT_EQ(parts::storeReal(1.0L + std::ldexp(1.0L, -41)), 1.0L);
  EXPECT_EQ(parts::storeReal(1.0L + std::ldexp(1.0L, -38)), 1.0L + std::ldexp(1.0L, -38));
  EXPECT_EQ(parts::storeReal(std::ldexp(1.0L, -140)), 0.0L);
}

}  // namespace

// The table of swirl turns, read where long double is not the coprocessor's format, holds what
// the extended-precision library gives for every angle (checked where long double is that
// format: the table was made there).
TEST(SwirlTurn, TableHoldsTheExtendedLibrarysValues) {
  if constexpr (std::numeric_limits<long double>::digits != 64)
    GTEST_SKIP() << "long double is not the coprocessor's format here";
  const parts::SwirlTurn table[] = {
#include "parts/swirl_table.inc"
  };
  static_assert(std::size(table) == 721);
  for (int a = -360; a <= 360; ++a) {
    const parts::SwirlTurn t = parts::swirlTurn(static_cast<int16_t>(a));
    EXPECT_EQ(table[a + 360].cos, t.cos) << "cos of " << a << " degrees";
    EXPECT_EQ(table[a + 360].sin, t.sin) << "sin of " << a << " degrees";
  }
}
