#include "host/player/outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "assets/data_files.hpp"
#include "host/player/signals.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

// Written by the demo in its directory: the module at music start (left there), and the
// start-up tables, each deleted by the part that reads it.
constexpr const char* kScratch[] = {"saurkrau.t", "brattwur.st1", "brattwur.st2"};
constexpr const char* kModule = "mastkatt.mod";

struct Names {
  std::vector<const char*> data, all;
  Names() {
    for (const assets::DataFile& f : assets::dataFiles()) data.push_back(f.name);
    all = data;
    all.push_back(kModule);
    all.insert(all.end(), std::begin(kScratch), std::end(kScratch));
  }
};

const Names& names() {
  static const Names n;
  return n;
}

// A few random letters for temporary names; collisions are caught by O_EXCL and retried.
std::string randomToken() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string token(8, 'x');
  for (char& c : token) c = kLetters[generator() % (sizeof kLetters - 1)];
  return token;
}

long nameMax(const fs::path& dir) {
  long n = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? n : 255;
}

// PREFIX + name, cut (at a character boundary) so that it fits the directory's name limit.
std::string fittedName(const fs::path& dir, const std::string& prefix, const std::string& name) {
  size_t room = static_cast<size_t>(nameMax(dir));
  std::string tail = name;
  if (prefix.size() + tail.size() > room) {
    size_t keep = room > prefix.size() ? room - prefix.size() : 0;
    while (keep > 0 && keep < tail.size() &&
           (static_cast<unsigned char>(tail[keep]) & 0xC0) == 0x80)
      --keep;
    tail.resize(keep);
  }
  return prefix + tail;
}

const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A frame's name: six digits or more, then ".png".
bool isFrameName(const std::string& name) {
  if (name.size() < 10 || name.substr(name.size() - 4) != ".png") return false;
  return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

// Where a name lands: its directory (by device and inode, so two spellings of one directory
// agree) and the name in it.
struct Place {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool sameDir(const Place& o) const { return dev == o.dev && ino == o.ino; }
};

std::string checkDirectory(const fs::path& dir, const std::string& what, Place* place) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return what + " " + dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return what + " " + dir.string() + " is not a directory";
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return what + " " + dir.string() + " cannot be written: " + std::strerror(errno);
  if (place) {
    place->dev = st.st_dev;
    place->ino = st.st_ino;
  }
  return {};
}

struct Named {
  std::string option;
  fs::path file;
  Place place;
};

std::string checkFile(const fs::path& file, const std::string& option, Place& place) {
  std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..")
    return option + " " + file.string() + " names a directory, not a file";
  if (name.rfind(kTemporaryPrefix, 0) == 0)
    return option + " " + file.string() + ": names beginning with \"" +
           std::string(kTemporaryPrefix) + "\" are plim's temporary files; choose another name";
  fs::path parent = file.parent_path();
  if (auto e = checkDirectory(parent, "the directory of " + option + ",", &place); !e.empty())
    return e;
  place.name = name;
  if (static_cast<long>(name.size()) > nameMax(parent))
    return option + " " + file.string() + ": " + std::strerror(ENAMETOOLONG);
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return option + " " + file.string() + " is " + kindOf(st.st_mode) +
           "; plim writes only regular files of its own (choose another name)";
  return {};
}

}  // namespace

std::span<const char* const> demoFileNames() {
  return names().all;
}
std::span<const char* const> dataFileNames() {
  return names().data;
}
std::span<const char* const> scratchFileNames() {
  return kScratch;
}
const char* moduleFileName() {
  return kModule;
}

std::string writeError(const fs::path& file, int err) {
  return "cannot write " + file.string() + ": " + std::strerror(err);
}

