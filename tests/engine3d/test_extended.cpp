// The integer form of the coprocessor's extended arithmetic (used where long double is another
// format) against the coprocessor itself: the projection must land on the same integer for
// every input, the ties and the values that do not fit included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "engine3d/extended.hpp"
#include "engine3d/real48.hpp"

namespace {

int32_t onCoprocessor(int16_t coordinate, int16_t viewDistance, int16_t d, long double zoom) {
  const long double q = static_cast<long double>(viewDistance) / d;
  return engine3d::nearest32((coordinate * q) * zoom);
}

TEST(ExtendedProjection, MatchesTheCoprocessor) {
  if constexpr (std::numeric_limits<long double>::digits != 64)
    GTEST_SKIP() << "long double is not the coprocessor's format here";
  struct Case {
    int16_t coordinate, viewDistance, d;
    long double zoom;
  };
  // Ties to even both ways, negative values, thirds (inexact quotients), the largest inputs
  // and results too large for 32 bits.
  const Case cases[] = {
      {1, 1, 2, 1},
      {3, 1, 2, 1},
      {-1, 1, 2, 1},
      {-3, 1, 2, 1},
      {5, 1, 2, 1},
      {1, 1, 3, 1.5L},
      {2, 2, 3, 0.75L},
      {100, 256, 3, 1},
      {-100, 256, -3, 1},
      {32767, 32767, 1, 1},
      {-32768, 32767, 1, 1},
      {32767, 32767, 1, 4096},
      {-32768, -32768, 1, 4096},
      {7, 300, 299, 0.01L},
      {0, 300, 7, 2},
      {7, 0, 3, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine3d::extended::projectNearest(c.coordinate, c.viewDistance, c.d, c.zoom),
              onCoprocessor(c.coordinate, c.viewDistance, c.d, c.zoom))
        << c.coordinate << " " << c.viewDistance << " / " << c.d << " zoom " << double(c.zoom);

  // Random inputs as the parts make them: zooms stored as six-byte reals.
  std::mt19937_64 rng(21);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_real_distribution<double> zoomRange(-12, 4);
  int mismatches = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    int16_t coordinate = static_cast<int16_t>(any(rng) >> (rng() % 12));
    int16_t viewDistance = static_cast<int16_t>(any(rng) >> (rng() % 8));
    int16_t d = static_cast<int16_t>(any(rng) >> (rng() % 14));
    if (d == 0) continue;
    long double zoom = engine3d::roundReal48(std::exp2(static_cast<long double>(zoomRange(rng))));
    if (engine3d::extended::projectNearest(coordinate, viewDistance, d, zoom) !=
            onCoprocessor(coordinate, viewDistance, d, zoom) &&
        ++mismatches <= 5)
      ADD_FAILURE() << coordinate << " " << viewDistance << " / " << d << " zoom "
                    << static_cast<double>(zoom);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
