// The demo's platform services: the run time's file, memory, console and clock calls over the
// emulated PC's DOS, each with the error test the program relies on. A failure ends the
// program with the run-time error line "Runtime error N at SSSS:OOOO." and exit code N.
#pragma once
#include <cstdint>
#if !(defined(__clang__) && __clang_major__ < 15)
#include <source_location>  // clang 14's own library (the web build's) has no such header
#endif
#include <string>
#include <string_view>

#include "pc/dos.hpp"
#include "pc/machine.hpp"

namespace demo {

// The machine the demo runs on. Bound by runDemo (or a test) before any service is used; the
// modules' global data is bound beside it (platform/state.hpp).
void bindMachine(pc::Machine& machine);
pc::Machine& machine();

// Run-time error numbers.
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kDiskReadError = 100;
inline constexpr uint16_t kDiskWriteError = 101;
inline constexpr uint16_t kHeapOverflow = 203;
inline constexpr uint16_t kInvalidPointer = 204;
inline constexpr uint16_t kBadFileData = 106;  // a data file whose contents cannot be used

#if defined(__clang__) && __clang_major__ < 15
// clang 14 lacks the builtin behind std::source_location (the fuzz builds use it): a stand-in
// with the same calls, filled at the call site in the same way.
struct Where {
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 const char* function = __builtin_FUNCTION(),
                                 unsigned line = __builtin_LINE(),
                                 unsigned column = __builtin_COLUMN()) noexcept {
    Where w;
    w.file_ = file, w.function_ = function, w.line_ = line, w.column_ = column;
    return w;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0, column_ = 0;
};
#else
using Where = std::source_location;
#endif

// A typed file of the run time: records of recordSize bytes.
struct File {
  int handle = -1;
  uint16_t recordSize = 1;
  std::string name;
};

void openFile(File& f, std::string_view name, uint16_t recordSize = 1, Where w = Where::current());
void createFile(File& f, std::string_view name, Where w = Where::current());
uint32_t fileSize(File& f, Where w = Where::current());  // in records
void seekFile(File& f, uint32_t record, Where w = Where::current());
void readFile(File& f, void* buffer, uint32_t records, Where w = Where::current());
void writeFile(File& f, const void* buffer, uint32_t records, Where w = Where::current());
void deleteFile(File& f, Where w = Where::current());  // the file may still be open
void closeFile(File& f, Where w = Where::current());

// Unchecked forms, for the one caller that records failures instead (the module loader):
// they give the run-time error number, 0 on success; a short read gives 100.
uint16_t tryOpenFile(File& f, std::string_view name, uint16_t recordSize = 1);
uint16_t tryReadFile(File& f, void* buffer, uint32_t records);

// Memory blocks of at most 65,536 bytes from the DOS heap; given back with the same size.
void* allocate(uint32_t bytes, Where w = Where::current());
void release(void* block, uint32_t bytes, Where w = Where::current());
template <typename T>
T* allocateAs(uint32_t bytes, Where w = Where::current()) {
  return static_cast<T*>(allocate(bytes, w));
}
uint32_t largestFreeBlock();

void writeLine(std::string_view text);
pc::TimeOfDay timeOfDay();

// Ends the program at once with the run-time error line and the number as exit code.
[[noreturn]] void fatalError(uint16_t number, Where w = Where::current());
// Ends the program with an exit code.
[[noreturn]] void endProgram(int exitCode);
// The code address that the error line shows for a call site: a segment for each source
// file and the line as offset, so the same fault always reads the same.
std::string codeAddress(Where w);

// Work to do on a fatal stop before the program ends, such as giving the timer and its
// vector back. Set by the module that changed them; null when nothing is to be done. Part of
// the binding: bindMachine clears it, so a test that binds a machine needs no owner for it.
void setFatalStopCleanup(void (*cleanup)());
using FatalStopCleanup = void (*)();
FatalStopCleanup fatalStopCleanup();  // the one set now

// The diagnostic monitor of the machine (clock and step name for the front ends).
void reportStep(std::string_view step);

}  // namespace demo
