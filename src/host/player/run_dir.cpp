/*
 * Settles which directory the demo runs in, checks the data files there, and words what the run
 * left behind or stopped at. prepareRunDir() fills options.dir and options.privateDir, which the
 * later steps read, so it has to come before them; with --dir both it and the choice of directory
 * are left as given. The checks hand back an error text, empty for success, while the notes go to
 * stderr. recordScratchFiles() has to run before the demo and noteScratchLeft() after it, since
 * they compare two snapshots through scratchBefore. removeRunDir() ends the run's use of the
 * directory.
 */
#include "host/player/run_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/data_files.hpp"
#include "host/player/outputs.hpp"
#include "host/player/run_lock.hpp"
#include "host/player/signals.hpp"
#include "pc/dos.hpp"
#include "platform/platform.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

// The private directory's path, kept for the signal handler.
std::string privateDirText;
// Why the built-in copy is used.
std::string builtInReason;

// Makes a word that a POSIX shell reads back as one argument. An empty word is not plain, so it
// becomes '' instead of vanishing from the command.
std::string quoted(const std::string& word) {
  bool plain = !word.empty() && word.find_first_not_of(
                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
                                    "OPQRSTUVWXYZ0123456789_./-+=:,") == std::string::npos;
  if (plain) return word;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Stops at the first file that fails and leaves the earlier ones in place; prepareRunDir() then
// removes the whole directory.
std::string writeBuiltInData(const fs::path& dir) {
  for (const assets::DataFile& f : assets::dataFiles()) {
    fs::path path = dir / f.name;
    // O_EXCL makes the open fail if the name is already taken, even by a link, so nothing that
    // stands there is overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return writeError(path, errno);
    size_t done = 0;
    while (done < f.size) {
      // A write may take fewer bytes than asked, so the loop goes on from what is done. A signal
      // before any byte was written gives EINTR and is simply tried again.
      ssize_t n = ::write(fd, f.bytes + done, f.size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of zero bytes sets no errno, so EIO stands in for it. The code is saved before
        // close(), which may change errno.
        int err = n < 0 ? errno : EIO;
        ::close(fd);
        return writeError(path, err);
      }
      done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) return writeError(path, errno);
  }
  return {};
}

}  // namespace

std::string checkGivenDir(const Options& options) {
  if (!options.dirGiven) return {};
  const std::string dir = options.dir.string();
  const std::string instead =
      "leave out --dir to play from the current directory when it holds the data files, else "
      "from a private copy of the built-in ones";
  std::error_code ec;
  auto status = fs::status(options.dir, ec);
  // A missing directory may set ec too; it is let through here to get the fuller message below.
  // Other failures, such as a parent that may not be searched, are reported in the system's words.
  if (status.type() != fs::file_type::not_found && ec) return "--dir " + dir + ": " + ec.message();
  if (!fs::exists(status))
    return "--dir " + dir +
           ": no such directory; give a directory that holds the demo's data "
           "files, or " +
           instead;
  if (!fs::is_directory(status)) return "--dir " + dir + " is not a directory; " + instead;
  // One name is enough. symlink_status() does not follow links, so a link to nothing also counts
  // as a data file that is there.
  for (const char* name : dataFileNames())
    if (fs::exists(fs::symlink_status(options.dir / name, ec))) return {};
  return "--dir " + dir + " holds none of the demo's data files (" + dataFileNames().front() +
         " and the others); copy them there first (the data folder of plim's sources), or " +
         instead;
}

std::string prepareRunDir(Options& options) {
  if (options.dirGiven) return {};
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) return "cannot find the current directory: " + ec.message() + " (give --dir DIR)";
  // A name taken by something that is not a readable file still counts as there: the check of
  // the data files then says what it is.
  std::vector<std::string> missing;
  // An error on one name leaves it looking absent, so it goes into the list and leads to the
  // private copy.
  for (const char* name : dataFileNames())
    if (!fs::exists(fs::symlink_status(here / name, ec))) missing.push_back(name);
  if (missing.empty()) {
    options.dir = here;
    return {};
  }
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string pattern = (temp / "plim-XXXXXX").string();
  // mkdtemp() writes the chosen name over the X's, so it needs a writable buffer that ends in a
  // null byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    return "cannot make a private directory for the built-in data files: " +
           std::string(std::strerror(errno)) + " (or give --dir DIR with the data files)";
  // The string has to be set before its c_str() goes to trackDirectory() below, and must not
  // change while the directory is tracked, or that pointer may dangle.
  privateDirText = buf.data();
  options.dir = privateDirText;
  // Set before the files are written, because removeRunDir() deletes the directory only when this
  // flag is true, and the failure path below relies on that.
  options.privateDir = true;
  // From here on a signal removes the directory with whatever the demo wrote in it.
  auto all = demoFileNames();
  signals::trackDirectory(privateDirText.c_str(), all.data(), all.size());
  if (auto e = writeBuiltInData(options.dir); !e.empty()) {
    removeRunDir(options);
    return e;
  }
  // Kept for announceRunDir(). With two of the files missing it reads "the current directory
  // lacks" the first one "and others"; with one missing, just that name.
  builtInReason = missing.size() == dataFileNames().size()
                      ? std::string("no data files in the current directory")
                      : "the current directory lacks " + missing.front() +
                            (missing.size() > 1 ? " and others" : "");
  return {};
}

