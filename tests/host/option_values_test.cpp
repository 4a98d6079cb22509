// The option values' rules as the web page uses them, and the checks of a --dir before the show.
#include "host/player/option_values.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/player/options.hpp"
#include "host/player/outputs.hpp"
#include "host/player/run_dir.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(PageOptions, AreCheckedByTheCommandLinesRules) {
  struct Case {
    const char* name;
    const char* value;
    const char* says;  // empty: taken
  };
  // The 23-digit seed is taken because leading zeros add nothing to the number, so the rule is
  // about the value and not the length. The empty text is refused for all three options.
  const Case cases[] = {
      {"seed", "1", ""},
      {"seed", "00000000000000000000001", ""},
      {"start", "12.5", ""},
      {"start", "125", ""},
      {"scaling", "integer", ""},
      {"seed", "x", "?seed= wants a whole number from 0 to 4294967295, got \"x\""},
      {"seed", "", "?seed= wants a whole number"},
      {"seed", "0x10", "?seed= wants"},
      {"seed", " 1", "?seed= wants"},
      {"start", "", "?start= wants seconds from 0 to 125 (the show's length), got \"\""},
      {"start", "200", "?start= wants"},
      {"start", "1e300", "?start= wants"},
      {"start", "-1", "?start= wants"},
      {"scaling", "__proto__", "?scaling= wants sharp, integer or nearest, got \"__proto__\""},
      {"scaling", "", "?scaling= wants"},
      {"gus", "220", "the page takes ?seed=, ?start= and ?scaling=, not ?gus="},
  };
  for (const Case& c : cases) {
    const std::string said = host::checkPageOption(c.name, c.value);
    if (*c.says == '\0') {
      EXPECT_EQ(said, "") << c.name << "=" << c.value;
    } else {
      // rfind from position 0 can match at the start alone, so 0 means the answer begins with the
      // expected words. That is why a row may stop at "?seed= wants" and leave the rest of the
      // sentence open.
      EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.name << "=" << c.value << ": " << said;
    }
  }
}

TEST(PageOptions, EveryTickHasAShortStartTextThatPlaysFromIt) {
  // The clock makes 18.2 ticks a second, so 125 s is 2275 ticks. A text need not be the tick's
  // exact time: 12.5 s is 227.5 ticks, which goes up to 228, and 8 s is 145.6, which gives 146.
  const std::pair<uint32_t, const char*> fixed[] = {
      {0, "0"}, {146, "8"}, {228, "12.5"}, {2002, "110"}, {2275, "125"}};
  for (auto [tick, text] : fixed) EXPECT_EQ(host::startTextOfTick(tick), text) << tick;
  for (uint32_t tick = 0; tick <= host::kShowEndTicks; ++tick) {
    const std::string text = host::startTextOfTick(tick);
    EXPECT_EQ(host::checkPageOption("start", text), "") << tick << ": " << text;
    auto seconds = host::parseSeconds(text);
    // The next check reads the parsed value, so a text that does not parse has to end the test
    // here.
    ASSERT_TRUE(seconds) << tick << ": " << text;
    EXPECT_EQ(host::startTicksOf(*seconds), tick) << text;
    // Three digits, a point and two decimals make six characters. One decimal could not tell all
    // ticks apart, as 0.1 s is 1.82 ticks.
    EXPECT_LE(text.size(), 6u) << tick << ": " << text;
  }
}

TEST(GivenDir, MustExistAndHoldTheDataFilesAndNothingIsWritten) {
  testing_support::TempDir scratch;
  std::ofstream(scratch / "file") << "x";
  std::filesystem::create_directory(scratch / "empty");
  std::filesystem::create_directory(scratch / "some");
  std::ofstream(scratch.path() / "some" / host::dataFileNames().front()) << "x";
  struct Case {
    const char* dir;
    const char* says;  // empty: taken
  };
  const Case cases[] = {
      {"missing", "no such directory"},
      {"file", "is not a directory"},
      {"empty", "holds none of the demo's data files"},
      // Some data files: the demo stops at the first one missing, as it would on its PC.
      {"some", ""},
  };
  for (const Case& c : cases) {
    host::Options o;
    o.dir = scratch / c.dir;
    // The flag, not the path, turns the check on: the same missing directory passes below, where
    // it stays unset.
    o.dirGiven = true;
    const std::string said = host::checkGivenDir(o);
    if (*c.says == '\0') {
      EXPECT_EQ(said, "") << c.dir;
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << c.dir << ": " << said;
      EXPECT_NE(said.find("leave out --dir"), std::string::npos) << c.dir << ": " << said;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "empty"));
  // Without --dir there is nothing to check here (the current directory or a private copy).
  host::Options none;
  none.dir = scratch / "missing";
  EXPECT_EQ(host::checkGivenDir(none), "");
}

}  // namespace
