// The controls without a display: which key does what in the window and the page (by the
// browser's key names; SDL's: window_keys_test.cpp), the help and the README made from the
// table of keys, the
// table of the show's steps against what a run shows, and the PC's keys reaching port 60h one
// retrace at a time.
#include "host/player/controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/player/keys.hpp"
#include "show/steps.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

using host::Action;

TEST(Keys, EachKeyDoesWhatTheTableSaysInEachFrontEnd) {
  struct Case {
    const char* domKey;  // KeyboardEvent.key
    bool alt, ctrl;
    Action window, page;
  };
  const Case cases[] = {
      {"Escape", false, false, Action::PcKey, Action::PcKey},
      {" ", false, false, Action::Pause, Action::Pause},
      {"ArrowRight", false, false, Action::NextPart, Action::NextPart},
      {"PageDown", false, false, Action::NextPart, Action::NextPart},
      {"ArrowLeft", false, false, Action::PreviousPart, Action::PreviousPart},
      {"PageUp", false, false, Action::PreviousPart, Action::PreviousPart},
      {"Home", false, false, Action::Start, Action::Start},
      {"j", false, false, Action::Back, Action::Back},
      {"L", false, false, Action::Forward, Action::Forward},
      {"m", false, false, Action::Mute, Action::Mute},
      {"+", false, false, Action::Louder, Action::Louder},
      {"=", false, false, Action::Louder, Action::Louder},  // + on a US layout, unshifted
      {"-", false, false, Action::Quieter, Action::Quieter},
      {"F1", false, false, Action::Help, Action::Help},
      {"a", false, false, Action::None, Action::About},         // the page's about panel
      {"F12", false, false, Action::Screenshot, Action::None},  // the browser's own tools
      {"Enter", true, false, Action::Fullscreen, Action::Fullscreen},
      {"f", false, false, Action::Fullscreen, Action::Fullscreen},
      {"f", false, true, Action::None, Action::None},       // Ctrl+F stays the browser's
      {"Enter", false, false, Action::None, Action::None},  // Enter alone does nothing
      {"q", false, false, Action::Quit, Action::None},      // a page cannot close its tab
      {"c", false, true, Action::Quit, Action::None},
      {"c", false, false, Action::None, Action::None},
      {" ", true, true, Action::None, Action::None},
  };
  for (const Case& c : cases) {
    const std::string key = host::keyFromBrowser(c.domKey);
    EXPECT_EQ(host::actionOfKey(key, c.alt, c.ctrl, host::kWindow), c.window) << c.domKey;
    EXPECT_EQ(host::actionOfKey(key, c.alt, c.ctrl, host::kPage), c.page) << c.domKey;
  }
  // Held, only the volume and the 5 s steps go on; a held arrow does not seek again and again.
  for (Action a : {Action::Louder, Action::Quieter, Action::Back, Action::Forward})
    EXPECT_TRUE(host::repeats(a)) << int(a);
  for (Action a : {Action::NextPart, Action::Pause, Action::PcKey, Action::Screenshot})
    EXPECT_FALSE(host::repeats(a)) << int(a);
}

