#include "host/window/realtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/encoders/file_writers.hpp"
#include "host/encoders/png_writer.hpp"
#include "host/player/controls.hpp"
#include "host/player/player_state.hpp"
#include "host/player/run_dir.hpp"
#include "host/player/scaling.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "host/player/signals.hpp"
#include "host/window/audio_out.hpp"
#include "host/window/pacing.hpp"
#include "host/window/window.hpp"
#include "host/window/x11.hpp"
#include "pc/pit_pic.hpp"
#include "show/steps.hpp"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// "1 time", "3 times".
std::string timesText(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " time" : " times");
}

// The first free pair of names: plim-shot-001.png and plim-shot-001-1600x1200.png, ...
std::pair<std::filesystem::path, std::filesystem::path> nextScreenshotNames() {
  auto free = [](const std::string& name) {
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::symlink_status(name, ec));
  };
  for (int i = 1;; ++i) {
    char exact[32], large[48];
    std::snprintf(exact, sizeof exact, "plim-shot-%03d.png", i);
    std::snprintf(large, sizeof large, "plim-shot-%03d-1600x1200.png", i);
    if (free(exact) && free(large))
      return {std::filesystem::absolute(exact), std::filesystem::absolute(large)};
  }
}

// The frame exactly as the screen holds it, and a 1600 x 1200 copy with square pixels at 4:3
// for viewers that ignore the pixel-aspect tag: graphics pixels become 5 x 6 blocks (sharp
// scaling is plain integer scaling there), the text screen is sharp-scaled.
void saveScreenshot(const FrameCopy& frame) {
  auto [exact, large] = nextScreenshotNames();
  ScreenImage image;
  screenImage(frame.view(), image);
  std::string err =
      writeIndexedPng(exact, image.pixels.data(), image.width, image.height, image.palette);
  if (err.empty()) {
    constexpr int kW = 1600, kH = 1200;
    std::vector<uint8_t> rgb(image.pixels.size() * 3), copy(size_t(kW) * kH * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i)
      for (int c = 0; c < 3; ++c)
        rgb[i * 3 + size_t(c)] = dacTo8(image.palette[image.pixels[i]][size_t(c)]);
    scaleRgb(rgb, image.width, image.height,
             fitPicture(kW, kH, Scaling::Sharp, image.width, image.height), copy, kW, kH);
    err = writeRgbPng(large, copy.data(), kW, kH);
    if (err.empty()) {
      std::cerr << "plim: screenshot saved as " << exact.string() << " (" << image.width << " x "
                << image.height << ", the exact frame) and " << large.string()
                << " (1600 x 1200, square pixels)\n";
      return;
    }
    std::error_code ec;
    std::filesystem::remove(exact, ec);  // both or neither
  }
  std::cerr << "plim: no screenshot: " << err << "\n";
}

// What ends the run when the connection to the display breaks. Xlib calls it on the window's
// thread, in the middle of an SDL call, and cannot go on afterwards: the run ends there, as a
// signal would end it (outputs removed, the scratch files told, the private directory gone).
std::function<void()> displayLost;

void onDisplayLost() {
  if (displayLost) displayLost();
  std::_Exit(kNoDisplay);
}

}  // namespace

