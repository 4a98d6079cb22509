// The front ends' controls, with no display and no SDL: where a point of the show is for the
// session, and the queue that hands the PC's keys to its keyboard port one retrace at a time.
// (The keys: host/player/keys.hpp; what they do: host/player/player_state.hpp.)
#pragma once
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "host/player/player_state.hpp"
#include "host/player/session.hpp"
#include "pc/pit_pic.hpp"

namespace host {

// Where the session plays a point of the show from: power-on, a step's first frame, or the
// first frame at a tick.
PlayPoint playPointOf(const ShowPoint& point);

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
  std::vector<uint8_t> codes_;  // a few at most: a vector is smaller code than a deque
};

}  // namespace host
