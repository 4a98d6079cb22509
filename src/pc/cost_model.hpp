// The whole cost model of the emulated PC, in one place.
//
// The demo's own computation takes no virtual time: the clock moves only when the program
// waits on the hardware or does something charged here. The constants are those of a
// typical ISA-bus machine of the early 1990s.
#pragma once
#include <cstddef>

#include "pc/time.hpp"

namespace pc::cost {

// Every port access (in or out, byte or word) is one ISA I/O cycle of about 1 us. Palette
// passes that run back to back (256 entries x 4 accesses) therefore take about 1 ms each.
inline constexpr Time kPortAccess = 1 * kPicosPerMicro;

// Writing to video memory goes at the speed of a local-bus VGA card of the time, about
// 25.6 MB/s: a whole 64,000-byte page takes 2.5 ms. So a frame drawn right at the start of a
// retrace is on the screen well after the retrace pulse ends, and a wait that returns while a
// retrace is in progress cannot let two frames through one pulse.
inline constexpr Time kVideoMemoryBytesPerSecond = 25'600'000;
constexpr Time videoCopyCost(size_t bytes) {
  return static_cast<Time>(bytes) * kPicosPerSecond / kVideoMemoryBytesPerSecond;
}

// A page copied to video memory by a frame cycle that has not polled the retrace since its
// previous copy stands for a whole frame of drawing: the copy and the frame together are
// charged this much, so that an unpaced frame loop runs at a rate of the era (75 frames per
// second) rather than at host speed. A copy that follows a retrace wait costs only the copy:
// the wait already paced the frame.
inline constexpr Time kUnpacedPageCopy = kPicosPerSecond / 75;

}  // namespace pc::cost

namespace pc::cost {
// A BIOS mode set reprograms the CRTC and loads all 256 DAC entries through the ports.
inline constexpr Time kModeSet = 800 * kPortAccess;
}  // namespace pc::cost