std::string checkOutputs(const Options& o) {
  Place demoDir;
  if (auto e = checkDirectory(o.dir, o.dirGiven ? "--dir" : "the current directory", &demoDir);
      !e.empty()) {
    // Without --dir the current directory serves because it holds the data files.
    if (!o.dirGiven)
      e += "; the demo writes its module and scratch files beside its data files: run plim from "
           "a directory you can write (it then plays from a private copy of its built-in data "
           "files), or give --dir DIR with a copy of the data files you can write";
    return e;
  }

  std::vector<Named> files;
  for (const Shot& s : o.shots) files.push_back({"--shot", s.file, {}});
  if (o.wav) files.push_back({"--wav", *o.wav, {}});
  if (o.musicTrace) files.push_back({"--music-trace", *o.musicTrace, {}});
  if (o.video) files.push_back({"--video", *o.video, {}});
  for (Named& f : files)
    if (auto e = checkFile(f.file, f.option, f.place); !e.empty()) return e;

  for (size_t i = 0; i < files.size(); ++i) {
    const Named& f = files[i];
    for (size_t j = 0; j < i; ++j)
      if (files[j].place.sameDir(f.place) && files[j].place.name == f.place.name)
        return files[j].option + " and " + f.option + " both name " + f.file.string() +
               "; give each output its own name";
    if (f.place.sameDir(demoDir))
      for (const char* name : demoFileNames())
        if (equalNoCase(f.place.name, name))
          return f.option + " " + f.file.string() + " is the demo's own file " + name +
                 " in its directory (--dir); choose another name";
  }

  if (o.framesDir) {
    Place named;
    fs::path parent = o.framesDir->parent_path();
    if (auto e = checkDirectory(parent, "the directory of --frames,", &named); !e.empty()) return e;
    named.name = o.framesDir->filename().string();
    for (const Named& f : files)
      if (f.place.sameDir(named) && f.place.name == named.name)
        return f.option + " and --frames both name " + f.file.string() +
               "; give each output its own name";
    if (named.sameDir(demoDir))
      for (const char* name : demoFileNames())
        if (equalNoCase(named.name, name))
          return "--frames " + o.framesDir->string() + " is the demo's own file " + name +
                 " in its directory (--dir); choose another name";
    // A directory that does not exist yet is made when the run starts (FrameFiles::open).
    struct stat st {};
    if (::lstat(o.framesDir->c_str(), &st) != 0) {
      if (errno != ENOENT) return "--frames " + o.framesDir->string() + ": " + std::strerror(errno);
      return {};
    }
    Place frames;
    if (auto e = checkDirectory(*o.framesDir, "--frames", &frames); !e.empty()) return e;
    for (const Named& f : files)
      if (f.place.sameDir(frames) && isFrameName(f.place.name))
        return f.option + " " + f.file.string() +
               " is a name --frames gives a picture; choose another name or directory";
  }
  return {};
}

// --- OutputFile ---------------------------------------------------------------------------

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    // The signal handler holds a pointer to the text, and a moved string may keep its
    // characters elsewhere: the moved text is registered anew.
    if (other.slot_ >= 0) signals::release(other.slot_);
    file_ = std::move(other.file_);
    temporary_ = std::move(other.temporary_);
    temporaryText_ = std::move(other.temporaryText_);
    stream_ = std::exchange(other.stream_, nullptr);
    pending_ = std::exchange(other.pending_, false);
    error_ = other.error_;
    slot_ = other.slot_ >= 0 ? signals::track(temporaryText_.c_str()) : -1;
    other.slot_ = -1;
  }
  return *this;
}

std::string OutputFile::open(const fs::path& file, std::string temporaryName) {
  discard();
  file_ = file;
  error_ = 0;
  fs::path dir = file.parent_path();
  bool generated = temporaryName.empty();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = generated
                           ? fittedName(dir, std::string(kTemporaryPrefix) + randomToken() + ".",
                                        file.filename().string())
                           : temporaryName;
    temporary_ = dir / name;
    int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && generated) continue;
      return writeError(file, errno);
    }
    pending_ = true;
    temporaryText_ = temporary_.string();
    if (generated) slot_ = signals::track(temporaryText_.c_str());
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      int err = errno;
      ::close(fd);
      discard();
      return writeError(file, err);
    }
    return {};
  }
  return writeError(file, EEXIST);
}

