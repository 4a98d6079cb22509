/*
 * Writes the run's outputs under temporary names and gives them their final names at the end, so
 * that a run that fails leaves earlier files in place. checkOutputs() vets the names before
 * anything is made. An OutputFile is opened, written and finished, then renamed by commit()
 * through a Replacement of one step. FrameFiles does the same for a numbered series: add() per
 * picture, stage() to put its renames into a shared Replacement, then committed(). Temporaries are
 * registered with the signals code while they exist, and discard() removes those still pending.
 */
#include "host/player/outputs.hpp"

#include <dirent.h>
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

// The demo's file names: all is data, then the module, then the scratch files. Only pointers are
// kept, so the texts must outlive the lists.
struct Names {
  std::vector<const char*> data, all;
  Names() {
    for (const assets::DataFile& f : assets::dataFiles()) data.push_back(f.name);
    all = data;
    all.push_back(kModule);
    all.insert(all.end(), std::begin(kScratch), std::end(kScratch));
  }
};

// Built at the first call and kept to the end of the program, so the spans made from it stay
// valid.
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
  // The - 1 leaves out the text's closing zero byte.
  for (char& c : token) c = kLetters[generator() % (sizeof kLetters - 1)];
  return token;
}

long nameMax(const fs::path& dir) {
  // pathconf() gives -1 for an error and also for "no limit"; 255 serves for both.
  long n = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? n : 255;
}

// PREFIX + name, cut (at a character boundary) so that it fits the directory's name limit.
std::string fittedName(const fs::path& dir, const std::string& prefix, const std::string& name) {
  size_t room = static_cast<size_t>(nameMax(dir));
  std::string tail = name;
  if (prefix.size() + tail.size() > room) {
    size_t keep = room > prefix.size() ? room - prefix.size() : 0;
    // tail[keep] is the first byte cut off. In UTF-8 a byte of the form 10xxxxxx continues a
    // character, so the cut moves back until it falls before a character's first byte. With room
    // 255 and a prefix of 20 bytes, at most 235 bytes of the name stay.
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

// Used for the demo's own names, so that "MASTKATT.MOD" is refused as an output too: on a file
// system that ignores case it is the same file.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The names in a directory (without "." and ".."); false when it cannot be read.
bool namesIn(const fs::path& dir, std::vector<std::string>& names, int& err) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    err = errno;
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  // readdir() gives no set order; sorted, the messages name the same file each time.
  std::sort(names.begin(), names.end());
  return true;
}

// Where a name lands: its directory (by device and inode, so two spellings of one directory
// agree) and the name in it.
struct Place {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool sameDir(const Place& o) const { return dev == o.dev && ino == o.ino; }
};

// Empty when the directory can take outputs, else the whole message, which `what` begins. `place`,
// when given, gets the directory's identity but no name; the caller fills that in.
std::string checkDirectory(const fs::path& dir, const std::string& what, Place* place) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return what + " " + dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return what + " " + dir.string() + " is not a directory";
  // Making, renaming and removing names in a directory takes both the write and the search
  // permission.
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

// Fills in `place` for the comparisons in checkOutputs(). The name is judged first, then its
// directory, then what already stands under it.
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
  // lstat() looks at a link itself, so a link to a regular file is refused as well. A name that
  // does not exist yet passes.
  if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return option + " " + file.string() + " is " + kindOf(st.st_mode) +
           "; plim writes only regular files of its own (choose another name)";
  return {};
}

}  // namespace