TEST(Keys, NoKeyDoesTwoThingsAndEveryRowIsReachable) {
  std::map<std::pair<std::string, int>, Action> seen;
  for (const host::KeyRow& row : host::keyTable()) {
    for (std::string_view list : {row.keys, row.also}) {
      while (!list.empty()) {
        const size_t comma = list.find(", ");
        const std::string key(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
        for (host::Front front : {host::kWindow, host::kPage}) {
          if (!(row.fronts & front)) continue;
          auto [it, fresh] = seen.try_emplace({key, front}, row.action);
          EXPECT_TRUE(fresh) << key << " is in two rows";
          // The name as written reaches the row (a typo in the table would not).
          const bool alt = key.starts_with("Alt+"), ctrl = key.starts_with("Ctrl+");
          const std::string bare = alt ? key.substr(4) : ctrl ? key.substr(5) : key;
          EXPECT_EQ(host::actionOfKey(bare, alt, ctrl, front), row.action) << key;
        }
      }
    }
  }
}

TEST(Keys, TheHelpListsEveryKeyAndFitsItsBox) {
  const std::string text = host::keyHelpText(host::kWindow);
  for (const host::HelpLine& l : host::helpLines(host::kWindow)) {
    EXPECT_NE(text.find(l.keys), std::string::npos) << l.keys;
    EXPECT_NE(text.find(l.what), std::string::npos) << l.what;
  }
  // Every line shows whole in the box drawn over the picture.
  const std::vector<uint8_t> screen = host::helpTextScreen();
  std::string shown;
  for (size_t i = 0; i < screen.size(); i += 2) shown += static_cast<char>(screen[i]);
  for (const host::HelpLine& l : host::helpLines(host::kWindow)) {
    EXPECT_NE(shown.find(l.keys), std::string::npos) << l.keys;
    EXPECT_NE(shown.find(l.what), std::string::npos) << l.what;
  }
}

// The README's key tables are the table's own: between "<!-- keys: window -->" (or page) and
// the next blank line.
TEST(Keys, TheReadmeShowsTheTableOfKeys) {
  std::ifstream in(std::filesystem::path(testing_support::dataDir()) / ".." / "README.md");
  ASSERT_TRUE(in) << "no README.md beside the data folder";
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto [front, marker] : {std::pair{host::kWindow, "<!-- keys: window -->\n"},
                               std::pair{host::kPage, "<!-- keys: page -->\n"}}) {
    const size_t at = readme.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    const size_t from = at + std::string(marker).size();
    const std::string table = readme.substr(from, readme.find("\n\n", from) + 1 - from);
    EXPECT_EQ(table, host::keyMarkdown(front))
        << "the README's key table differs from the table of keys; it should read:\n"
        << host::keyMarkdown(front);
  }
}

// Frame index and clock tick of each step's first frame in a run, and where the run ended.
struct StepStarts {
  std::map<std::string, std::pair<int64_t, uint32_t>> first;
  std::map<uint32_t, int64_t> tickFirst;  // the first frame of each clock tick
  int64_t firstPlayed = -1;               // index of the first frame handed on
  uint32_t lastTick = 0;
  int status = -1;
};

// Runs a session in a fresh copy of the data. `atRetrace` runs at each retrace, before the
// session looks at the frame.
StepStarts runSession(host::Options options,
                      const std::function<void(host::Session&, pc::Machine&)>& atRetrace = {},
                      std::function<bool(const StepStarts&)> enough = {}) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());
  options.dir = dir.path();
  host::Session session(options);
  StepStarts s;
  session.onRetrace([&](pc::Machine& m, const pc::Frame& f) {
    const pc::Monitor& mon = m.monitor();
    s.first.try_emplace(mon.step, f.index, mon.clockTicks);
    if (mon.clockRunning) {
      s.lastTick = mon.clockTicks;
      s.tickFirst.try_emplace(mon.clockTicks, f.index);
    }
    if (atRetrace) atRetrace(session, m);
  });
  session.onFrame([&](const pc::Frame& f) {
    if (s.firstPlayed < 0) s.firstPlayed = f.index;
    if (enough && enough(s)) session.stop();
  });
  EXPECT_TRUE(session.openCaptures());
  s.status = session.finish(session.run());
  return s;
}

struct Config {
  const char* name;
  uint32_t seed;
  bool card;
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.name;
}

class StepTable : public testing::TestWithParam<Config> {};

