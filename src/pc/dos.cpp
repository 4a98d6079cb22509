#include "pc/dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/bios.hpp"
#include "pc/cost_model.hpp"
#include "pc/machine.hpp"

namespace pc {

namespace {
constexpr int kMaxOpenFiles = 15;
constexpr uint32_t kMaxBlock = 65536;

uint32_t hostTimeOfDay() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100);
}
}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine),
      heapBytes_(machine.config().heapBytes),
      diskFree_(machine.config().diskFreeBytes),
      startHundredths_(machine.config().timeOfDay ? *machine.config().timeOfDay % 8'640'000
                                                  : hostTimeOfDay()) {}

Dos::~Dos() {
  for (auto& [handle, f] : files_) std::fclose(f.file);
  for (auto& [block, bytes] : blocks_) std::free(block);
  for (auto& [block, bytes] : setAside_) std::free(block);
}

bool Dos::validName(std::string_view name) {
  // A plain DOS file name: one to eight characters, an optional extension of up to three.
  // No drive, no directory, so nothing outside the current directory can be named.
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '!' || c == '~' || c == '$';
  };
  for (char c : base)
    if (!ok(c)) return false;
  for (char c : ext)
    if (!ok(c)) return false;
  return true;
}

// Every service starts here: it is counted, charged, and may be failed by the hook.
bool Dos::fault(Op op, std::string_view name) {
  ++operations_;
  if (!name.empty()) lastFileName_.assign(name);
  // The file services take the time of the reference PC's DOS and disk (cost_model.hpp);
  // memory blocks come from the program's own heap and cost nothing here.
  if (op != Op::Allocate && op != Op::Free) {
    Time cost = cost::kDosFileCall;
    if (op == Op::Open || op == Op::Create || op == Op::Delete) cost += cost::kDosDirectoryLookup;
    chargeLoading(cost);
  }
  return faultHook_ && faultHook_(op, name);
}

void Dos::chargeLoading(Time cost) {
  if (machine_.config().chargeLoading) machine_.charge(cost);
}

uint64_t Dos::bytesCached(const std::string& name, uint64_t begin, uint64_t end) const {
  for (const CachedFile& c : cache_) {
    if (c.name != name) continue;
    uint64_t held = 0;
    for (auto [b, e] : c.ranges)
      if (b < end && e > begin) held += std::min(e, end) - std::max(b, begin);
    return held;
  }
  return 0;
}

void Dos::cacheRange(const std::string& name, uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = std::find_if(cache_.begin(), cache_.end(),
                         [&](const CachedFile& c) { return c.name == name; });
  CachedFile file{name, {}};
  if (it != cache_.end()) {
    file = std::move(*it);
    cache_.erase(it);
  }
  // The new range joins every range it touches.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (auto [b, e] : file.ranges) {
    if (e < begin || b > end) {
      ranges.push_back({b, e});
    } else {
      cachedBytes_ -= e - b;
      begin = std::min(begin, b);
      end = std::max(end, e);
    }
  }
  ranges.push_back({begin, end});
  cachedBytes_ += end - begin;
  std::sort(ranges.begin(), ranges.end());
  file.ranges = std::move(ranges);
  cache_.push_back(std::move(file));  // the file used last
  // Full: the files used longest ago leave, whole (the one just used too, if it alone is more
  // than the cache holds).
  while (cachedBytes_ > cost::kDiskCacheBytes && !cache_.empty()) {
    for (auto [b, e] : cache_.front().ranges) cachedBytes_ -= e - b;
    cache_.erase(cache_.begin());
  }
}

void Dos::uncache(const std::string& name) {
  auto it = std::find_if(cache_.begin(), cache_.end(),
                         [&](const CachedFile& c) { return c.name == name; });
  if (it == cache_.end()) return;
  for (auto [b, e] : it->ranges) cachedBytes_ -= e - b;
  cache_.erase(it);
}

int Dos::open(std::string_view name, int& handle) {
  handle = -1;
  if (fault(Op::Open, name)) return 2;
  if (!validName(name)) return 3;
  if (files_.size() >= kMaxOpenFiles) return 4;
  auto path = machine_.config().dir / std::string(name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return 5;
  // Only a plain file is a file here: a named pipe or a device under the name would block the
  // open or the reads for ever. Opened without waiting, checked, then read as usual.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 2 : 5;
  struct stat st {};
  std::FILE* f = nullptr;
  // A DOS file holds at most 4 GiB less a byte: a larger one is not taken for a smaller.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t{UINT32_MAX} ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(f = ::fdopen(fd, "rb"))) {
    ::close(fd);
    return 5;
  }
  handle = nextHandle_++;
  files_[handle] = OpenFile{f, std::string(name), false};
  return 0;
}