bool isFrameName(std::string_view name) {
  // Ten characters are six digits and ".png", the shortest name finalName() makes. "000123.png"
  // and "1234567.png" are frames, "00123.png" is not.
  if (name.size() < 10 || !name.ends_with(".png")) return false;
  return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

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

// Gives the first complaint, or an empty text when every output can be used. It makes and changes
// nothing, so a refused command line leaves the disk as it was.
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

  // Each file is compared with those before it, so a pair is looked at once. Comparing places
  // instead of paths finds two spellings of one file, such as "out/a.wav" and "out/../out/a.wav".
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

  // The frames' directory is itself a name in its parent, so it goes through the same clashes as a
  // file before its content is looked at.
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
      // Only "does not exist" means a directory still to be made; any other error would also stop
      // the run later.
      if (errno != ENOENT) return "--frames " + o.framesDir->string() + ": " + std::strerror(errno);
      return {};
    }
    Place frames;
    if (auto e = checkDirectory(*o.framesDir, "--frames", &frames); !e.empty()) return e;
    for (const Named& f : files)
      if (f.place.sameDir(frames) && isFrameName(f.place.name))
        return f.option + " " + f.file.string() +
               " is a name --frames gives a picture; choose another name or directory";
    // Never a mix of two runs' frames, nor a user's file taken for one.
    std::vector<std::string> held;
    int err = 0;
    if (!namesIn(*o.framesDir, held, err))
      return "--frames " + o.framesDir->string() + ": " + std::strerror(err);
    const std::string dir = o.framesDir->string();
    // The name alone is not enough: a directory or a link called "000001.png" is not a frame and
    // makes the whole directory refused.
    auto isOldFrame = [&](const std::string& name) {
      struct stat fst {};
      return isFrameName(name) && ::lstat((*o.framesDir / name).c_str(), &fst) == 0 &&
             S_ISREG(fst.st_mode);
    };
    // One foreign name is enough to refuse, even with --replace-frames.
    auto other = std::find_if_not(held.begin(), held.end(), isOldFrame);
    if (other != held.end())
      return "--frames " + dir + " holds " + *other +
             ", which is not a frame of plim's; give an empty or a new directory";
    // From here on the directory holds nothing but old frames, so held.size() is their number.
    if (!held.empty() && !o.replaceFrames)
      return "--frames " + dir + " holds " + std::to_string(held.size()) + " frame" +
             (held.size() == 1 ? "" : "s") + " of an earlier run (" + held.front() +
             (held.size() == 1 ? "" : " on") +
             "); give --replace-frames to replace them all, or an empty or a new directory";
  }
  return {};
}

// --- OutputFile ---------------------------------------------------------------------------

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // What this object still had pending is deleted before it takes over the other's file.
    discard();
    // The signal handler holds a pointer to the text, and a moved string may keep its
    // characters elsewhere: the moved text is registered anew.
    if (other.slot_ >= 0) signals::release(other.slot_);
    file_ = std::move(other.file_);
    temporary_ = std::move(other.temporary_);
    temporaryText_ = std::move(other.temporaryText_);
    stream_ = std::exchange(other.stream_, nullptr);
    // The source must forget the file, or its discard() would delete the temporary that now
    // belongs here.
    pending_ = std::exchange(other.pending_, false);
    error_ = other.error_;
    slot_ = other.slot_ >= 0 ? signals::track(temporaryText_.c_str()) : -1;
    other.slot_ = -1;
  }
  return *this;
}

// With an empty temporaryName a random one is made and tracked for signals. A given name is used
// as it is and not tracked here: FrameFiles passes one, and its series is already registered as a
// whole.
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
    // O_EXCL makes the call fail if the name exists, even as a link, so no other file is opened or
    // emptied. O_CLOEXEC keeps the descriptor from programs started later.
    int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Another random name may be free; a given name that is taken would stay so, and is an
      // error.
      if (errno == EEXIST && generated) continue;
      return writeError(file, errno);
    }
    // Set as soon as the file exists, so that discard() deletes it if fdopen() fails below.
    pending_ = true;
    temporaryText_ = temporary_.string();
    // The signals code gets a pointer to these characters, so temporaryText_ must not change while
    // slot_ is held.
    if (generated) slot_ = signals::track(temporaryText_.c_str());
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      // Kept first, since close() and discard() may change errno.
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
  // The first error stays, as later ones often just follow from it. EIO stands in when a call
  // failed without setting errno, because 0 in error_ means no error.
  if (error_ == 0) error_ = err ? err : EIO;
  return writeError(file_, error_);
}

