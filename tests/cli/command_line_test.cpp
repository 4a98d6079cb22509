// The command line, parsed in-process: what each set of arguments gives (the options, or the
// usage error and its words), and the help's form.
#include "host/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::CommandLine;
using host::Options;

// Splits "a b 'c d'" into arguments ('' quotes a value with spaces, or an empty one).
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  // any marks that an argument has begun, even one that is still empty. Testing word.empty()
  // instead would lose '' and with it the rows that check empty values.
  bool quoted = false, any = false;
  for (char c : line) {
    // The quote itself is never copied and may open in the middle of a word. "--start ' 5'" gives
    // two arguments, "--start" and " 5", the second with its space kept.
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      // Several spaces in a row add nothing, because any is false again after the first.
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The last argument has no space behind it, so it is stored here. An empty line gives no
  // arguments at all, which is how the rows with "" ask for the defaults.
  if (any) out.push_back(word);
  return out;
}

// The value of ULTRASND comes in as an argument, null when the variable is unset, so the
// environment of the machine running the tests has no say in the result.
CommandLine parse(const std::string& line, const char* ultrasnd = nullptr) {
  const std::vector<std::string> args = words(line);
  // The views point into the strings of args, so args must stay alive and unchanged until the
  // parser returns.
  const std::vector<std::string_view> views(args.begin(), args.end());
  return host::parseCommandLine(views, "plim", ultrasnd);
}

TEST(CommandLine, TakesWhatTheHelpSays) {
  struct Case {
    const char* args;
    // A row holds its check as code, since the rows look at different options. Each check gets the
    // parsed options and nothing else; the loop below has already made sure that the line was
    // accepted.
    std::function<bool(const Options&)> holds;
    const char* what;
  };
  const Case cases[] = {
      {"", [](const Options& o) { return !o.headless && !o.seed && o.start == 0; }, "defaults"},
      {"", [](const Options& o) { return o.gusBase == 0x220; }, "the card at 220 by default"},
      {"--headless --seed 1", [](const Options& o) { return o.headless && o.seed == 1u; }, ""},
      {"--seed 00000000000000000000001", [](const Options& o) { return o.seed == 1u; },
       "23 digits with leading zeros"},
      {"--seed 4294967295", [](const Options& o) { return o.seed == 4294967295u; }, "largest"},
      {"--seed=7", [](const Options& o) { return o.seed == 7u; }, "--name=value"},
      {"--start 0010", [](const Options& o) { return o.start == 10; }, "leading zeros"},
      {"--start 12.5", [](const Options& o) { return o.start == 12.5; }, "a fraction"},
      {"--start .5", [](const Options& o) { return o.start == 0.5; }, "no whole part"},
      {"--start 7.", [](const Options& o) { return o.start == 7; }, "a point, no fraction"},
      {"--start 125", [](const Options& o) { return o.start == 125; }, "the show's length"},
      {"--esc-at 2275", [](const Options& o) { return o.escAt == 2275u; }, "the show's end"},
      // 110 s is clock tick 2002: Esc from the play point on is taken.
      {"--start 110 --esc-at 2002", [](const Options& o) { return o.escAt == 2002u; }, ""},
      {"--gus 210", [](const Options& o) { return o.gusBase == 0x210; }, "lowest base"},
      {"--gus 270", [](const Options& o) { return o.gusBase == 0x270; }, "highest base"},
      {"--gus 0240", [](const Options& o) { return o.gusBase == 0x240; }, "a leading zero"},
      {"--gus none", [](const Options& o) { return !o.gusBase; }, "no card"},
      {"--scale 16 --scaling nearest --fullscreen",
       [](const Options& o) {
         return o.scale == 16 && o.scaling == host::Scaling::Nearest && o.fullscreen;
       },
       ""},
      {"", [](const Options& o) { return o.videoFormat == host::VideoFormat{}; },
       "the video to post: 1440 x 1080, 60 a second, levelled"},
      {"",
       [](const Options& o) {
         // The row before compares with a default-made VideoFormat and would follow any change of
         // the defaults. This one spells the figures out, so a changed default has to be changed
         // here too.
         return o.videoFormat.size == host::VideoSize{1440, 1080} &&
                o.videoFormat.rate == host::VideoRate{60, 1} && o.videoFormat.levelled;
       },
       "the default's figures"},
      {"--frames fr --replace-frames",
       [](const Options& o) { return o.framesDir && o.replaceFrames; }, "frames replaced"},
      {"--frames fr", [](const Options& o) { return !o.replaceFrames; }, "frames kept apart"},
      {"--video-size 2880x2160",
       [](const Options& o) {
         // Only the size is given: the rate and the levelling must keep their defaults.
         return o.videoFormat.size == host::VideoSize{2880, 2160} &&
                o.videoFormat.rate == host::VideoRate{60, 1} && o.videoFormat.levelled;
       },
       "a size at the default rate"},
      {"--video-size 640x400 --video-rate 30",
       [](const Options& o) {
         // 640x400 is also the size that --video-exact sets. Asking for it by --video-size must
         // leave the levelling on and the rate free to choose.
         return o.videoFormat.size == host::VideoSize{640, 400} &&
                o.videoFormat.rate == host::VideoRate{30, 1} && o.videoFormat.levelled;
       },
       "every size with every rate"},
      {"--video-rate 50",
       [](const Options& o) {
         return o.videoFormat.rate == host::VideoRate{50, 1};
       },
       ""},
      {"--video-rate native",
       [](const Options& o) {
         // native changes the rate alone. Compare the next row, where --video-exact sets the size
         // and the rate and turns the levelling off.
         return o.videoFormat.rate == host::kNativeVideoRate && o.videoFormat.levelled;
       },
       "the display's rate, still levelled"},
      {"--video-exact",
       [](const Options& o) {
         // The rate is a fraction, 125875 / 1796 = about 70.086 frames a second, so no rounded
         // figure can pass for it.
         return o.videoFormat.size == host::VideoSize{640, 400} &&
                o.videoFormat.rate == host::VideoRate{125875, 1796} && !o.videoFormat.levelled;
       },
       "the archival form"},
      {"--shot 10:a.png --shot 0020:b.png",
       [](const Options& o) {
         // Repeated shots keep the order they were given in. "0020" must read as decimal 20, and
         // the relative name b.png must come out as an absolute path.
         return o.shots.size() == 2 && o.shots[0].ticks == 10 && o.shots[1].ticks == 20 &&
                o.shots[1].file.filename() == "b.png" && o.shots[1].file.is_absolute();
       },
       "shots repeat; paths from where plim was started"},
      {"--frames out/", [](const Options& o) { return o.framesDir->filename() == "out"; },
       "DIR/ names DIR"},
      {"--dir d", [](const Options& o) { return o.dirGiven && o.dir.filename() == "d"; }, ""},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    // A refused line ends the test here, as its options say nothing worth checking. The parser's
    // own words go into the failure message.
    ASSERT_TRUE(line.run) << c.args << ": " << line.text;
    EXPECT_TRUE(c.holds(line.options)) << c.args << " (" << c.what << ")";
  }
}

