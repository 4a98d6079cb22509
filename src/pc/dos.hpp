// DOS services of the emulated PC: files in the current directory, memory blocks from a
// conventional-memory heap of fixed size, console lines, the time of day and program end.
//
// Results carry the run-time error numbers a DOS program sees: 0 for success, 2 file not
// found, 3 path not found (a name that is not a plain file name), 4 too many open files,
// 5 access denied, 6 invalid handle, 25 seek error, 203 heap exhausted, 204 invalid block.
// A short read or write is not an error here: the count tells, and the caller decides.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/time.hpp"

namespace pc {

class Machine;

struct TimeOfDay {
  uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

class Dos {
 public:
  enum class Op { Open, Create, Size, Seek, Read, Write, Delete, Close, Allocate, Free };
  // A fault hook may fail any operation: it returns true to make this one fail.
  using FaultHook = std::function<bool(Op op, std::string_view name)>;

  explicit Dos(Machine& machine);
  ~Dos();

  // Files. A handle is a small positive number.
  int open(std::string_view name, int& handle);
  int create(std::string_view name, int& handle);
  int size(int handle, uint32_t& bytes);
  int seek(int handle, uint32_t position);
  int read(int handle, void* buffer, uint32_t count, uint32_t& got);
  int write(int handle, const void* buffer, uint32_t count, uint32_t& written);
  int remove(std::string_view name);
  int close(int handle);
  int openFiles() const { return static_cast<int>(files_.size()); }

  // Memory. Blocks are rounded up to whole 16-byte paragraphs against the heap's size.
  int allocate(uint32_t bytes, void*& block);
  int free(void* block, uint32_t bytes);
  uint32_t freeBytes() const { return heapBytes_ - usedBytes_; }
  uint32_t largestFreeBlock() const { return freeBytes(); }
  uint32_t heapBytes() const { return heapBytes_; }
  int liveBlocks() const { return static_cast<int>(blocks_.size()); }

  // Console: the line goes to the text screen and to the console listener.
  void writeLine(std::string_view text);

  TimeOfDay timeOfDay() const;

  [[noreturn]] void exit(int code);

  void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
  // The file named by the latest file operation (for a front end's word on a fatal stop).
  const std::string& lastFileName() const { return lastFileName_; }
  // Operations made so far (fault injection counts them).
  uint64_t operations() const { return operations_; }

  static bool validName(std::string_view name);

  // --- snapshots (part of the machine's) --------------------------------------------------
  // What the program has in DOS at one moment: its memory blocks with their contents, the
  // counters, and every file of its directory it has created or deleted so far, as it is
  // now. Taken while it holds no file open. The blocks a snapshot names are kept for this DOS
  // until it ends (a free only sets them aside), so a restore puts each back at the address
  // the program's data points to.
  struct Saved;
  bool canSave() const { return files_.empty(); }
  Saved save();
  // Closes what is open, gives back the blocks the snapshot does not name and puts its blocks
  // and files back; a file the program wrote only later goes back to what the directory held
  // before the program first changed it. False when a file could not be put back (the
  // program then meets the missing or old file as it would any other).
  bool restore(const Saved& saved);

 private:
  bool fault(Op op, std::string_view name);
  void chargeLoading(Time cost);
  struct OpenFile {
    std::FILE* file = nullptr;
    std::string name;
    bool writable = false;
  };
  // The disk cache (cost_model.hpp): for each file, the byte ranges of it that passed
  // through the cache in this run, the file used longest ago first.
  struct CachedFile {
    std::string name;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // [begin, end), sorted, apart
  };
  uint64_t bytesCached(const std::string& name, uint64_t begin, uint64_t end) const;
  void cacheRange(const std::string& name, uint64_t begin, uint64_t end);
  void uncache(const std::string& name);
  Machine& machine_;
  std::unordered_map<int, OpenFile> files_;
  std::vector<CachedFile> cache_;
  uint64_t cachedBytes_ = 0;
  int nextHandle_ = 5;  // 0 to 4 are the standard devices
  std::map<void*, uint32_t> blocks_;
  uint32_t heapBytes_;
  uint32_t usedBytes_ = 0;
  std::optional<uint64_t> diskFree_;
  uint32_t startHundredths_;
  FaultHook faultHook_;
  uint64_t operations_ = 0;
  std::string lastFileName_;

  // Records what the directory holds under a name before the program first changes it.
  void touch(std::string_view name);
  void release(void* block, uint32_t bytes);
  std::set<void*> kept_;                // blocks a snapshot names
  std::map<void*, uint32_t> setAside_;  // kept blocks the program has freed
  std::map<std::string, std::optional<std::vector<uint8_t>>> touched_;  // name: original
};

struct Dos::Saved {
  struct Block {
    void* at = nullptr;
    uint32_t bytes = 0;
    std::vector<uint8_t> contents;
  };
  struct FileImage {
    std::string name;
    std::optional<std::vector<uint8_t>> contents;  // none: no file under the name
  };
  std::vector<Block> blocks;
  std::vector<FileImage> files;
  int nextHandle = 5;
  uint32_t usedBytes = 0;
  std::optional<uint64_t> diskFree;
  uint64_t operations = 0;
  std::vector<CachedFile> cache;
  uint64_t cachedBytes = 0;
  std::string lastFileName;
  size_t bytes() const;  // memory the snapshot takes
};

}  // namespace pc
