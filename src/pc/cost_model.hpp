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

// Bytes that come from the disk, or go to it, move at the disk's rate: 35 sectors of 512 bytes
// pass the head in one turn of 1/60 s, 1,075,200 bytes a second (64,000 bytes in 60 ms). The
// cache reads ahead by whole tracks, so a file read from start to end costs no seeks. It also
// writes behind, which spares the program the wait for the head but not the transfer: an IDE
// disk of the time takes every byte through the processor (programmed I/O), now or when the
// cache flushes, so a write is charged at the disk's rate too.
inline constexpr Time kDiskBytesPerSecond = 35 * 512 * 60;
constexpr Time diskTransferCost(uint64_t bytes) {
  return static_cast<Time>(bytes * kPicosPerSecond / kDiskBytesPerSecond);
}

// The cache keeps what passed through it in this run, read or written, up to its size: 1 MB
// of extended memory, what SMARTDRV takes by default on a PC with 4 MB. When it is full the
// files used longest ago leave it. A read of bytes it holds is a copy out of extended memory
// into the program's buffer instead of a transfer from the disk: on the 486's 33 MHz bus a
// line of 16 bytes comes in as one burst of about 11 bus clocks and goes out as four
// double-word writes of about 3 each, some 23 bus clocks for 16 bytes: about 22 MB a second,
// 64,000 bytes in 2.9 ms.
inline constexpr uint64_t kDiskCacheBytes = 1024 * 1024;
inline constexpr Time kCacheBytesPerSecond = 22'000'000;
constexpr Time cacheHitCost(uint64_t bytes) {
  return static_cast<Time>(bytes * kPicosPerSecond / kCacheBytesPerSecond);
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
  // One texel of a texture tiled from a picture (the title, story and greetings parts): the
  // picture's column u mod 128 and row v mod 64 as two 16-bit divisions, each 24 clocks with
  // its dividend, zeroed high word and divisor loaded (about 3 more): 54; the picture's
  // offset (the row times 128 plus the column) and the texel's (v times 256 plus u), the
  // multiplications by powers of two as shifts, with the loop variables loaded from memory:
  // 10; the byte loaded through the picture's far pointer and stored through the texture's,
  // LES and MOV for each: 14; the inner loop's counter in memory, its test and jump: 7:
  // 85 clocks.
  TiledTexel,
  // One byte of the bump map's relief repeated over its height map: no division (the
  // address wraps in 16 bits), but the whole address 256 x (64q + r + 1) + 64m + s - 1 made
  // again for every byte from the four loop variables in memory, shifts and adds: 14; the
  // relief's offset r x 64 + s: 5; the far load and the far store: 14; the loop: 7:
  // 40 clocks.
  ReliefByte,
  // One byte of a picture's colours scaled in place (the greetings' 16 x p mod 256): one far
  // pointer for the load and the store (LES, 6); the byte read, shifted by four and written
  // back (MOV, SHL, MOV: 4); the index, the loop variable loaded and added (2); the loop's
  // counter in memory, its test and jump (7): 19, about 20 clocks.
  ScaledColourByte,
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
    case Work::TiledTexel:
      return 85;
    case Work::ReliefByte:
      return 40;
    case Work::ScaledColourByte:
      return 20;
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