// The base is the text before the first comma, or the whole value when there is none. A value that
// --gus would refuse is no error here: the card falls back to 220.
TEST(CommandLine, TheCardsBaseComesFromUltrasndByTheSameRule) {
  struct Case {
    const char* ultrasnd;
    uint16_t base;
  };
  // "240,1,1,5,5" gives 240h and the bare "260" gives 260h. The leading space, the 200 below the
  // lowest base, the 0x prefix and the empty string each break the rule and end at 220h, as does
  // the unset variable.
  const Case cases[] = {
      {nullptr, 0x220},       {"240,1,1,5,5", 0x240}, {"260", 0x260}, {" 240,1,1,5,5", 0x220},
      {"200,1,1,5,5", 0x220}, {"0x240", 0x220},       {"", 0x220}};
  for (const Case& c : cases) {
    // The command line is empty, so the variable alone can move the base from its default.
    CommandLine line = parse("", c.ultrasnd);
    ASSERT_TRUE(line.run);
    // The unset variable gets a label of its own, to tell its row from the one with an empty
    // string.
    EXPECT_EQ(line.options.gusBase, c.base) << (c.ultrasnd ? c.ultrasnd : "(unset)");
  }
  // --gus wins over the environment.
  EXPECT_EQ(parse("--gus 210", "240").options.gusBase, 0x210);
}

