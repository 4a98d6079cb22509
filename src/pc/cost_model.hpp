// The whole cost model of the emulated PC, in one place.
//
// The demo's own computation takes no virtual time: the clock moves only when the program
// waits on the hardware or does something charged here. Every figure is that of one reference
// PC of the early 1990s:
//
//   an Intel 486DX2 at 66 MHz with its built-in coprocessor, a VESA local-bus VGA card, an ISA
//   bus for everything else, and an IDE disk of 3,600 rpm with 35 sectors of 512 bytes a track,
//   under DOS with a disk cache (SMARTDRV) that reads whole tracks ahead and writes behind.
#pragma once
#include <cstddef>
#include <cstdint>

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

// A BIOS mode set reprograms the CRTC and loads all 256 DAC entries through the ports.
inline constexpr Time kModeSet = 800 * kPortAccess;

// --- DOS file services -------------------------------------------------------------------------

// Every file call (open, create, size, seek, read, write, delete, close) goes through INT 21h:
// the entry into DOS, the handle's file table entry, the cache's lookup and the way back, about
// 3,300 processor clocks, 50 us. A record-by-record read pays it for each record.
inline constexpr Time kDosFileCall = 50 * kPicosPerMicro;

// A call that looks a name up in the directory (open, create, delete) also parses the name and
// searches the directory's sectors in the cache, and create and delete change the directory
// entry and the FAT: about 33,000 clocks more, 0.5 ms.
inline constexpr Time kDosDirectoryLookup = 500 * kPicosPerMicro;

// Bytes read or written move at the disk's rate: 35 sectors of 512 bytes pass the head in one
// turn of 1/60 s, 1,075,200 bytes a second (64,000 bytes in 60 ms). The cache reads ahead by
// whole tracks and writes behind, so a file read or written from start to end costs no seeks.
inline constexpr Time kDiskBytesPerSecond = 35 * 512 * 60;
constexpr Time diskTransferCost(uint64_t bytes) {
  return static_cast<Time>(bytes * kPicosPerSecond / kDiskBytesPerSecond);
}

// --- the demo's own heavy work -----------------------------------------------------------------

// Processor time of work a viewer waits on (the start-up tables, a part's unpacking, tiling
// and tables, a deliberate pause), charged per unit through Machine::spend. Each figure is in
// clocks of the 66 MHz processor, counted from the 486's instruction timings for the code a
// compiler of the time makes of the loop: its coprocessor instructions, the run time's
// conversions to and from the six-byte real, and the loop's own loads, stores and index work.
// Work below a millisecond a part (palette ramps, the closing part's zoom tables, copying the
// built-in mesh) is not charged.
inline constexpr int64_t kProcessorHz = 66'000'000;

enum class Work : uint8_t {
  // One entry of a start-up tunnel table: a division (73 clocks), an arctangent (FPATAN, about
  // 260), the scaling to angle steps and its rounding (about 150), a cosine (FCOS, about 300)
  // with its division and rounding (about 150), the store of the arctangent as a six-byte real
  // and its load back through the run time (about 300) and the loop (about 70): 1,300 clocks.
  TableEntry,
  // One degree of the 3D engine's sine and cosine tables: FSIN and FCOS (about 300 each), the
  // degree-to-radian scaling, two multiplications by 16,384, two roundings and stores, and
  // the loop: 1,000 clocks.
  TrigDegree,
  // One number from the random generator, stored: the 32-bit seed step takes three 16-bit
  // multiplications and the carries (about 60 clocks), the range one more (about 20), the
  // call and return about 25, the loop and its store about 15: 120 clocks.
  RandomDraw,
  // One byte out of the run-length decoder of packed pictures and the font sheet: the code
  // byte's load and test, the store through a far pointer and the counters: 20 clocks.
  UnpackedByte,
  // One byte placed by a part's own loop into a texture or a height map (tiling, colour
  // scaling): two index computations by division, a load and a far store: 25 clocks.
  TextureByte,
  // One byte of a surface smoothing pass: four neighbour loads with their address wrap,
  // the sum, the shift, the test and the store: 30 clocks.
  SmoothedByte,
};

constexpr int64_t clocksPerUnit(Work work) {
  switch (work) {
    case Work::TableEntry:
      return 1'300;
    case Work::TrigDegree:
      return 1'000;
    case Work::RandomDraw:
      return 120;
    case Work::UnpackedByte:
      return 20;
    case Work::TextureByte:
      return 25;
    case Work::SmoothedByte:
      return 30;
  }
  return 0;
}

// The processor time of `units` units of a work.
constexpr Time workCost(Work work, uint64_t units) {
  return static_cast<Time>(static_cast<__int128>(clocksPerUnit(work)) * units * kPicosPerSecond /
                           kProcessorHz);
}

}  // namespace pc::cost