int Dos::create(std::string_view name, int& handle) {
  handle = -1;
  if (fault(Op::Create, name)) return 5;
  if (!validName(name)) return 3;
  if (files_.size() >= kMaxOpenFiles) return 4;
  auto path = machine_.config().dir / std::string(name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return 5;
  touch(name);
  // An existing name is replaced by a new file rather than truncated, so that a link planted
  // under it (symbolic or hard) never lets the program write outside its directory.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
      !std::filesystem::remove(path, ec))
    return 5;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOENT ? 3 : 5;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    ::close(fd);
    return 5;
  }
  uncache(std::string(name));  // a new file: what the cache held of the old one is gone
  handle = nextHandle_++;
  files_[handle] = OpenFile{f, std::string(name), true};
  return 0;
}

int Dos::size(int handle, uint32_t& bytes) {
  auto it = files_.find(handle);
  if (fault(Op::Size, it == files_.end() ? "" : it->second.name)) return 6;
  if (it == files_.end()) return 6;
  struct stat st {};
  std::fflush(it->second.file);
  if (fstat(fileno(it->second.file), &st) != 0) return 6;
  bytes = static_cast<uint32_t>(st.st_size);
  return 0;
}

int Dos::seek(int handle, uint32_t position) {
  auto it = files_.find(handle);
  if (fault(Op::Seek, it == files_.end() ? "" : it->second.name)) return 25;
  if (it == files_.end()) return 6;
  if (std::fseek(it->second.file, static_cast<long>(position), SEEK_SET) != 0) return 25;
  return 0;
}

int Dos::read(int handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto it = files_.find(handle);
  bool injected = fault(Op::Read, it == files_.end() ? "" : it->second.name);
  if (it == files_.end()) return 6;
  uint32_t want = injected ? count / 2 : count;
  const long at = std::ftell(it->second.file);
  got = static_cast<uint32_t>(std::fread(buffer, 1, want, it->second.file));
  // What the cache holds comes from memory; the rest from the disk, and into the cache.
  const uint64_t begin = at < 0 ? 0 : static_cast<uint64_t>(at);
  const uint64_t hits = at < 0 ? 0 : bytesCached(it->second.name, begin, begin + got);
  chargeLoading(cost::cacheHitCost(hits) + cost::diskTransferCost(got - hits));
  if (at >= 0) cacheRange(it->second.name, begin, begin + got);
  return 0;
}

int Dos::write(int handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  auto it = files_.find(handle);
  bool injected = fault(Op::Write, it == files_.end() ? "" : it->second.name);
  if (it == files_.end()) return 6;
  if (!it->second.writable) return 5;
  std::FILE* f = it->second.file;
  uint32_t allowed = injected ? count / 2 : count;
  const long at = std::ftell(f);
  if (diskFree_) {
    // Only growth of the file takes disk space.
    long pos = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    uint64_t grow = pos + static_cast<long>(allowed) > end ? pos + allowed - end : 0;
    if (grow > *diskFree_) allowed = static_cast<uint32_t>(end - pos + *diskFree_);
  }
  written = static_cast<uint32_t>(std::fwrite(buffer, 1, allowed, f));
  if (std::fflush(f) != 0) {
    // The host refused the data (a full disk): none of this write is taken as stored.
    written = 0;
    std::clearerr(f);
  }
  if (diskFree_) {
    long end = std::ftell(f);
    (void)end;
    *diskFree_ -= std::min<uint64_t>(*diskFree_, written);
  }
  chargeLoading(cost::diskTransferCost(written));
  // Written bytes stay in the cache (it writes behind).
  if (at >= 0)
    cacheRange(it->second.name, static_cast<uint64_t>(at), static_cast<uint64_t>(at) + written);
  return 0;
}

int Dos::remove(std::string_view name) {
  if (fault(Op::Delete, name)) return 5;
  if (!validName(name)) return 3;
  auto path = machine_.config().dir / std::string(name);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return 2;
  touch(name);
  if (!std::filesystem::remove(path, ec)) return 5;
  uncache(std::string(name));
  return 0;
}

int Dos::close(int handle) {
  auto it = files_.find(handle);
  if (fault(Op::Close, it == files_.end() ? "" : it->second.name)) return 6;
  if (it == files_.end()) return 6;
  int rc = std::fclose(it->second.file) == 0 ? 0 : 101;
  files_.erase(it);
  return rc;
}

int Dos::allocate(uint32_t bytes, void*& block) {
  block = nullptr;
  if (fault(Op::Allocate, "")) return 203;
  if (bytes == 0 || bytes > kMaxBlock) return 203;
  uint32_t rounded = (bytes + 15) & ~15u;
  if (rounded > freeBytes()) return 203;
  // Each block is its own host allocation, so that a stray access past its end is caught by
  // the host's tools; fresh memory reads as zero.
  block = std::calloc(bytes, 1);
  if (!block) return 203;
  usedBytes_ += rounded;
  blocks_[block] = bytes;
  return 0;
}