// Each row gives one bad line and a fragment of the answer expected. Where an option has several
// rows, one of them usually carries the fuller wording and the others only name the option.
TEST(CommandLine, RefusesWithWordsAndTheUsageLine) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      // Decimal only where the help says decimal; no spaces, signs, prefixes or exponents.
      {"--start 0x10", "--start wants seconds from 0 to 125"},
      {"--replace-frames", "--replace-frames goes with --frames DIR"},
      {"--frames fr --replace-frames=yes", "--replace-frames takes no value"},
      {"--start 0x1p6", "--start wants"},
      {"--start ' 5'", "--start wants"},
      {"--start '5 '", "--start wants"},
      {"--start +5", "--start wants"},
      {"--start -0", "--start wants"},
      {"--start 1e2", "--start wants"},
      {"--start inf", "--start wants"},
      {"--start nan", "--start wants"},
      {"--start 125.1", "--start wants"},
      {"--start 200", "--start wants"},
      {"--start 1.2.3", "--start wants"},
      {"--start .", "--start wants"},
      {"--seed ' 1'", "--seed wants a whole number from 0 to 4294967295, got \" 1\""},
      {"--seed +1", "--seed wants"},
      {"--seed -1", "--seed wants"},
      {"--seed 0x10", "--seed wants"},
      {"--seed 4294967296", "--seed wants"},
      {"--seed 1.0", "--seed wants"},
      // The card's base: hex digits only, 210 to 270 in steps of 10.
      {"--gus 200", "--gus wants a base from 210 to 270 (hex) or none, got \"200\""},
      {"--gus 20F", "--gus wants"},
      {"--gus 215", "--gus wants"},
      {"--gus 271", "--gus wants"},
      {"--gus 280", "--gus wants"},
      {"--gus 0x220", "--gus wants"},
      {"--gus ' 220'", "--gus wants"},
      {"--gus '220 '", "--gus wants"},
      {"--gus -FFFFFFFFFFFFFDE0", "--gus wants"},
      {"--gus 10000220", "--gus wants"},
      {"--gus auto", "--gus wants"},
      {"--esc-at 2276", "--esc-at wants clock ticks from 0 to 2275"},
      {"--esc-at 0x10", "--esc-at wants"},
      {"--shot 2276:f.png", "--shot wants TICKS:FILE"},
      {"--shot ' 5:f.png'", "--shot wants"},
      {"--shot 5:", "--shot wants"},
      {"--shot :f.png", "--shot wants"},
      {"--scale 0", "--scale wants a whole number from 1 to 16"},
      {"--scale 17", "--scale wants"},
      {"--scale 0x10", "--scale wants"},
      {"--scale ' 2'", "--scale wants"},
      {"--scaling bilinear", "--scaling wants sharp, integer or nearest"},
      {"--video-size 1920x1080", "--video-size wants 640x400, 1440x1080 or 2880x2160"},
      {"--video-rate 70", "--video-rate wants native, 60, 50 or 30, got \"70\""},
      {"--video-rate 60.0", "--video-rate wants"},
      {"--video-rate Native", "--video-rate wants"},
      {"--video-exact=1", "--video-exact takes no value"},
      {"--video-exact --video-size 1440x1080", "give it without --video-size"},
      {"--video-rate 60 --video-exact", "give it without --video-rate"},
      // Esc held before the play point would end the show before anything is played.
      {"--esc-at 1800 --start 110", "--esc-at 1800 comes before the --start point"},
      {"--start 12.5 --esc-at 227", "12.5 s is clock tick 228"},
      // The form of the command line.
      {"--bogus", "there is no option --bogus"},
      {"stray", "plim takes options only, got \"stray\""},
      {"-x", "plim takes options only"},
      {"--headless=1", "--headless takes no value"},
      {"--seed", "--seed wants a value"},
      {"--wav ''", "--wav wants a value, got an empty one"},
      {"--dir=", "--dir wants a value, got an empty one"},
      {"--video a.mp4 --video b.mp4", "--video is given twice; give it once"},
  };
  // The checks in this loop are all EXPECT, so one row that fails does not hide the rows after it.
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    EXPECT_FALSE(line.run) << c.args;
    // The status is needed besides run, because --help and --version also come back with run
    // false, but with status 0.
    EXPECT_EQ(line.status, host::kUsageError) << c.args;
    EXPECT_NE(line.text.find(c.says), std::string::npos) << c.args << ": " << line.text;
    // The usage line must follow whatever the reason is, so it is looked for apart from the row's
    // own words.
    EXPECT_NE(line.text.find("usage: plim [options]; see plim --help"), std::string::npos)
        << c.args;
    // The bound covers the reason and the usage line together: a refusal stays a few lines long
    // even when it quotes the value it got.
    EXPECT_LT(line.text.size(), 400u) << c.args;
  }
}

