// The session every front end runs: it builds the emulated PC from the options (--seed,
// --dir, --gus), runs ahead to the play point (--start), holds Esc from --esc-at on, attaches
// the captures the options name (shots, frames, sound, video, music trace) and hands the front
// end what it shows and plays. The machine is deterministic and runs far faster than real time,
// so a seek is a restart that runs ahead to the new play point, as --start does; not from
// power-on but from the nearest earlier step start: the session keeps a snapshot of the
// machine and of the demo's data at each step boundary, taken the first time the run passes
// it, and a restart puts the latest fitting one back and goes on from there.
//
// How a front end uses it:
//   Session session(options);
//   session.onRetrace(...);  // every retrace, also while running ahead: input, progress
//   session.onPlay(...);     // the play point is reached (again after every restart)
//   session.onFrame(...);    // each frame from the play point on
//   session.onAudio(...);    // the card's output from the play point on
//   if (!session.openCaptures()) return kCannotCreate;
//   int status = session.run();  // blocks until the demo ends or is stopped
//   ... session.machine() is the machine as the program left it ...
//   return session.finish(status);
// From any thread while run() runs: restartAt(point) and stop(). The listeners run on the
// thread that calls run(), and stay attached across restarts; so do the captures, which go on
// recording what is played.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/player/options.hpp"
#include "host/player/writers.hpp"
#include "pc/machine.hpp"
#include "show/sequence.hpp"

namespace host {

class Captures;

// Machine configuration from the command line.
pc::Config machineConfig(const Options& options);

// The demo's console lines go to stdout as they come (front-end messages go to stderr).
// Returns 0, or the error number of a failed write.
int printConsoleLine(std::string_view line);

// Where playing begins: the first frame once the demo clock has reached `clockTick` (and, when
// `step` is given, the program's step is that one), or the very first frame of the machine
// when there is no tick.
struct PlayPoint {
  std::optional<uint32_t> clockTick;
  std::optional<std::string> step;

  static PlayPoint fromPowerOn() { return {}; }
  static PlayPoint atTick(uint32_t tick) { return {tick, std::nullopt}; }
  // A part's first frame: its step begins during the clock tick `tick`.
  static PlayPoint atStep(uint32_t tick, std::string step) { return {tick, std::move(step)}; }
  // A time in the show (--start): rounded up to whole clock ticks, 18.2 a second; zero or less
  // plays from power-on.
  static PlayPoint atSeconds(double seconds);
};

// What a front end learns when playing begins.
struct PlayStart {
  pc::Time time = 0;               // virtual time of the first frame played
  uint64_t audioFramesBefore = 0;  // stereo frames the card made before it, not handed on
};

class Session {
 public:
  using RetraceListener = std::function<void(pc::Machine& machine, const pc::Frame& frame)>;
  using PlayListener = std::function<void(const PlayStart& start)>;
  using FrameListener = std::function<void(const pc::Frame& frame)>;
  using AudioListener = std::function<void(std::span<const int16_t> stereo, uint32_t rate)>;
  using ConsoleListener = std::function<void(pc::Machine& machine, std::string_view line)>;

  // The captures write their pictures and video with `writers`, the front end's (a front end
  // that writes no such files gives none: a capture that needs one then fails with words).
  explicit Session(Options options, const Writers& writers = noWriters());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Set before run().
  void onRetrace(RetraceListener f) { retraceListener_ = std::move(f); }
  void onPlay(PlayListener f) { playListener_ = std::move(f); }
  void onFrame(FrameListener f) { frameListener_ = std::move(f); }
  void onAudio(AudioListener f) { audioListener_ = std::move(f); }
  // Just before each console line of the demo goes to stdout. Each line of the show is printed
  // once: a restart that goes through lines printed before (a seek) prints nothing.
  void onConsoleLine(ConsoleListener f) { consoleListener_ = std::move(f); }
  // Off: no snapshot but power-on's is taken, and every restart runs ahead from power-on (for
  // a run that never seeks, and to compare). May change while run() runs.
  void keepSnapshots(bool keep) { keepSnapshots_.store(keep); }

  // Opens the output files of the captures. False, with the error on stderr, when one cannot be
  // opened.
  bool openCaptures();

  // Runs the demo from power-on, restarting when asked, until it ends or is stopped (also by
  // an interrupting signal: host/player/signals.hpp). Gives the demo's exit status; 0 when stopped;
  // kCannotCreate when a capture or the console failed (which stops it). After run-time error 2
  // or 100 it says on stderr which file in which directory.
  int run();

  // Thread-safe: ends the running stretch and runs ahead to `point` from the latest step start
  // before it that has a snapshot (from power-on at worst, which always has one).
  void restartAt(PlayPoint point);
  // Thread-safe: ends the run at the machine's next clock movement.
  void stop();

  // After a run that completed (status 0, no signal) the captures get their names and shots
  // the run never reached are reported; otherwise every capture is removed. A video that saw
  // the program end goes on with the screen as it was left, as the window shows it. Gives the
  // exit status: `status`, kCannotCreate (the error on stderr) when a capture failed, or
  // kShotNotTaken for a missed shot.
  int finish(int status);

  // The machine of the current or last run; valid once run() has begun (on its thread) or
  // returned.
  pc::Machine& machine() { return *machine_; }
  bool cardPresent() const { return options_.gusBase.has_value(); }

  // On run()'s thread: whether the play point of the current stretch has been reached (a
  // restart runs ahead again); the step the latest restart went on from (none: no restart
  // yet); the steps with a snapshot and the memory they take.
  bool playing() const { return playing_; }
  std::optional<size_t> resumedFrom() const { return resumedFrom_; }
  std::vector<size_t> snapshotSteps() const;
  size_t snapshotBytes() const;

 private:
  // The run at the start of a step, as it was the first time it got there.
  struct StepSnapshot {
    std::shared_ptr<const pc::Machine::Snapshot> machine;
    std::shared_ptr<const demo::Show::Data> show;
    uint64_t audioFrames = 0;                 // stereo frames the card had handed out
    std::optional<uint32_t> lastRunningTick;  // the clock at the latest retrace that ran it
    size_t consoleLines = 0;                  // console lines the program had printed
  };

  void attach(pc::Machine& m);
  void retrace(pc::Machine& m, const pc::Frame& frame);
  void beginPlaying(pc::Time time);
  void atStep(size_t step);
  // Puts back the latest snapshot from which the run reaches `point` as a run from power-on
  // does, and gives its step.
  size_t resume(const PlayPoint& point);

  Options options_;
  std::unique_ptr<Captures> captures_;
  RetraceListener retraceListener_;
  PlayListener playListener_;
  FrameListener frameListener_;
  AudioListener audioListener_;
  ConsoleListener consoleListener_;
  std::atomic<bool> keepSnapshots_{true};

  // Run state, on run()'s thread.
  PlayPoint playPoint_;
  bool playing_ = false;
  uint64_t audioFrames_ = 0;  // stereo frames the card has handed out since power-on
  std::optional<uint32_t> lastRunningTick_;
  bool ended_ = false;  // the program ended by itself, not stopped
  std::unique_ptr<demo::Show> show_;
  std::vector<std::optional<StepSnapshot>> snapshots_;  // by step
  std::optional<size_t> resumedFrom_;
  // Console lines since power-on in this run's history, and the most any run has printed.
  size_t consoleLines_ = 0, printedLines_ = 0;

  // Guards the machine's replacement against restartAt() and stop() from other threads.
  std::mutex lock_;
  std::unique_ptr<pc::Machine> machine_;
  std::optional<PlayPoint> restart_;
  bool stopped_ = false;
};

}  // namespace host
