// The front ends' controls, with no display and no SDL: what the keys do and the help that
// lists them, the demo's parts and where each begins (for going to the next or previous one),
// and the queue that hands the PC's keys to its keyboard port one retrace at a time. (Which
// SDL key is which action: host/window.hpp.)
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/session.hpp"
#include "pc/pit_pic.hpp"

namespace host {

enum class Action {
  None,
  PcKey,         // Esc: goes on to the PC's keyboard
  Pause,         // Space: pauses or resumes picture and sound together
  NextPart,      // Page Down, Right
  PreviousPart,  // Page Up, Left
  FirstPart,     // Home: from the start
  Mute,          // M
  Louder,        // +
  Quieter,       // -
  Help,          // F1: shows or hides the list of keys
  Screenshot,    // F12
  Fullscreen,    // Alt+Enter
  Quit,          // Q, Ctrl+C: as closing the window
};

// Whether the action is taken again while its key is held (the keyboard's repeat).
bool repeats(Action action);

// The keys as the help shows them, in order.
struct KeyHelp {
  std::string_view keys;
  std::string_view what;
};
std::span<const KeyHelp> keyHelp();

// The list of keys as text lines, for --help.
std::string keyHelpText();

// The help as a text screen: 80 x 25 character/attribute pairs, the list of keys in a box in
// the middle (attribute 1Fh), nothing elsewhere (00h).
std::vector<uint8_t> helpTextScreen();

// One part of the show: the program's step that runs it and the clock tick during which that
// step begins, in a run from power-on.
struct Part {
  std::string_view name;
  std::string_view step;
  uint32_t firstTick;
};
std::span<const Part> parts();

// The part a step belongs to: its index in parts(), the one before for steps between parts,
// none before the first.
std::optional<size_t> partOfStep(std::string_view step);

// Where a part's first frame is.
PlayPoint partStart(size_t part);

// Where Next, Previous and First go from the part shown (none: before the first part), and
// the part that will then be shown (none for the start). None when there is nowhere to go
// (Next from the last part).
struct Seek {
  PlayPoint point;
  std::optional<size_t> part;
};
std::optional<Seek> seekTarget(Action action, std::optional<size_t> shownPart);

// Scan codes from the window on their way to the PC's keyboard port. The port holds one code
// at a time and the program reads it once a frame, so one code goes in per retrace: a key
// pressed and released within a frame still reads as held for one.
class KeyQueue {
 public:
  void add(std::span<const uint8_t> codes);
  // At a retrace: the oldest waiting code goes to the port.
  void deliver(pc::Keyboard& keyboard);

 private:
  std::mutex lock_;
  std::deque<uint8_t> codes_;
};

}  // namespace host
