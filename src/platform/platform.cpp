/*
 * Gives the demo its runtime services by forwarding them to the DOS and monitor of one bound
 * machine. bindMachine has to come first, since nearly every other call goes through that pointer.
 * DOS return codes pass through check, which turns a nonzero one into a fatal stop at the caller's
 * source position; the try variants hand the code back instead.
 */
#include "platform/platform.hpp"

#include <cstdio>
#include <cstring>

namespace demo {

namespace {
pc::Machine* boundMachine = nullptr;
void (*fatalStopCleanupNow)() = nullptr;

uint16_t check(int rc, Where w) {
  if (rc != 0) fatalError(static_cast<uint16_t>(rc), w);
  return 0;
}
}  // namespace

// Keeps only a pointer, so the machine must outlive its use here. Binding also drops the cleanup,
// so a cleanup has to be set after it.
void bindMachine(pc::Machine& m) {
  boundMachine = &m;
  fatalStopCleanupNow = nullptr;
}

pc::Machine& machine() {
  return *boundMachine;
}

std::string codeAddress(Where w) {
  // CRC-16 of the file's base name gives its segment; the line gives the offset.
  const char* path = w.file_name();
  // Only the base name is hashed, so the directory a build runs in does not alter the address.
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  uint16_t crc = 0xFFFF;
  for (const char* p = base; *p; ++p) {
    crc ^= static_cast<uint8_t>(*p) << 8;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", crc, static_cast<unsigned>(w.line() & 0xFFFF));
  return text;
}

void setFatalStopCleanup(void (*cleanup)()) {
  fatalStopCleanupNow = cleanup;
}

FatalStopCleanup fatalStopCleanup() {
  return fatalStopCleanupNow;
}

void fatalError(uint16_t number, Where w) {
  if (auto cleanup = fatalStopCleanupNow) {
    // Cleared before the call, so a fatal error inside the cleanup does not run it again.
    fatalStopCleanupNow = nullptr;
    cleanup();
  }
  machine().dos().writeLine("Runtime error " + std::to_string(number) + " at " + codeAddress(w) +
                            ".");
  machine().dos().exit(number);
}

void endProgram(int exitCode) {
  machine().dos().exit(exitCode);
}

void openFile(File& f, std::string_view name, uint16_t recordSize, Where w) {
  f.recordSize = recordSize;
  f.name = std::string(name);
  check(machine().dos().open(name, f.handle), w);
}

void createFile(File& f, std::string_view name, Where w) {
  f.recordSize = 1;
  // The name is kept because deleteFile removes by name, not by handle.
  f.name = std::string(name);
  check(machine().dos().create(name, f.handle), w);
}

uint32_t fileSize(File& f, Where w) {
  uint32_t bytes = 0;
  check(machine().dos().size(f.handle, bytes), w);
  // Whole records only: 1,000 bytes at 128 a record give 7. The record size must not be zero.
  return bytes / f.recordSize;
}

void seekFile(File& f, uint32_t record, Where w) {
  // The byte offset is a 32-bit product, so it must stay below 4 GiB.
  check(machine().dos().seek(f.handle, record * uint32_t{f.recordSize}), w);
}

void readFile(File& f, void* buffer, uint32_t records, Where w) {
  if (uint16_t rc = tryReadFile(f, buffer, records)) fatalError(rc, w);
}

void writeFile(File& f, const void* buffer, uint32_t records, Where w) {
  uint32_t bytes = records * uint32_t{f.recordSize};
  uint32_t written = 0;
  check(machine().dos().write(f.handle, buffer, bytes, written), w);
  // A short write counts as a failure even when DOS returned no error.
  if (written != bytes) fatalError(kDiskWriteError, w);
}

void deleteFile(File& f, Where w) {
  check(machine().dos().remove(f.name), w);
}

void closeFile(File& f, Where w) {
  check(machine().dos().close(f.handle), w);
  f.handle = -1;
}

uint16_t tryOpenFile(File& f, std::string_view name, uint16_t recordSize) {
  f.recordSize = recordSize;
  f.name = std::string(name);
  return static_cast<uint16_t>(machine().dos().open(name, f.handle));
}

uint16_t tryReadFile(File& f, void* buffer, uint32_t records) {
  uint32_t bytes = records * uint32_t{f.recordSize};
  uint32_t got = 0;
  if (int rc = machine().dos().read(f.handle, buffer, bytes, got)) return static_cast<uint16_t>(rc);
  // Ten records of 4 bytes need all 40; 38 give kDiskReadError.
  return got == bytes ? 0 : kDiskReadError;
}

void* allocate(uint32_t bytes, Where w) {
  void* block = nullptr;
  check(machine().dos().allocate(bytes, block), w);
  return block;
}

void release(void* block, uint32_t bytes, Where w) {
  check(machine().dos().free(block, bytes), w);
}

uint32_t largestFreeBlock() {
  return machine().dos().largestFreeBlock();
}

void writeLine(std::string_view text) {
  machine().dos().writeLine(text);
}

pc::TimeOfDay timeOfDay() {
  return machine().dos().timeOfDay();
}

void reportStep(std::string_view step) {
  machine().monitor().step = std::string(step);
}

}  // namespace demo