std::string OutputFile::write(const void* data, size_t bytes) {
  // After a failure nothing more is written and each call repeats the first error, so a caller may
  // check late.
  if (error_) return writeError(file_, error_);
  if (!stream_) return fail(EBADF);
  if (bytes > 0 && std::fwrite(data, 1, bytes, stream_) != bytes) return fail(errno);
  return {};
}

// Ends the stream but leaves the temporary in place and pending. A second call gives the recorded
// outcome again.
std::string OutputFile::close() {
  if (!stream_) return error_ ? writeError(file_, error_) : std::string{};
  bool ok = error_ == 0;
  // fwrite() may only have filled the buffer, so a full disk can show first at the flush or at the
  // close; both results count.
  if (std::fflush(stream_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  if (std::fclose(stream_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  // Cleared even when fclose() failed, since the stream must not be used again either way.
  stream_ = nullptr;
  return ok ? std::string{} : writeError(file_, error_);
}

// As close(), but with the content forced to the disk first. It must come before close(): once the
// stream is gone there is nothing left to sync, and only the recorded outcome comes back.
std::string OutputFile::finish() {
  if (!stream_) return error_ ? writeError(file_, error_) : std::string{};
  bool ok = error_ == 0;
  if (std::fflush(stream_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  // On the disk before it replaces anything, so that a crash never leaves an empty file
  // under a name that held one.
  if (ok && ::fsync(fileno(stream_)) != 0 && errno != EINVAL && errno != EROFS) {
    error_ = errno;
    ok = false;
  }
  if (auto e = close(); !e.empty()) return e;
  return ok ? std::string{} : writeError(file_, error_);
}

std::string OutputFile::commit() {
  // Nothing was opened, or it is already committed or discarded: not an error, so a second
  // commit() does nothing.
  if (!pending_) return {};
  if (auto e = finish(); !e.empty()) {
    discard();
    return e;
  }
  Replacement r;
  r.add(temporary_, file_);
  Replacement::Outcome outcome = r.apply();
  if (!outcome.error.empty()) {
    discard();
    return outcome.error;
  }
  committed();
  return {};
}

// For after the rename: the temporary name is gone, so neither discard() nor a signal may act on
// it any more. The stream must be closed by then; finish() does that.
void OutputFile::committed() {
  pending_ = false;
  signals::release(slot_);
  slot_ = -1;
}

void OutputFile::discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  // Deleted before its slot is released, so that a signal in between still finds the name
  // registered.
  if (pending_) ::unlink(temporary_.c_str());
  pending_ = false;
  signals::release(slot_);
  slot_ = -1;
}

// --- Replacement --------------------------------------------------------------------------

void Replacement::add(fs::path temporary, fs::path final) {
  // A step with an empty temporary asks for the final name to be removed instead of replaced;
  // stage() uses this for old frames.
  steps_.push_back({std::move(temporary), std::move(final), {}});
}

bool Replacement::put(std::string_view op, const fs::path& name, const std::function<int()>& call) {
  // fault_, when set, is asked before each call that goes through here. A nonzero answer is taken
  // as the errno of a failed call, and the call itself is not made.
  if (fault_)
    if (int err = fault_(op, name)) {
      errno = err;
      return false;
    }
  return call() == 0;
}

// Takes one step back, by how far it came. If the final name was replaced, removed or moved aside,
// the file kept aside is renamed over it, which also drops the new output. If only a second link
// was made, that link goes. If there was no earlier file, the new one is deleted. A step that did
// nothing yet matches no case.
bool Replacement::undo(Step& step) {
  bool ok = true;
  if (step.hadFile && (step.done || step.movedAside))
    ok = put("put back", step.final, [&] {
      return std::rename(step.aside.c_str(), step.final.c_str());  // the earlier file back
    });
  else if (step.hadFile && !step.aside.empty())
    ::unlink(step.aside.c_str());  // a link: the earlier file is still in its place
  else if (step.done)
    ok = ::unlink(step.final.c_str()) == 0 || errno == ENOENT;
  step.done = step.movedAside = false;
  if (ok) step.hadFile = false;
  return ok;
}

// Works in passes over all steps: check, keep aside, rename, clean up. No name changes its content
// before every earlier file has been kept, so a late failure can still be taken back. With "a"
// replaced and "b" failing, "a" gets its earlier file again. An empty error means that all steps
// were done.
Replacement::Outcome Replacement::apply() {
  Outcome outcome;
  // Called with the cause already in outcome.error; it adds what became of the names and goes on
  // past a step that cannot be undone, so that the others still are.
  auto undoAll = [&] {
    std::vector<std::string> stuck;
    for (Step& step : steps_)
      if (!undo(step))
        stuck.push_back(step.final.string() + " (its earlier content is in " + step.aside.string() +
                        ")");
    outcome.untouched = stuck.empty();
    if (stuck.empty()) {
      outcome.error += "; no output was renamed, every earlier file is as it was";
    } else {
      outcome.error += "; these names could not be put back as they were:";
      for (const std::string& s : stuck) outcome.error += " " + s;
      outcome.error += "; every other name is as it was";
    }
    return outcome;
  };
  // Every final name checked first.
  for (Step& step : steps_) {
    struct stat st {};
    if (::lstat(step.final.c_str(), &st) != 0) {
      // No earlier file: hadFile stays false, and undoing the step means deleting what it put
      // there.
      if (errno == ENOENT) continue;
      outcome.error = writeError(step.final, errno);
      return undoAll();
    }
    // Looked at again although checkOutputs() did so, because the name may have changed during the
    // run.
    if (!S_ISREG(st.st_mode)) {
      outcome.error = "cannot write " + step.final.string() + ": it is now " + kindOf(st.st_mode) +
                      " (left as it is)";
      return undoAll();
    }
    step.hadFile = true;
  }
  // What stands under the names, kept aside under hidden names beside them.
  for (Step& step : steps_) {
    if (!step.hadFile) continue;
    fs::path dir = step.final.parent_path();
    int err = EEXIST;
    // A random name that is taken gives EEXIST and another try; success or any other error ends
    // the loop.
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      step.aside = dir / fittedName(dir, std::string(kTemporaryPrefix) + randomToken() + ".was.",
                                    step.final.filename().string());
      // A hard link keeps the earlier content under a second name while the final name still shows
      // it, so the name is not missing in between.
      err = put("keep aside", step.final,
                [&] { return ::link(step.final.c_str(), step.aside.c_str()); })
                ? 0
                : errno;
      if (err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP) {
        // A file system without hard links (FAT): the earlier file itself moves aside.
        err = std::rename(step.final.c_str(), step.aside.c_str()) == 0 ? 0 : errno;
        // Noted because the final name is now empty: undo() must rename the file back even if the
        // step got no further.
        step.movedAside = err == 0;
      }
    }
    if (err != 0) {
      // The earlier file still stands under its own name, and without this undo() would act on an
      // aside name that was not made.
      step.hadFile = false;  // nothing was kept aside for it
      outcome.error = "cannot keep " + step.final.string() + " aside while the outputs get " +
                      "their names: " + std::strerror(err);
      return undoAll();
    }
  }
  for (Step& step : steps_) {
    // A name to remove that is gone already is as asked.
    if (step.temporary.empty() && !step.hadFile) continue;
    // rename() replaces an existing file in one go, so a reader sees either the earlier file or
    // the finished one.
    bool ok = put("rename", step.final, [&] {
      return step.temporary.empty() ? ::unlink(step.final.c_str())
                                    : std::rename(step.temporary.c_str(), step.final.c_str());
    });
    if (!ok) {
      outcome.error = writeError(step.final, errno);
      return undoAll();
    }
    step.done = true;
  }
  // Every output has its name now, so the kept files are no longer needed; one that cannot be
  // deleted does not turn the run into a failure.
  for (Step& step : steps_)
    if (step.hadFile) ::unlink(step.aside.c_str());
  return outcome;
}

// --- FrameFiles ---------------------------------------------------------------------------

std::string FrameFiles::open(const fs::path& dir) {
  // Frames left from an earlier open() are removed under their old directory and prefix before
  // both change.
  discard();
  made_ = false;
  dir_ = dir;
  dirText_ = dir.string();
  // One prefix serves the whole series, so that directory, prefix, number and ".png" are enough to
  // name every temporary, without a list of them.
  prefix_ = std::string(kTemporaryPrefix) + randomToken() + ".";
  count_ = 0;
  // The directory plim makes is registered with it, so that no signal comes in between.
  signals::HoldSignals hold;
  // made_ is set only for a directory made here; discard() leaves one that was there before.
  if (::mkdir(dir.c_str(), 0777) == 0)
    made_ = true;
  else if (errno != EEXIST)
    return "cannot make the --frames directory " + dir.string() + ": " + std::strerror(errno);
  open_ = true;
  signals::trackSeries(dirText_.c_str(), prefix_.c_str(), ".png", made_);
  return {};
}

fs::path FrameFiles::finalName(uint64_t n) const {
  char name[32];
  // Six digits at least, more when needed: 0 is "000000.png", 1234567 is "1234567.png".
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
  return dir_ / name;
}

fs::path FrameFiles::temporaryName(uint64_t n) const {
  return dir_ / (prefix_ + finalName(n).filename().string());
}

// Writes the next picture, with the number count_. writeInto fills the open file and returns an
// error text, or an empty one. The file is closed at once, so a long series does not hold
// descriptors open.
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

// Only adds steps; no name changes until the Replacement is applied. The caller then calls
// committed() or discard(). Without an open series there is nothing to add.
std::string FrameFiles::stage(Replacement& replacement, bool replaceOld) {
  if (!open_) return {};
  std::vector<std::string> held;
  int err = 0;
  // Read again now, as the directory may have changed since checkOutputs() saw it.
  if (!namesIn(dir_, held, err))
    return "cannot write the frames in " + dirText_ + ": " + std::strerror(err);
  std::vector<std::string> old;
  for (const std::string& name : held) {
    // Skips this run's own temporaries too: the dot in their prefix is not a digit, so they are
    // not frame names.
    if (!isFrameName(name)) continue;
    if (!replaceOld)
      return "cannot write the frames in " + dirText_ + ": it now holds " + name +
             ", which this run did not write (left as it is)";
    old.push_back(name);
  }
  for (uint64_t n = 0; n < count_; ++n) replacement.add(temporaryName(n), finalName(n));
  // The earlier run's frames beyond this run's last go, so that no frame is left of it.
  auto replacedByOneOfOurs = [&](const std::string& name) {
    const std::string digits = name.substr(0, name.size() - 4);
    // These forms are not names finalName() gives for this run's frames, so nothing replaces them:
    // "0000001.png" has the number 1 but is another file than "000001.png". The limit of 19 digits
    // also keeps stoull() from overflowing.
    if (digits.size() > 19 || (digits.size() > 6 && digits[0] == '0')) return false;
    return std::stoull(digits) < count_;
  };
  // With 100 new frames, an old "000099.png" is replaced by the rename above, while "000100.png"
  // gets a step that removes it. As steps of the same Replacement, removals are undone with the
  // rest if one fails.
  for (const std::string& name : old)
    if (!replacedByOneOfOurs(name)) replacement.add({}, dir_ / name);
  return {};
}

void FrameFiles::committed() {
  // Both are cleared before discard(), which then deletes no frame and no directory and just ends
  // the signal registration.
  count_ = 0;
  made_ = false;  // the directory is an output now
  discard();
}

void FrameFiles::discard() {
  if (!open_) return;
  // Deleted while the series is still registered, so a signal during the loop does not leave the
  // rest behind.
  for (uint64_t n = 0; n < count_; ++n) ::unlink(temporaryName(n).c_str());
  count_ = 0;
  signals::trackSeries(nullptr, nullptr, nullptr);
  // rmdir() takes only an empty directory, so one in which something else was put meanwhile stays.
  if (made_) ::rmdir(dir_.c_str());
  made_ = false;
  open_ = false;
}

}  // namespace host
