// The one table of keys: which key does what in which front end, and the help line for it.
// The window's and the page's key handling, F1's help, --help, the page's help and the
// README's key tables are all made from it. Keys are named as people read them ("Right",
// "Page Down", "Space", "M", "Alt+Enter"); each front end names its keys the same way.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Action {
  None,
  PcKey,         // goes on to the PC's keyboard (Esc)
  Pause,         // pauses or goes on, picture and sound together
  NextPart,      // to the next part's start
  PreviousPart,  // to the start of the part shown, or the one before (see PlayerState)
  Start,         // to the start of the show
  Back,          // 5 s back
  Forward,       // 5 s on
  Mute,
  Louder,
  Quieter,
  Help,  // shows or hides the list of keys
  About,
  Screenshot,
  Fullscreen,
  Quit,  // as closing the window
};

// The front ends, as a set.
enum Front : uint8_t { kWindow = 1, kPage = 2, kBothFronts = kWindow | kPage };

struct KeyRow {
  std::string_view keys;  // as the help lists them, ", " between
  std::string_view also;  // more keys that do the same, not listed (", " between)
  Action action;
  std::string_view what;  // the help's words
  uint8_t fronts;         // where the key works
  bool repeats;           // taken again while the key is held (the keyboard's repeat)
};

std::span<const KeyRow> keyTable();

// What a key does in a front end: the key by its name as in the table, the Alt and Ctrl keys
// held with it. A key with Alt or Ctrl held does only what the table names with that modifier
// (Ctrl+F stays the browser's).
Action actionOfKey(std::string_view key, bool alt, bool ctrl, Front front);

// Whether a held key's repeats count for the action.
bool repeats(Action action);

// The name the table knows a browser's key by (KeyboardEvent.key): "ArrowRight" is "Right",
// " " is "Space", "m" is "M".
std::string keyFromBrowser(std::string_view domKey);

// The first key the help lists for the action in the front end ("" when none).
std::string_view keyFor(Action action, Front front);

// The help's lines for a front end, in the table's order.
struct HelpLine {
  std::string_view keys;
  std::string_view what;
};
std::vector<HelpLine> helpLines(Front front);

// The help as plain text lines ("    Space               pause / go on"), for --help.
std::string keyHelpText(Front front);

// The help as a markdown table ("| Key | What it does |"), as the README shows it.
std::string keyMarkdown(Front front);

// The help as a text screen: 80 x 25 character/attribute pairs, the window's keys in a box in
// the middle (attribute 1Fh), nothing elsewhere (00h).
std::vector<uint8_t> helpTextScreen();

}  // namespace host