int Dos::free(void* block, uint32_t bytes) {
  if (fault(Op::Free, "")) return 204;
  auto it = blocks_.find(block);
  if (it == blocks_.end() || it->second != bytes) return 204;
  usedBytes_ -= (bytes + 15) & ~15u;
  blocks_.erase(it);
  release(block, bytes);
  return 0;
}

void Dos::release(void* block, uint32_t bytes) {
  if (kept_.count(block))
    setAside_[block] = bytes;
  else
    std::free(block);
}

// --- snapshots -----------------------------------------------------------------------------

namespace {

// The contents of a regular file; none when there is no regular file under the name.
std::optional<std::vector<uint8_t>> readRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular)
    return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Puts a file under the name as create() makes one (a new file, never written through a link),
// or removes the name; a directory under it is left alone.
bool putRegularFile(const std::filesystem::path& path,
                    const std::optional<std::vector<uint8_t>>& contents) {
  std::error_code ec;
  auto type = std::filesystem::symlink_status(path, ec).type();
  if (type == std::filesystem::file_type::directory) return false;
  if (type != std::filesystem::file_type::not_found && !std::filesystem::remove(path, ec))
    return false;
  if (!contents) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < contents->size()) {
    ssize_t n = ::write(fd, contents->data() + done, contents->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == contents->size();
}

}  // namespace

void Dos::touch(std::string_view name) {
  std::string key(name);
  if (!touched_.count(key)) touched_[key] = readRegularFile(machine_.config().dir / key);
}

size_t Dos::Saved::bytes() const {
  size_t n = sizeof *this;
  for (const Block& b : blocks) n += sizeof b + b.contents.size();
  for (const FileImage& f : files)
    n += sizeof f + f.name.size() + (f.contents ? f.contents->size() : 0);
  for (const CachedFile& f : cache) n += sizeof f + f.ranges.size() * sizeof f.ranges[0];
  return n;
}

Dos::Saved Dos::save() {
  Saved s;
  for (auto& [block, bytes] : blocks_) {
    kept_.insert(block);
    const auto* p = static_cast<const uint8_t*>(block);
    s.blocks.push_back({block, bytes, std::vector<uint8_t>(p, p + bytes)});
  }
  for (auto& [name, original] : touched_)
    s.files.push_back({name, readRegularFile(machine_.config().dir / name)});
  s.nextHandle = nextHandle_;
  s.usedBytes = usedBytes_;
  s.diskFree = diskFree_;
  s.operations = operations_;
  s.cache = cache_;
  s.cachedBytes = cachedBytes_;
  s.lastFileName = lastFileName_;
  return s;
}

bool Dos::restore(const Saved& s) {
  for (auto& [handle, f] : files_) std::fclose(f.file);
  files_.clear();
  std::set<void*> named;
  for (const Saved::Block& b : s.blocks) named.insert(b.at);
  for (auto it = blocks_.begin(); it != blocks_.end();) {
    if (named.count(it->first)) {
      ++it;
      continue;
    }
    release(it->first, it->second);
    it = blocks_.erase(it);
  }
  for (const Saved::Block& b : s.blocks) {
    setAside_.erase(b.at);
    blocks_[b.at] = b.bytes;
    std::memcpy(b.at, b.contents.data(), b.bytes);
  }
  bool ok = true;
  for (auto& [name, original] : touched_) {
    const std::optional<std::vector<uint8_t>>* contents = &original;
    for (const Saved::FileImage& f : s.files)
      if (f.name == name) contents = &f.contents;
    ok = putRegularFile(machine_.config().dir / name, *contents) && ok;
  }
  nextHandle_ = s.nextHandle;
  usedBytes_ = s.usedBytes;
  diskFree_ = s.diskFree;
  operations_ = s.operations;
  cache_ = s.cache;
  cachedBytes_ = s.cachedBytes;
  lastFileName_ = s.lastFileName;
  return ok;
}

void Dos::writeLine(std::string_view text) {
  machine_.bios().writeTextLine(text);
  if (machine_.consoleListener()) machine_.consoleListener()(text);
}

TimeOfDay Dos::timeOfDay() const {
  uint64_t elapsed = static_cast<uint64_t>(machine_.now() / 10'000'000'000);  // hundredths
  uint32_t h = static_cast<uint32_t>((startHundredths_ + elapsed) % 8'640'000);
  TimeOfDay t;
  t.hundredths = static_cast<uint8_t>(h % 100);
  t.seconds = static_cast<uint8_t>(h / 100 % 60);
  t.minutes = static_cast<uint8_t>(h / 6000 % 60);
  t.hours = static_cast<uint8_t>(h / 360000);
  return t;
}

void Dos::exit(int code) {
  throw ProgramEnd{code};
}

}  // namespace pc
