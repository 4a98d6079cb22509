/*
 * Holds one table of keys and derives everything about them from it: the action of a pressed key,
 * the name shown for an action, and the help as plain text, Markdown and a text-mode screen. Each
 * row says which front ends it applies to, and the lookups by key and the help lists skip the rows
 * of the other one. keyFromBrowser() turns a browser's key names into the table's spelling, which
 * actionOfKey() needs because it compares names exactly.
 */
#include "host/player/keys.hpp"

#include <array>
#include <cctype>

namespace host {

namespace {

// The order of the rows is the order of the help, and the first row that matches wins a lookup.
// Within a row, the first name is the one keyFor() shows; the second column holds keys that work
// but are not listed in the help.
constexpr std::array<KeyRow, 15> kKeys{{
    {"Space", "", Action::Pause, "pause / go on", kBothFronts, false},
    {"Right, Page Down", "", Action::NextPart, "next part", kBothFronts, false},
    {"Left, Page Up", "", Action::PreviousPart, "part's start, or the part before", kBothFronts,
     false},
    {"Home", "", Action::Start, "from the start", kBothFronts, false},
    {"J", "", Action::Back, "5 s back", kBothFronts, true},
    {"L", "", Action::Forward, "5 s on", kBothFronts, true},
    {"M", "", Action::Mute, "sound off / on", kBothFronts, false},
    {"+", "=, Keypad +", Action::Louder, "louder", kBothFronts, true},
    {"-", "Keypad -", Action::Quieter, "quieter", kBothFronts, true},
    {"F1", "", Action::Help, "the list of keys", kBothFronts, false},
    {"A", "", Action::About, "about the show", kPage, false},
    {"F12", "", Action::Screenshot, "screenshot, exact and 1600 x 1200", kWindow, false},
    {"Alt+Enter, F", "", Action::Fullscreen, "fullscreen / window", kBothFronts, false},
    {"Q", "Ctrl+C", Action::Quit, "quit", kWindow, false},
    {"Esc", "", Action::PcKey, "the PC's Esc (ends the last part)", kBothFronts, false},
}};

// Calls f for each key name of a ", "-separated list.
template <typename F>
void eachKey(std::string_view list, F f) {
  while (!list.empty()) {
    // The separator is a comma with a space. Without one, the whole rest is the last name and the
    // loop ends.
    size_t comma = list.find(", ");
    f(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
  }
}

}  // namespace

std::span<const KeyRow> keyTable() {
  return kKeys;
}

Action actionOfKey(std::string_view key, bool alt, bool ctrl, Front front) {
  // Alt and Ctrl together name nothing in the table.
  std::string name = ctrl && !alt ? "Ctrl+" : alt && !ctrl ? "Alt+" : "";
  if (alt && ctrl) return Action::None;
  // The modifier becomes part of the name, so Ctrl with C looks for "Ctrl+C" and finds Quit, while
  // Ctrl with J finds nothing and does not act as a plain J.
  name += key;
  for (const KeyRow& row : kKeys) {
    if (!(row.fronts & front)) continue;
    Action found = Action::None;
    auto match = [&](std::string_view k) {
      if (k == name) found = row.action;
    };
    eachKey(row.keys, match);
    eachKey(row.also, match);
    if (found != Action::None) return found;
  }
  return Action::None;
}

bool repeats(Action action) {
  for (const KeyRow& row : kKeys)
    if (row.action == action) return row.repeats;
  return false;
}

std::string keyFromBrowser(std::string_view domKey) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {" ", "Space"},    {"Spacebar", "Space"}, {"ArrowRight", "Right"},   {"ArrowLeft", "Left"},
      {"ArrowUp", "Up"}, {"ArrowDown", "Down"}, {"PageDown", "Page Down"}, {"PageUp", "Page Up"},
      {"Escape", "Esc"}, {"Esc", "Esc"},
  };
  for (const auto& [dom, name] : kNames)
    if (domKey == dom) return std::string(name);
  // Letters are upper case in the table, so "j" and "J" both give "J". Signs such as "+" stay as
  // they are. A character of several bytes is not changed here.
  if (domKey.size() == 1)
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(domKey[0]))));
  return std::string(domKey);  // Home, End, Enter, F1 ... are the same
}

// The view points into the constant table and stays valid. It is empty when this front end has no
// key for the action; for Fullscreen it is "Alt+Enter", the part before the comma.
std::string_view keyFor(Action action, Front front) {
  for (const KeyRow& row : kKeys)
    if (row.action == action && (row.fronts & front))
      return row.keys.substr(0, row.keys.find(", "));
  return {};
}

std::vector<HelpLine> helpLines(Front front) {
  std::vector<HelpLine> lines;
  for (const KeyRow& row : kKeys)
    if (row.fronts & front) lines.push_back({row.keys, row.what});
  return lines;
}

std::string keyHelpText(Front front) {
  std::string text;
  for (const HelpLine& l : helpLines(front)) {
    // Indented under their heading, a step further than the options.
    std::string line = "    " + std::string(l.keys);
    // Pads to the column where the descriptions start, but would also cut a longer line: with the
    // indent of 4, key names have 20 characters at most.
    line.resize(24, ' ');
    text += line + std::string(l.what) + "\n";
  }
  return text;
}

std::string keyMarkdown(Front front) {
  std::string text = "| Key | What it does |\n|---|---|\n";
  for (const HelpLine& l : helpLines(front))
    text += "| " + std::string(l.keys) + " | " + std::string(l.what) + " |\n";
  return text;
}

std::vector<uint8_t> helpTextScreen() {
  constexpr int kWidth = 58, kKeysColumn = 4, kWhatColumn = 24;
  const std::vector<HelpLine> keys = helpLines(kWindow);
  // Six rows besides the keys: an edge, the title and a gap above, a gap, the closing line and an
  // edge below. With 14 keys the box is 20 rows high and starts at row 2. The screen has 25 rows,
  // so at most 19 keys fit.
  const int height = static_cast<int>(keys.size()) + 6;
  const int top = (25 - height) / 2, left = (80 - kWidth) / 2;
  std::vector<uint8_t> screen(80 * 25 * 2, 0);
  auto put = [&](int row, int col, std::string_view s, uint8_t attr) {
    // Each cell is two bytes, the character and then its attribute. Text is cut at the box's right
    // edge; rows are not checked, so callers must stay within the box's height.
    for (size_t i = 0; i < s.size() && col + int(i) < left + kWidth; ++i) {
      size_t at = size_t((top + row) * 80 + col + int(i)) * 2;
      screen[at] = static_cast<uint8_t>(s[i]);
      screen[at + 1] = attr;
    }
  };
  // The whole box is filled first, since the texts then overwrite only the cells they cover. Cells
  // outside the box stay zero.
  for (int row = 0; row < height; ++row) put(row, left, std::string(kWidth, ' '), 0x17);
  put(1, left + kKeysColumn, "plim: keys", 0x1E);
  for (size_t i = 0; i < keys.size(); ++i) {
    put(3 + int(i), left + kKeysColumn, keys[i].keys, 0x1F);
    put(3 + int(i), left + kWhatColumn, keys[i].what, 0x17);
  }
  put(height - 2, left + kKeysColumn,
      std::string(keyFor(Action::Help, kWindow)) + " again hides this", 0x17);
  return screen;
}

}  // namespace host