TEST_P(StepTable, EachStepBeginsInItsTickAndASeekPlaysFromItsFirstFrame) {
  host::Options o;
  o.seed = GetParam().seed;
  if (!GetParam().card) o.gusBase.reset();
  const StepStarts whole = runSession(o);
  o.start = 1;  // the first run plays nothing before it is restarted
  ASSERT_EQ(whole.status, 0);
  // The steps run in the table's order, each beginning in the tick the table says (steps that
  // show no frame are not seen), and every part shows.
  std::vector<std::pair<int64_t, std::string>> order;
  for (const auto& [step, start] : whole.first) order.emplace_back(start.first, step);
  std::sort(order.begin(), order.end());
  std::optional<size_t> last;
  for (const auto& [frame, name] : order) {
    const std::optional<size_t> i = demo::stepIndex(name);
    ASSERT_TRUE(i) << name << " is not in the table of steps";
    EXPECT_TRUE(!last || *i > *last) << name << " runs out of the table's order";
    last = i;
    EXPECT_EQ(whole.first.at(name).second, demo::kShowSteps[*i].firstTick)
        << name << " begins in another tick now: update the table of steps";
  }
  for (size_t p = 0; p < demo::kPartCount; ++p)
    EXPECT_TRUE(whole.first.contains(std::string(demo::partStep(p).name)))
        << demo::partStep(p).name << " never ran";
  // Playing from a part's start begins at the part's first frame, not the frame before it in
  // the same tick; from a time, at the first frame of its tick.
  struct Seek {
    host::ShowPoint to;
    int64_t firstFrame;
  };
  std::vector<Seek> seeks;
  for (size_t i = 0; i < demo::kPartCount; ++i)
    seeks.push_back(
        {host::ShowPoint::partStart(i), whole.first.at(std::string(demo::partStep(i).name)).first});
  seeks.push_back({host::ShowPoint::atSeconds(30), whole.tickFirst.at(546)});
  seeks.push_back({host::ShowPoint::atSeconds(112.5), whole.tickFirst.at(2048)});
  for (size_t i = 0; i < seeks.size(); ++i) {
    bool asked = false;
    const StepStarts seek = runSession(
        o,
        [&](host::Session& s, pc::Machine&) {
          if (!asked) s.restartAt(host::playPointOf(seeks[i].to));
          asked = true;
        },
        [](const StepStarts& now) { return now.firstPlayed >= 0; });
    EXPECT_EQ(seek.firstPlayed, seeks[i].firstFrame) << "tick " << seeks[i].to.tick;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, StepTable,
                         testing::Values(Config{"Seed1", 1, true}, Config{"Seed7", 7, true},
                                         Config{"NoCard", 3, false}),
                         [](const testing::TestParamInfo<Config>& p) {
                           return std::string(p.param.name);
                         });

TEST(KeyQueue, HandsOnOneCodeAtEachRetraceInOrder) {
  host::KeyQueue q;
  pc::Keyboard keyboard;
  const uint8_t tap[] = {0x01, 0x81, 0x01};
  q.add(tap);
  std::vector<uint8_t> seen;
  for (int retrace = 0; retrace < 5; ++retrace) {
    q.deliver(keyboard);
    seen.push_back(keyboard.in());
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x01, 0x81, 0x01, 0x01, 0x01}));
}

// A tap of Esc, pressed and released between two retraces, in the closing part (the part that
// ends on Esc): through the window's key queue, or both codes straight to the port at one
// retrace as the window once did. Gives the ticks from the part's start to the show's end.
enum class Tap { None, Queued, AtOnce };

uint32_t ticksAfterAnEscTap(Tap how) {
  const uint32_t closing = demo::partStep(demo::kPartCount - 1).firstTick;
  host::Options o;
  o.seed = 1;
  o.start = closing / host::kTicksPerSecond;
  host::KeyQueue keys;
  bool tapped = false;
  const uint8_t tap[] = {0x01, 0x81};
  StepStarts s = runSession(o, [&](host::Session&, pc::Machine& m) {
    keys.deliver(m.keyboard());
    if (tapped || m.monitor().step != "closing" || m.monitor().clockTicks < closing + 20) return;
    tapped = true;
    if (how == Tap::Queued) {
      keys.add(tap);
    } else if (how == Tap::AtOnce) {
      m.keyboard().set(0x01);
      m.keyboard().set(0x81);
    }
  });
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(tapped);
  return s.lastTick - closing;
}

TEST(KeyQueue, AnEscTapShorterThanAFrameEndsTheClosingPart) {
  const uint32_t untouched = ticksAfterAnEscTap(Tap::None);
  EXPECT_GT(untouched, 200u);
  EXPECT_LT(ticksAfterAnEscTap(Tap::Queued), 40u) << "the tap was lost";
  // The fault it mends: both codes at one retrace, and the program only ever reads the release.
  EXPECT_EQ(ticksAfterAnEscTap(Tap::AtOnce), untouched);
}

}  // namespace