std::string checkDataFiles(const Options& options) {
  if (options.privateDir) return {};
  const std::string where = options.dirGiven ? "--dir " + options.dir.string()
                                             : "the current directory " + options.dir.string();
  for (const char* name : dataFileNames()) {
    const fs::path path = options.dir / name;
    struct stat st {};
    std::string what;
    // stat() follows links, so a link is judged by the file it leads to.
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // missing (or a link to nothing): the demo's error 2
      what = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      what = S_ISDIR(st.st_mode)                          ? "it is a directory"
             : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
             : S_ISFIFO(st.st_mode)                       ? "it is a named pipe"
             : S_ISSOCK(st.st_mode)                       ? "it is a socket"
                                                          : "it is not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
      what = "it is " + std::to_string(static_cast<uint64_t>(st.st_size)) +
             " bytes, more than a DOS file can hold (4294967295)";
    } else {
      // Opened only to learn whether reading is allowed, then closed. O_NONBLOCK keeps the open
      // from waiting for a writer if a pipe has taken the name since the stat().
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        what = std::strerror(errno);
      } else {
        ::close(fd);
        continue;
      }
    }
    return "the data file " + std::string(name) + " in " + where + " cannot be read: " + what +
           "; put a readable copy there (the data folder of plim's sources), or leave out --dir "
           "to play from the built-in copy";
  }
  return {};
}

void announceRunDir(const Options& options) {
  if (options.privateDir)
    std::fprintf(stderr,
                 "plim: %s; playing from the built-in copy in a private temporary directory, "
                 "removed afterwards (--dir DIR plays from yours)\n",
                 builtInReason.c_str());
}

void removeRunDir(const Options& options) {
  // Done ahead of the test for a private directory, because a run in the user's own directory can
  // hold the lock too.
  RunLock::releaseHeld();
  if (!options.privateDir) return;
  signals::trackDirectory(nullptr, nullptr, 0);
  std::error_code ec;
  // Errors are dropped: the function returns nothing, and a leftover directory does not change the
  // result of the run.
  fs::remove_all(options.dir, ec);
}

std::span<const RuntimeError> runtimeErrors() {
  // Static, so that the returned span still points at live data after the call.
  static constexpr RuntimeError kErrors[] = {
      {demo::kFileNotFound, "a data file is missing"},
      {demo::kDiskReadError, "a data file is too short"},
      {demo::kDiskWriteError, "the disk is full"},
      {demo::kBadFileData, "a data file holds data the demo cannot use"},
      {demo::kHeapOverflow, "the demo ran out of memory"},
      {demo::kInvalidPointer, "the demo gave back memory it did not have"},
  };
  return kErrors;
}

// Prints nothing for a status other than 2 or 100, or when DOS has no last file name to report.
void noteFatalStop(pc::Machine& machine, int status, const fs::path& dir) {
  const std::string& name = machine.dos().lastFileName();
  if (name.empty()) return;
  if (status == 2) {
    bool data = false;
    // The advice about --dir is added only if the name matches a data file exactly; for another
    // file it would not help.
    for (const char* d : dataFileNames()) data = data || name == d;
    std::fprintf(stderr, "plim: the demo stopped because it found no file %s in %s%s\n",
                 name.c_str(), dir.string().c_str(),
                 data ? " (give --dir a directory that holds the data files)" : "");
  } else if (status == 100)
    std::fprintf(stderr, "plim: the demo stopped because %s in %s is shorter than the demo reads\n",
                 name.c_str(), dir.string().c_str());
}

namespace {

// A scratch file as it was seen: its file and the time its status last changed.
struct Seen {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // The status change time moves on a write even if the file keeps its inode, so a file rewritten
  // in place still compares as different.
  int64_t changed = 0;  // nanoseconds
  // Two absent files compare equal, since both keep the default values.
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> scratchBefore;

std::vector<Seen> scratchNow(const Options& options) {
  std::vector<Seen> now;
  // An absent file still gets its entry, so index i means the same name in both snapshots and in
  // scratchFileNames().
  for (const char* name : scratchFileNames()) {
    struct stat st {};
    Seen& seen = now.emplace_back();
    if (::lstat((options.dir / name).c_str(), &st) != 0) continue;
    seen = {true, st.st_dev, st.st_ino,
            int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
  }
  return now;
}

}  // namespace

void recordScratchFiles(const Options& options) {
  scratchBefore = scratchNow(options);
}

void noteScratchLeft(const Options& options) {
  // A private directory is removed with all it holds, so there is nothing left to tell the user
  // about.
  if (options.privateDir) return;
  const std::vector<Seen> after = scratchNow(options);
  auto names = scratchFileNames();
  std::string left;
  for (size_t i = 0; i < names.size(); ++i) {
    // Left by this run: there now, and not the very file that was there before, unchanged.
    bool earlier = i < scratchBefore.size() && scratchBefore[i] == after[i];
    // A file absent before, replaced, or rewritten since is named. Without a snapshot from
    // recordScratchFiles(), each scratch file found counts as left by this run.
    if (after[i].exists && !earlier) left += (left.empty() ? "" : ", ") + std::string(names[i]);
  }
  if (left.empty()) return;
  // The module stays after every run, early or not: named so that the line tells every file
  // the demo left.
  std::error_code ec;
  const bool module = fs::exists(fs::symlink_status(options.dir / moduleFileName(), ec));
  // The text built for the module is a temporary that lives until this whole call ends, so its
  // c_str() must stay inside the call.
  std::fprintf(
      stderr, "plim: the demo ended early and left its scratch files %s in %s%s\n", left.c_str(),
      options.dir.string().c_str(),
      module
          ? (std::string(" (and, as every run does, its module ") + moduleFileName() + ")").c_str()
          : "");
}

std::string renderInsteadCommand(const Options& options) {
  // A program path with a space, such as /opt/my plim, comes out as '/opt/my plim' and can be
  // pasted into a shell.
  std::string command = quoted(options.program) + " --headless --video plim.mp4";
  if (options.dirGiven) command += " --dir " + quoted(options.dir.string());
  return command;
}

}  // namespace host