TEST(CommandLine, StartRoundsUpToWholeClockTicks) {
  // The demo clock runs at 18.2 ticks a second: playing begins at the first tick at or after
  // the time asked for.
  struct Case {
    const char* seconds;
    uint32_t tick;
  };
  // The product with 18.2 is rounded up: 8 s is 145.6 and gives 146, 12.5 s is 227.5 and gives
  // 228, and 0.01 s is 0.182 and gives 1. 110 s and 125 s come to 2002 and 2275 exactly, so an
  // error that left the product a hair too high would show as one tick more.
  const Case cases[] = {{"0", 0},      {"8", 146},    {"12.5", 228}, {"1", 19},
                        {"110", 2002}, {"125", 2275}, {"0.01", 1}};
  for (const Case& c : cases) {
    // The time goes through the parser as text, so reading the number and turning it into ticks
    // are checked together.
    CommandLine line = parse(std::string("--start ") + c.seconds);
    ASSERT_TRUE(line.run) << c.seconds;
    EXPECT_EQ(host::startTicksOf(line.options.start), c.tick) << c.seconds << " s";
  }
}

TEST(CommandLine, HelpAndVersionArePrintedWithStatusZero) {
  // "--headless --help" shows that help is given even after another valid option, instead of a
  // run.
  for (const char* args : {"--help", "-h", "--headless --help", "--version"}) {
    CommandLine line = parse(args);
    EXPECT_FALSE(line.run) << args;
    EXPECT_EQ(line.status, 0) << args;
    EXPECT_FALSE(line.text.empty()) << args;
  }
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with "plim ".
  EXPECT_EQ(parse("--version").text.rfind("plim ", 0), 0u);
}

TEST(CommandLine, HelpFitsEightyColumnsInOneStyleWithDefaultsAndExitStatuses) {
  const std::string help = host::helpText();
  std::istringstream in(help);
  std::string line;
  // getline drops the line break, so the 80 counts the characters of the line alone.
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    // Headings and descriptions begin in lower case (the keys' names are as on the keyboard).
    if (!line.empty() && line[0] != ' ') {
      // Only lines that start in the first column get here; indented ones are skipped. An empty
      // line is ruled out before its first character is read.
      EXPECT_FALSE(line[0] >= 'A' && line[0] <= 'Z') << line;
    }
  }
  // The name of each value is part of the text searched for, so "--video FILE" cannot be satisfied
  // by the entry for --video-size.
  for (const char* text : {"--dir DIR",
                           "--headless",
                           "--seed N",
                           "--shot TICKS:FILE",
                           "--frames DIR",
                           "--wav FILE",
                           "--music-trace FILE",
                           "--video FILE",
                           "--video-size WxH",
                           "--video-rate RATE",
                           "--video-exact",
                           "--esc-at TICKS",
                           "--start SECONDS",
                           "--gus BASE|none",
                           "--fullscreen",
                           "--replace-frames",
                           "--scale N",
                           "--scaling MODE",
                           "--help",
                           "--version"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
  // The defaults (in the help's words, whichever line they wrap onto).
  std::string flowing;
  // A line break and the indent after it become one space, so a phrase that wraps can be found
  // whole: "(default:", a break, ten spaces and "60)" turn into "(default: 60)".
  for (size_t i = 0; i < help.size(); ++i) {
    if (help[i] != '\n') {
      flowing += help[i];
      continue;
    }
    flowing += ' ';
    while (i + 1 < help.size() && help[i + 1] == ' ') ++i;
  }
  // The size is taken from the options themselves, so the help has to follow the code when the
  // default changes. The other defaults below are written out by hand.
  const host::VideoSize size = Options{}.videoFormat.size;
  const std::string videoDefault =
      "(default: " + std::to_string(size.width) + "x" + std::to_string(size.height) + ")";
  for (const std::string& text :
       {videoDefault, std::string("(default: 60)"), std::string("(default: sharp)"),
        std::string("ULTRASND, else 220"), std::string("default: the largest"),
        std::string("default: 0")})
    EXPECT_NE(flowing.find(text), std::string::npos) << text;
  // The exit statuses.
  for (const char* text :
       {"exit statuses:", "\n  0 ", "\n  1 ", "\n  64 ", "\n  69 ", "\n  73 ", "128 + N"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
