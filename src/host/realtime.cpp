/*
 * Plays the show in a window: a guest thread runs the session, while the calling thread handles
 * input and draws. Key codes go to the guest through KeyQueue, and finished frames come back
 * through FrameQueue; the Pacer times both sides, by the sound where there is a sound device and a
 * card. When the program ends by itself, its last screen stays up for a while; a stop by the user
 * skips that. The captures are finished only after the guest thread is joined.
 */
#include "host/realtime.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_out.hpp"
#include "host/pacing.hpp"
#include "host/png_writer.hpp"
#include "host/screen_image.hpp"
#include "host/session.hpp"
#include "host/signals.hpp"
#include "host/window.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Scan codes from the window on their way to the PC's keyboard port.
class KeyQueue {
 public:
  // Called on the window's thread, while deliver() runs on the guest thread at a retrace; the lock
  // keeps codes from being added while the queue is walked and cleared.
  void add(const std::vector<uint8_t>& codes) {
    std::lock_guard<std::mutex> g(lock_);
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  void deliver(pc::Keyboard& keyboard) {
    std::lock_guard<std::mutex> g(lock_);
    for (uint8_t code : codes_) keyboard.set(code);
    codes_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<uint8_t> codes_;
};

std::filesystem::path nextScreenshotName() {
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plim-shot-%03d.png", i);
    std::error_code ec;
    // symlink_status() does not follow links, so a link whose target is gone still counts as a
    // name in use.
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
  Session session(options);
  auto audio = std::make_unique<AudioOut>();
  // Sound sets the pace only if the device opened and the session has a card to make sound;
  // otherwise the Pacer gets null and the statistics call the clock "wall".
  const bool audioPaced = audio->isOpen() && session.cardPresent();
  Pacer pacer(audioPaced ? audio.get() : nullptr);
  FrameQueue frames;
  KeyQueue keys;

  // These callbacks run on the guest thread, from inside session.run(), and use the locals here by
  // reference. They are set before that thread starts, and it is joined before the locals go.
  session.onRetrace([&](pc::Machine& m, const pc::Frame&) { keys.deliver(m.keyboard()); });
  session.onPlay([&](const PlayStart& start) {
    pacer.begin(start);
    audio->setLive(true);
  });
  session.onAudio([&](std::span<const int16_t> stereo, uint32_t) { audio->play(stereo); });
  session.onFrame([&](const pc::Frame& frame) {
    // Queued before the wait, so that the window's thread can already take the frame while the
    // guest is held back.
    frames.push(frame);
    pacer.waitFor(frame.time);
  });
  if (!session.openCaptures()) return kCannotCreate;

  audio->start();

  int status = 0;
  // status is a plain int: the guest writes it before setting done, and this thread reads it only
  // after the join.
  std::atomic<bool> done{false};
  std::thread guest([&] {
    status = session.run();
    audio->setLive(false);
    done = true;
  });

  bool stoppedByUser = false;
  // May run on many passes of the loop, since a noted signal stays noted; repeating it only asks
  // again. Cancelling the pacer as well matters because the guest may be waiting there for a
  // frame's time instead of running the machine.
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

  for (;;) {
    // Sleep until something happens or a frame may be due; draw only what changed.
    WindowInput input = window->waitInput(4);
    bool redraw = input.redraw;
    if (input.quit || signals::received()) stop();
    if (input.screenshot && haveFrame) saveScreenshot(current);
    keys.add(input.keys);

    // The newest finished frame that is due: the one whose time the sound has reached.
    pc::Time due = pacer.due();
    // Takes frames until none is left to take, so if several came due since the last pass only the
    // last one is drawn, though each due one counts in the statistics.
    while (auto next = frames.takeDue(due, done.load())) {
      current = std::move(*next);
      haveFrame = true;
      redraw = true;
      // A frame taken ahead of its time has no lag and is left out of the figures. With due at
      // 1.010 s and the frame at 1.000 s, the lag is 10 ms.
      if (current.time <= due) {
        // How far the picture shown is behind the sound heard.
        double lag = static_cast<double>(due - current.time) / pc::kPicosPerMilli;
        worstLag = std::max(worstLag, lag);
        lastLag = lag;
        ++framesShown;
      }
    }
    if (done.load() && !shownTextEnd) {
      // Joined first, so that the guest thread no longer changes the machine when its last screen
      // is read below.
      guest.join();
      shownTextEnd = true;
      if (stoppedByUser) break;
      // The program has ended: show the screen as it left it (the closing line on the text
      // screen, as a DOS prompt would show it) for a moment while the last sound plays out.
      current.assign(session.machine().currentFrame());
      haveFrame = true;
      redraw = true;
      endShown = Clock::now();
    }
    if (redraw) {
      pc::Frame shown = current.view();
      window->show(haveFrame ? &shown : nullptr);
    }
    // A quit during the end screen sets stoppedByUser through stop() and so cuts the wait short.
    if (shownTextEnd &&
        (Clock::now() - endShown > std::chrono::milliseconds(kEndScreenMilliseconds) ||
         stoppedByUser))
      break;
  }
  if (!shownTextEnd) guest.join();
  // A stop by the user counts as success, whatever the program returned, unless finishing the
  // captures fails.
  status = session.finish(stoppedByUser ? 0 : status);

  // Read while the device object still exists; the reset below destroys it.
  const uint64_t underruns = audio->underruns();
  audio.reset();
  window.reset();
  if (underruns > 0) std::cerr << "plim: the sound ran dry " << underruns << " times\n";
  if (std::getenv("PLIM_STATS"))
    std::fprintf(stderr,
                 "plim: %lld frames shown, %s clock; picture behind the sound by at most %.1f ms, "
                 "%.1f ms at the end; the sound ran dry %llu times\n",
                 static_cast<long long>(framesShown), audioPaced ? "audio" : "wall", worstLag,
                 lastLag, static_cast<unsigned long long>(underruns));
  return status;
}

}  // namespace host
