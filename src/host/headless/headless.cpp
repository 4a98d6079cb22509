#include "host/headless/headless.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "host/encoders/file_writers.hpp"
#include "host/player/session.hpp"
#include "show/steps.hpp"

namespace host {

namespace {

// Progress of a headless run on stderr: a bar on a terminal, one summary line otherwise.
class Progress {
 public:
  Progress() : terminal_(isatty(2) != 0), start_(std::chrono::steady_clock::now()) {}

  void update(const pc::Monitor& mon) {
    if (!terminal_ || !mon.clockRunning) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double scene = mon.clockTicks / kTicksPerSecond;
    double fraction = std::min(1.0, scene / kShowSeconds);
    double elapsed = std::chrono::duration<double>(now - start_).count();
    double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : 0;
    draw(fraction, scene, mon.step, left);
  }

  // Before a console line: the bar ends on its own line, full once the show is over.
  void endLine(const pc::Monitor& mon) {
    if (!shown_) return;
    if (mon.step == demo::kShowSteps.back().name)
      draw(1.0, mon.clockTicks / kTicksPerSecond, mon.step, 0);
    std::fputc('\n', stderr);
    shown_ = false;
  }

  // A stage after the show: said on its own line on a terminal.
  void finishing(const char* what) {
    if (!terminal_) return;
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
    std::fprintf(stderr, "plim: %s\n", what);
  }

  void finish(const pc::Monitor& mon, pc::Time virtualTime) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double played = static_cast<double>(virtualTime) / pc::kPicosPerSecond;
    if (shown_) std::fputc('\n', stderr);
    double speed = elapsed > 0 ? played / elapsed : 0.0;
    // A render slower than real time (the large video sizes) keeps a decimal, so it never
    // reads "0 times".
    std::fprintf(stderr, "plim: %.1f s of the show (clock %u) in %.2f s, %.*f times real time\n",
                 played, mon.clockTicks, elapsed, speed < 10 ? 1 : 0, speed);
  }

 private:
  void draw(double fraction, double scene, const std::string& step, double left) {
    // One line that fits the terminal's width less a column (a line that fills the last one
    // wraps on some terminals): the bar narrows first, then the line is cut; drawn over the
    // last one, the rest of that cleared.
    size_t room = 200;
    struct winsize ws {};
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) room = ws.ws_col - 1u;
    char line[256];
    int bar = 30;
    size_t length = 0;
    for (;;) {
      const int filled = static_cast<int>(fraction * bar);
      int n =
          std::snprintf(line, sizeof line, "%6.1f s %-16.16s [%.*s%.*s] %3d%%  %3.0f s left", scene,
                        step.c_str(), filled, "##############################", bar - filled,
                        "------------------------------", static_cast<int>(fraction * 100), left);
      length = n > 0 ? std::min(static_cast<size_t>(n), sizeof line - 1) : 0;
      if (length <= room || bar == 0) break;
      bar = std::max(0, bar - static_cast<int>(length - room));
    }
    std::string out = "\r" + std::string(line, std::min(length, room)) + "\x1b[K";
    std::fwrite(out.data(), 1, out.size(), stderr);
    shown_ = true;
  }

  bool terminal_, shown_ = false;
  std::chrono::steady_clock::time_point start_, last_{};
};

}  // namespace

int runHeadless(const Options& options) {
  Session session(options, fileWriters());
  session.keepSnapshots(false);  // it never seeks
  Progress progress;
  session.onRetrace([&](pc::Machine& m, const pc::Frame&) { progress.update(m.monitor()); });
  session.onConsoleLine([&](pc::Machine& m, std::string_view) { progress.endLine(m.monitor()); });
  if (!session.openCaptures()) return kCannotCreate;
  int status = session.run();
  // The video's last part (the closing screen, the sound, the file) is written now: the
  // summary's time includes it.
  if (options.video && status == 0) progress.finishing("finishing the video");
  status = session.finish(status);
  progress.finish(session.machine().monitor(), session.machine().now());
  return status;
}

}  // namespace host
