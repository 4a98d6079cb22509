// The tags a video of the run is given: the show's name and makers, and what made this run.
#include <gtest/gtest.h>

#include <string>

#include "host/player/captures.hpp"

namespace {

TEST(VideoTags, NameTheShowItsMakersPlimsVersionAndTheRun) {
  struct Case {
    const char* what;
    host::Options options;
    // The comment's tail after the version; it opens with a space because it is appended directly
    // to `begins`.
    const char* ends;
  };
  // Options left at their defaults go unmentioned: `seeded` expects only its seed, while `plain`,
  // with no seed set, expects the host's time instead.
  host::Options seeded, started, plain;
  seeded.seed = 1;
  started.seed = 42;
  started.start = 12.5;
  started.escAt = 2100;
  // An empty base is what the tag reports as `--gus none`.
  started.gusBase.reset();
  const Case cases[] = {
      {"a seed", seeded, " with --seed 1."},
      {"the host's time", plain, " with the host's time of day (no --seed)."},
      {"everything that shapes the run", started,
       " with --seed 42, --start 12.5, --esc-at 2100, --gus none."},
  };
  for (const Case& c : cases) {
    const host::VideoTags tags = host::videoTags(c.options);
    EXPECT_EQ(tags.title, "plim") << c.what;
    EXPECT_EQ(tags.artist, "quib") << c.what;
    // PLIM_VERSION must be a string literal, since it is joined to the text at compile time.
    const std::string begins =
        "\"plim\" by quib: code morv, muzik tranq, grfx pilk. Recorded by plim " PLIM_VERSION;
    EXPECT_EQ(tags.comment, begins + c.ends) << c.what;
  }
}

}  // namespace
