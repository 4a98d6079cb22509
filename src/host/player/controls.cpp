#include "host/player/controls.hpp"

#include <array>
#include <string>

namespace host {

bool repeats(Action action) {
  return action == Action::Louder || action == Action::Quieter;
}

namespace {

constexpr std::array<KeyHelp, 11> kKeyHelp{{
    {"Space", "pause / go on"},
    {"Right, Page Down", "next part"},
    {"Left, Page Up", "previous part"},
    {"Home", "from the start"},
    {"M", "sound off / on"},
    {"+  -", "louder / quieter"},
    {"F1", "this help"},
    {"F12", "screenshot (plim-shot-NNN.png)"},
    {"Alt+Enter", "fullscreen / window"},
    {"Q", "quit"},
    {"Esc", "the PC's Esc (ends the last part)"},
}};

// Measured on a run from power-on: the tick in which each part's step begins. The parts run
// on the demo clock, so these hold for every seed and every card; a test checks them against
// a whole run.
constexpr std::array<Part, 6> kParts{{
    {"object", "object", 0},
    {"title", "title", 164},
    {"story", "story", 420},
    {"bump map", "bump map", 1038},
    {"greetings", "greetings", 1365},
    {"closing", "closing", 1729},
}};

}  // namespace

std::span<const KeyHelp> keyHelp() {
  return kKeyHelp;
}

std::string keyHelpText() {
  std::string text;
  for (const KeyHelp& k : kKeyHelp) {
    std::string line = "  " + std::string(k.keys);
    line.resize(22, ' ');
    text += line + std::string(k.what) + "\n";
  }
  return text;
}

std::span<const Part> parts() {
  return kParts;
}

std::optional<size_t> partOfStep(std::string_view step) {
  // The steps in the program's order; those between parts belong to the part before.
  static constexpr std::array<std::pair<std::string_view, int>, 11> kSteps{{
      {"start-up", -1},
      {"precalculation", -1},
      {"music start", -1},
      {"object", 0},
      {"title", 1},
      {"story", 2},
      {"console start-up", 2},
      {"bump map", 3},
      {"greetings", 4},
      {"closing", 5},
      {"shutdown", 5},
  }};
  for (const auto& [name, part] : kSteps)
    if (name == step) return part < 0 ? std::nullopt : std::optional<size_t>(size_t(part));
  return std::nullopt;
}

PlayPoint partStart(size_t part) {
  const Part& p = kParts.at(part);
  return PlayPoint::atStep(p.firstTick, std::string(p.step));
}

std::optional<Seek> seekTarget(Action action, std::optional<size_t> shownPart) {
  auto to = [](size_t part) { return Seek{partStart(part), part}; };
  switch (action) {
    case Action::FirstPart:
      return Seek{PlayPoint::fromPowerOn(), std::nullopt};
    case Action::NextPart:
      if (!shownPart) return to(0);
      if (*shownPart + 1 >= kParts.size()) return std::nullopt;
      return to(*shownPart + 1);
    case Action::PreviousPart:
      // From the first part (or before it), back to its own start.
      if (!shownPart || *shownPart == 0) return to(0);
      return to(*shownPart - 1);
    default:
      return std::nullopt;
  }
}

std::vector<uint8_t> helpTextScreen() {
  constexpr int kWidth = 58, kKeysColumn = 4, kWhatColumn = 24;
  const auto keys = keyHelp();
  const int height = static_cast<int>(keys.size()) + 6;
  const int top = (25 - height) / 2, left = (80 - kWidth) / 2;
  std::vector<uint8_t> screen(80 * 25 * 2, 0);
  auto put = [&](int row, int col, std::string_view s, uint8_t attr) {
    for (size_t i = 0; i < s.size() && col + int(i) < left + kWidth; ++i) {
      size_t at = size_t((top + row) * 80 + col + int(i)) * 2;
      screen[at] = static_cast<uint8_t>(s[i]);
      screen[at + 1] = attr;
    }
  };
  for (int row = 0; row < height; ++row) put(row, left, std::string(kWidth, ' '), 0x17);
  put(1, left + kKeysColumn, "plim: keys", 0x1E);
  for (size_t i = 0; i < keys.size(); ++i) {
    put(3 + int(i), left + kKeysColumn, keys[i].keys, 0x1F);
    put(3 + int(i), left + kWhatColumn, keys[i].what, 0x17);
  }
  put(height - 2, left + kKeysColumn, "F1 again hides this", 0x17);
  return screen;
}

void KeyQueue::add(std::span<const uint8_t> codes) {
  std::lock_guard<std::mutex> g(lock_);
  codes_.insert(codes_.end(), codes.begin(), codes.end());
}

void KeyQueue::deliver(pc::Keyboard& keyboard) {
  std::lock_guard<std::mutex> g(lock_);
  if (codes_.empty()) return;
  keyboard.set(codes_.front());
  codes_.pop_front();
}

}  // namespace host