int runRealtime(const Options& options) {
  std::string error;
  std::unique_ptr<Window> window = Window::open(options, error);
  if (!window) {
    std::cerr << "plim: " << error << "\n";
    return kNoDisplay;
  }
  const Clock::time_point began = Clock::now();
  auto nowMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
  };
  // What the window does is the player's to say: it feeds it the keys, the frames shown and
  // the run's end, and carries out its effects.
  PlayerState player({.front = kWindow, .needsGesture = false, .endStays = !options.exitAtEnd},
                     nowMs());
  Session session(options, fileWriters());
  auto audio = std::make_unique<AudioOut>(renderInsteadCommand(options));
  const bool audioPaced = audio->isOpen() && session.cardPresent();
  Pacer pacer(audioPaced ? audio.get() : nullptr);
  FrameQueue frames;
  KeyQueue keys;
  // Set on a restart until the new run plays: the old run's picture and sound are dropped on
  // their way out.
  std::atomic<bool> seeking{false};
  std::atomic<bool> reached{false};  // a play point was reached since the window last looked
  // The play point of the last restart asked for: the play of an earlier run on its way out
  // (asked for before it) is not taken for it.
  std::mutex wantLock;
  std::optional<PlayPoint> wanted;
  // The emulation's place in the show, on its thread.
  uint32_t runningTick = 0;
  bool clockRunning = false;
  std::string_view runningStep;

  session.onRetrace([&](pc::Machine& m, const pc::Frame&) {
    // A key pressed while a seek runs ahead waits for the new run's play point: the frames
    // on the way there are not shown, and what the program read in them would be lost.
    if (!seeking.load(std::memory_order_relaxed)) keys.deliver(m.keyboard());
    const pc::Monitor& mon = m.monitor();
    runningTick = mon.clockTicks;
    clockRunning = mon.clockRunning;
    const std::optional<size_t> step = demo::stepIndex(mon.step);
    runningStep = step ? demo::kShowSteps[*step].name : std::string_view();
  });
  session.onPlay([&](const PlayStart& start) {
    {
      std::lock_guard<std::mutex> g(wantLock);
      const pc::Monitor& mon = session.machine().monitor();
      if (wanted && wanted->clockTick &&
          (mon.clockTicks < *wanted->clockTick || (wanted->step && mon.step != *wanted->step)))
        return;
    }
    frames.clear();
    pacer.begin(start);
    seeking.store(false);
    reached.store(true);
    audio->setLive(true);
  });
  session.onAudio([&](std::span<const int16_t> stereo, uint32_t) {
    if (!seeking.load(std::memory_order_relaxed)) audio->play(stereo);
  });
  session.onFrame([&](const pc::Frame& frame) {
    if (seeking.load()) return;
    frames.push(frame, runningTick, clockRunning, runningStep);
    pacer.waitFor(frame.time);
  });
  if (!session.openCaptures()) return kCannotCreate;

  audio->start();

  // The emulation's thread runs the session; after the program has ended it waits, and runs it
  // again when a seek asks for a new run.
  int status = 0;
  std::atomic<bool> done{false};
  std::mutex runLock;
  std::condition_variable runAgain;
  bool again = false, over = false;
  std::thread guest([&] {
    for (;;) {
      status = session.run();
      audio->setLive(false);
      done = true;
      std::unique_lock<std::mutex> g(runLock);
      runAgain.wait(g, [&] { return again || over; });
      if (over) return;
      again = false;
    }
  });
  auto endGuest = [&] {
    {
      std::lock_guard<std::mutex> g(runLock);
      over = true;
    }
    runAgain.notify_one();
    guest.join();
  };

  bool stoppedByUser = false;
  auto stop = [&] {
    stoppedByUser = true;
    session.stop();
    pacer.cancel();
  };
  displayLost = [&] {
    stop();
    endGuest();
    session.finish(kNoDisplay);
    std::cerr << "plim: the connection to the display was lost: the show stopped, and what it "
                 "was writing is removed\n";
    noteScratchLeft(options);
    removeRunDir(options);
    std::fflush(nullptr);
    std::_Exit(kNoDisplay);
  };
  x11::watch(window->sdlWindow(), onDisplayLost);
  bool windowGone = false;

  FrameCopy current;
  bool haveFrame = false, endSeen = false, quit = false;
  OsdView osd;
  int64_t endIndex = 0, endAtMs = 0;  // the retrace and the time the program ended
  double worstLag = 0, lastLag = 0;   // ms
  int64_t framesShown = 0;

  auto apply = [&](const std::vector<Effect>& effects) {
    for (const Effect& e : effects) {
      switch (e.kind) {
        case Effect::Kind::Restart: {
          seeking.store(true);
          frames.clear();
          audio->hush();
          audio->setLive(false);
          pacer.release();
          const PlayPoint point = playPointOf(e.point);
          {
            std::lock_guard<std::mutex> g(wantLock);
            wanted = point;
          }
          session.restartAt(point);
          if (endSeen) {
            // The program had ended: the emulation's thread runs the session again.
            endSeen = false;
            {
              std::lock_guard<std::mutex> g(runLock);
              again = true;
              done = false;
            }
            runAgain.notify_one();
          }
          break;
        }
        case Effect::Kind::SetPaused:
          audio->setPaused(e.value != 0);
          pacer.setPaused(e.value != 0);
          break;
        case Effect::Kind::SetVolume:
          audio->setVolume(e.value);
          break;
        case Effect::Kind::PcKey: {
          const uint8_t code = static_cast<uint8_t>(e.value);
          keys.add(std::span(&code, 1));
          break;
        }
        case Effect::Kind::Fullscreen:
          window->toggleFullscreen();
          break;
        case Effect::Kind::Screenshot:
          if (haveFrame) saveScreenshot(current);
          break;
        case Effect::Kind::Quit:
          // After the end nothing runs to stop, and the run's status stands.
          if (!endSeen) stop();
          quit = true;
          break;
        case Effect::Kind::StartSound:
          break;
      }
    }
  };

  for (;;) {
    // Sleep until something happens or a frame may be due; draw only what changed.
    WindowInput input = window->waitInput(4);
    bool redraw = input.redraw;
    if (signals::received()) stop();
    if (x11::windowGone() && !windowGone) {
      // Another program destroyed the window: the run ends as Q would end it, with the
      // status of a display that is gone.
      windowGone = true;
      if (!endSeen) stop();
      quit = true;
    }
    for (const KeyInput& k : input.keys)
      apply(
          player.handle(k.down ? Event::key(k.action, nowMs()) : Event::keyUp(k.action, nowMs())));
    if (reached.exchange(false)) apply(player.handle(Event::playReached(nowMs())));

    // The newest finished frame that is due: the one whose time the sound has reached. None
    // while a seek runs ahead: what is left of the old run is not shown. Paused after a seek,
    // its first frame is shown at once.
    pc::Time due = pacer.due();
    while (!player.runningAhead()) {
      auto next = frames.takeDue(due, done.load() || player.showOneFrame());
      if (!next) break;
      current = std::move(next->frame);
      apply(player.handle(Event::frame(next->tick, next->clockRunning, next->step, nowMs())));
      haveFrame = true;
      redraw = true;
      if (current.time <= due) {
        // How far the picture shown is behind the sound heard.
        double lag = static_cast<double>(due - current.time) / pc::kPicosPerMilli;
        worstLag = std::max(worstLag, lag);
        lastLag = lag;
        ++framesShown;
      }
    }
    if (done.load() && !endSeen) {
      endSeen = true;
      if (stoppedByUser) break;
      // The program has ended: show the screen as it left it (the closing line on the text
      // screen, as a DOS prompt would show it) while the last sound plays out.
      const pc::Monitor& mon = session.machine().monitor();
      current.assign(session.machine().currentFrame());
      haveFrame = true;
      redraw = true;
      apply(player.handle(Event::runEnded(mon.clockTicks, mon.step, nowMs())));
      endIndex = current.index;
      endAtMs = nowMs();
    }
    // The screen the program left stays; its cursor goes on blinking as the VGA's does, by
    // retraces counted on the wall clock.
    if (endSeen && player.phase() == Phase::Ended) {
      const int64_t index = endIndex + (nowMs() - endAtMs) * 70086 / 1'000'000;
      if (index / kCursorBlinkFrames != current.index / kCursorBlinkFrames) redraw = true;
      current.index = index;
    }
    apply(player.handle(Event::time(nowMs())));
    if (quit && done.load()) break;
    window->setStatus(player.title());
    // The display over the picture follows the player; a fade redraws in a few steps.
    if (OsdView now = osdView(player, nowMs()); now != osd) {
      osd = std::move(now);
      redraw = true;
    }
    if (redraw) {
      pc::Frame shown = current.view();
      window->show(haveFrame ? &shown : nullptr, osd);
    }
  }
  endGuest();
  // From here the run is over: a display lost now only ends plim sooner, with the run's own
  // status once the outputs have their final names.
  displayLost = [&options, &status] {
    removeRunDir(options);
    std::fflush(nullptr);
    std::_Exit(signals::settled() ? status : kNoDisplay);
  };
  if (windowGone) {
    window->abandon();
    session.finish(kNoDisplay);
    std::cerr << "plim: another program closed the window: the show stopped, and what it was "
                 "writing is removed\n";
    status = kNoDisplay;
  } else {
    status = session.finish(stoppedByUser ? 0 : status);
  }

  const uint64_t underruns = audio->underruns();
  const std::string renderer = window->rendererName();
  audio.reset();
  window.reset();
  if (underruns > 0)
    std::cerr << "plim: the sound ran dry " << timesText(underruns)
              << " (the host was too busy to keep up; close other programs or render the show "
                 "instead: "
              << renderInsteadCommand(options) << ")\n";
  if (std::getenv("PLIM_STATS"))
    std::fprintf(stderr,
                 "plim: %lld frames shown, %s clock; picture behind the sound by at most %.1f ms, "
                 "%.1f ms at the end; the sound ran dry %s; drawn by %s\n",
                 static_cast<long long>(framesShown), audioPaced ? "audio" : "wall", worstLag,
                 lastLag, timesText(underruns).c_str(), renderer.c_str());
  displayLost = nullptr;
  return status;
}

}  // namespace host