std::string OutputFile::fail(int err) {
  if (error_ == 0) error_ = err ? err : EIO;
  return writeError(file_, error_);
}

std::string OutputFile::write(const void* data, size_t bytes) {
  if (error_) return writeError(file_, error_);
  if (!stream_) return fail(EBADF);
  if (bytes > 0 && std::fwrite(data, 1, bytes, stream_) != bytes) return fail(errno);
  return {};
}

std::string OutputFile::close() {
  if (!stream_) return error_ ? writeError(file_, error_) : std::string{};
  bool ok = error_ == 0;
  if (std::fflush(stream_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  if (std::fclose(stream_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  stream_ = nullptr;
  return ok ? std::string{} : writeError(file_, error_);
}

std::string OutputFile::commit() {
  if (!pending_) return {};
  if (auto e = close(); !e.empty()) {
    discard();
    return e;
  }
  // What stands under the final name now must still be ours to replace.
  struct stat st {};
  if (::lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::string e = file_.string() + " is now " + kindOf(st.st_mode) + "; it was left as it is";
    discard();
    return "cannot write " + e;
  }
  if (std::rename(temporary_.c_str(), file_.c_str()) != 0) {
    int err = errno;
    discard();
    return writeError(file_, err);
  }
  pending_ = false;
  signals::release(slot_);
  slot_ = -1;
  return {};
}

void OutputFile::discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (pending_) ::unlink(temporary_.c_str());
  pending_ = false;
  signals::release(slot_);
  slot_ = -1;
}

// --- FrameFiles ---------------------------------------------------------------------------

std::string FrameFiles::open(const fs::path& dir) {
  discard();
  made_ = false;
  if (::mkdir(dir.c_str(), 0777) == 0)
    made_ = true;
  else if (errno != EEXIST)
    return "cannot make the --frames directory " + dir.string() + ": " + std::strerror(errno);
  dir_ = dir;
  dirText_ = dir.string();
  prefix_ = std::string(kTemporaryPrefix) + randomToken() + ".";
  count_ = 0;
  open_ = true;
  signals::trackSeries(dirText_.c_str(), prefix_.c_str(), ".png");
  return {};
}

fs::path FrameFiles::finalName(uint64_t n) const {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
  return dir_ / name;
}

fs::path FrameFiles::temporaryName(uint64_t n) const {
  return dir_ / (prefix_ + finalName(n).filename().string());
}

std::string FrameFiles::add(const std::function<std::string(OutputFile&)>& writeInto) {
  // Counted before the file exists, so that a signal never misses it.
  signals::setSeriesCount(count_ + 1);
  OutputFile file;
  std::string e = file.open(finalName(count_), temporaryName(count_).filename().string());
  if (e.empty()) e = writeInto(file);
  if (e.empty()) e = file.close();
  if (!e.empty()) {
    signals::setSeriesCount(count_);
    return e;  // the file removes its temporary
  }
  file.pending_ = false;  // kept under its temporary name until commit()
  ++count_;
  return {};
}

std::string FrameFiles::commit() {
  if (!open_) return {};
  std::string error;
  for (uint64_t n = 0; n < count_ && error.empty(); ++n) {
    fs::path target = finalName(n);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      error = "cannot write " + target.string() + ": it is " + kindOf(st.st_mode) +
              "; it was left as it is";
  }
  for (uint64_t n = 0; n < count_ && error.empty(); ++n)
    if (std::rename(temporaryName(n).c_str(), finalName(n).c_str()) != 0)
      error = writeError(finalName(n), errno);
  if (!error.empty()) {
    discard();
    return error;
  }
  count_ = 0;
  made_ = false;  // the directory is an output now
  discard();
  return {};
}

void FrameFiles::discard() {
  if (!open_) return;
  for (uint64_t n = 0; n < count_; ++n) ::unlink(temporaryName(n).c_str());
  count_ = 0;
  signals::trackSeries(nullptr, nullptr, nullptr);
  if (made_) ::rmdir(dir_.c_str());
  made_ = false;
  open_ = false;
}

}  // namespace host
