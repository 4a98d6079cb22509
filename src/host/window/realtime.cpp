#include "host/window/realtime.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "host/encoders/file_writers.hpp"
#include "host/encoders/png_writer.hpp"
#include "host/player/controls.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "host/player/signals.hpp"
#include "host/window/audio_out.hpp"
#include "host/window/pacing.hpp"
#include "host/window/window.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path nextScreenshotName() {
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plim-shot-%03d.png", i);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec)))
      return std::filesystem::absolute(name);
  }
}

void saveScreenshot(const FrameCopy& frame) {
  auto name = nextScreenshotName();
  ScreenImage image;
  screenImage(frame.view(), image);
  auto err = writeIndexedPng(name, image.pixels.data(), image.width, image.height, image.palette);
  std::cerr << "plim: " << (err.empty() ? "screenshot saved as " + name.string() : err) << "\n";
}

}  // namespace

int runRealtime(const Options& options) {
  std::string error;
  std::unique_ptr<Window> window = Window::open(options, error);
  if (!window) {
    std::cerr << "plim: " << error << "\n";
    return kNoDisplay;
  }
  Session session(options, fileWriters());
  auto audio = std::make_unique<AudioOut>();
  const bool audioPaced = audio->isOpen() && session.cardPresent();
  Pacer pacer(audioPaced ? audio.get() : nullptr);
  FrameQueue frames;
  KeyQueue keys;
  // Set by the window on a seek until the new run plays: the old run's picture and sound are
  // dropped on their way out.
  std::atomic<bool> seeking{false};
  std::optional<size_t> runningPart;  // the emulation's part, on its thread

  session.onRetrace([&](pc::Machine& m, const pc::Frame&) {
    keys.deliver(m.keyboard());
    runningPart = partOfStep(m.monitor().step);
  });
  session.onPlay([&](const PlayStart& start) {
    frames.clear();
    pacer.begin(start);
    seeking.store(false);
    audio->setLive(true);
  });
  session.onAudio([&](std::span<const int16_t> stereo, uint32_t) {
    if (!seeking.load(std::memory_order_relaxed)) audio->play(stereo);
  });
  session.onFrame([&](const pc::Frame& frame) {
    if (seeking.load()) return;
    frames.push(frame, runningPart);
    pacer.waitFor(frame.time);
  });
  if (!session.openCaptures()) return kCannotCreate;

  audio->start();

  int status = 0;
  std::atomic<bool> done{false};
  std::thread guest([&] {
    status = session.run();
    audio->setLive(false);
    done = true;
  });

  bool stoppedByUser = false;
  auto stop = [&] {
    stoppedByUser = true;
    session.stop();
    pacer.cancel();
  };
  FrameCopy current;
  bool haveFrame = false, shownTextEnd = false;
  Clock::time_point endShown{};
  double worstLag = 0, lastLag = 0;  // ms
  int64_t framesShown = 0;
  bool paused = false, muted = false;
  // Whether a frame of the current run has been shown: while paused, the first one is shown
  // before it is due (a seek while paused shows where it went).
  bool runShown = false;
  int volume = AudioOut::kFullVolume;
  std::optional<size_t> shownPart;  // the part of the frame shown
  // Where a seek went, until its first frame is shown: a second press goes on from there.
  std::optional<std::optional<size_t>> seekPart;

  auto setPaused = [&](bool p) {
    paused = p;
    audio->setPaused(p);
    pacer.setPaused(p);
  };
  auto seek = [&](Action action) {
    auto target = seekTarget(action, seekPart ? *seekPart : shownPart);
    if (!target || done.load()) return;
    seeking.store(true);
    frames.clear();
    audio->hush();
    audio->setLive(false);
    pacer.release();
    session.restartAt(target->point);
    seekPart = target->part;
    runShown = false;
  };

  for (;;) {
    // Sleep until something happens or a frame may be due; draw only what changed.
    WindowInput input = window->waitInput(4);
    bool redraw = input.redraw;
    if (signals::received()) stop();
    for (Action action : input.actions) {
      switch (action) {
        case Action::Quit:
          stop();
          break;
        case Action::Screenshot:
          if (haveFrame) saveScreenshot(current);
          break;
        case Action::Pause:
          if (!shownTextEnd) setPaused(!paused);
          break;
        case Action::NextPart:
        case Action::PreviousPart:
        case Action::FirstPart:
          seek(action);
          break;
        case Action::Mute:
          muted = !muted;
          break;
        case Action::Louder:
          volume = std::min(AudioOut::kFullVolume, volume + 10);
          muted = false;
          break;
        case Action::Quieter:
          volume = std::max(0, volume - 10);
          muted = false;
          break;
        default:
          break;
      }
      audio->setVolume(muted ? 0 : volume);
    }
    keys.add(input.keys);

    // The newest finished frame that is due: the one whose time the sound has reached. None
    // while a seek runs ahead: what is left of the old run is not shown.
    pc::Time due = pacer.due();
    while (!seeking.load()) {
      auto next = frames.takeDue(due, done.load() || (paused && !runShown));
      if (!next) break;
      runShown = true;
      seekPart.reset();
      current = std::move(next->frame);
      shownPart = next->part;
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
    if (done.load() && !shownTextEnd) {
      guest.join();
      shownTextEnd = true;
      if (stoppedByUser) break;
      if (paused) setPaused(false);  // the last sound plays out
      // The program has ended: show the screen as it left it (the closing line on the text
      // screen, as a DOS prompt would show it) for a moment while the last sound plays out.
      current.assign(session.machine().currentFrame());
      haveFrame = true;
      redraw = true;
      endShown = Clock::now();
    }
    std::string title = shownPart ? std::string(parts()[*shownPart].name) : std::string();
    if (paused) title += title.empty() ? "paused" : ", paused";
    if (muted || volume < AudioOut::kFullVolume) {
      if (!title.empty()) title += ", ";
      title += muted ? std::string("sound off") : "volume " + std::to_string(volume) + " %";
    }
    window->setStatus(title);
    if (redraw) {
      pc::Frame shown = current.view();
      window->show(haveFrame ? &shown : nullptr);
    }
    if (shownTextEnd &&
        (Clock::now() - endShown > std::chrono::milliseconds(kEndScreenMilliseconds) ||
         stoppedByUser))
      break;
  }
  if (!shownTextEnd) guest.join();
  status = session.finish(stoppedByUser ? 0 : status);

  const uint64_t underruns = audio->underruns();
  const std::string renderer = window->rendererName();
  audio.reset();
  window.reset();
  if (underruns > 0) std::cerr << "plim: the sound ran dry " << underruns << " times\n";
  if (std::getenv("PLIM_STATS"))
    std::fprintf(stderr,
                 "plim: %lld frames shown, %s clock; picture behind the sound by at most %.1f ms, "
                 "%.1f ms at the end; the sound ran dry %llu times; drawn by %s\n",
                 static_cast<long long>(framesShown), audioPaced ? "audio" : "wall", worstLag,
                 lastLag, static_cast<unsigned long long>(underruns), renderer.c_str());
  return status;
}

}  // namespace host
