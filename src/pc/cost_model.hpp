// The whole cost model of the emulated PC, in one place.
//
// The demo's own computation takes no virtual time: the clock moves only when the program
// waits on the hardware or does something charged here. The constants are those of a
// typical ISA-bus machine of the early 1990s.
#pragma once
#include "pc/time.hpp"

namespace pc::cost {

// Every port access (in or out, byte or word) is one ISA I/O cycle of about 1 us. Palette
// passes that run back to back (256 entries x 4 accesses) therefore take about 1 ms each.
inline constexpr Time kPortAccess = 1 * kPicosPerMicro;

// A page copied to video memory by a frame cycle that has not polled the retrace since its
// previous copy is charged this much, so that an unpaced frame loop runs at a rate of the
// era (75 frames per second) rather than at host speed. A copy that follows a retrace wait
// costs nothing extra: the wait already paced it.
inline constexpr Time kUnpacedPageCopy = kPicosPerSecond / 75;

}  // namespace pc::cost

namespace pc::cost {
// A BIOS mode set reprograms the CRTC and loads all 256 DAC entries through the ports.
inline constexpr Time kModeSet = 800 * kPortAccess;
}  // namespace pc::cost
