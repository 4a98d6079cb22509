// plim: the command line, then a front end runs the demo.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "host/headless/headless.hpp"
#include "host/player/controls.hpp"
#include "host/player/options.hpp"
#include "host/player/outputs.hpp"
#include "host/player/run_dir.hpp"
#include "host/player/signals.hpp"
#include "host/window/realtime.hpp"

namespace {

std::filesystem::path fromStart(const std::string& path) {
  // Paths on the command line are taken relative to where plim was started (as given when
  // that directory is gone: the checks before the show then say what is wrong).
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? std::filesystem::path(path) : absolute;
}

// A whole number of decimal digits from 0 to `max`; nothing else.
std::optional<uint64_t> parseWhole(const std::string& text, uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: no output may take the number of a closed standard stream.
  host::signals::reopenClosedStandardStreams();

  host::Options options;
  if (argc > 0 && argv[0] && *argv[0]) options.program = argv[0];
  CLI::App app{"plim: the demo on its own emulated PC", "plim"};
  app.set_version_flag("--version", std::string("plim ") + PLIM_VERSION);
  std::string dir, seed, escAt, start, frames, wav, trace, video;
  auto* dirOption = app.add_option("--dir", dir,
                                   "the demo's current directory (data files read there, module "
                                   "and scratch files written there); default: the current "
                                   "directory when it holds the data files, else a private copy "
                                   "of the built-in ones")
                        ->type_name("DIR");
  app.add_flag("--headless", options.headless,
               "no window and no sound device: simulated time, as fast as the host allows");
  auto* seedOption =
      app.add_option(
             "--seed", seed,
             "fixes the time of day the demo reads, so every run is the same (0 to 4294967295)")
          ->type_name("N");
  std::vector<std::string> shots;
  app.add_option("--shot", shots,
                 "saves the first frame shown once the demo clock reached TICKS as an indexed "
                 "PNG (TICKS 0 to " +
                     std::to_string(host::kShowEndTicks) + ", the show's end); may repeat")
      ->type_name("TICKS:FILE")
      ->allow_extra_args(false);
  auto* framesOption =
      app.add_option("--frames", frames, "saves every frame shown as indexed PNG in DIR")
          ->type_name("DIR");
  auto* wavOption =
      app.add_option("--wav", wav, "writes the card's audio output")->type_name("FILE");
  auto* traceOption =
      app.add_option("--music-trace", trace, "writes one line per replay tick")->type_name("FILE");
  auto* videoOption =
      app.add_option("--video", video, "writes the whole run as an MP4 video with sound")
          ->type_name("FILE");
  std::string videoSize = "640x400";
  app.add_option("--video-size", videoSize,
                 "the frame of --video: 640x400 (5:6 pixels shown at 4:3), or 1440x1080 or "
                 "2880x2160 with square pixels, sharp-scaled")
      ->type_name("WxH");
  auto* escOption = app.add_option("--esc-at", escAt,
                                   "holds Esc down from that clock tick on (0 to " +
                                       std::to_string(host::kShowEndTicks) + ")")
                        ->type_name("TICKS");
  auto* startOption = app.add_option("--start", start,
                                     "runs ahead in simulated time, then plays from there (0 to " +
                                         std::to_string(static_cast<int>(host::kShowSeconds)) + ")")
                          ->type_name("SECONDS");
  std::string gus = "auto";
  app.add_option("--gus", gus, "where the emulated card answers (210 to 270, hex), or none")
      ->type_name("BASE|none");
  app.add_flag("--fullscreen", options.fullscreen, "starts in fullscreen");
  app.add_option("--scale", options.scale, "window size as a multiple of 320 x 240 (1 to 16)")
      ->type_name("N")
      ->check(CLI::Range(1, 16).description(""));
  std::string scaling = "sharp";
  app.add_option("--scaling", scaling,
                 "how the window enlarges the picture: sharp (even pixels at any size), integer "
                 "(whole factors only) or nearest")
      ->type_name("MODE");
  app.footer("Keys in the window:\n" + host::keyHelpText());

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "plim: " << e.what() << "\n"
              << "usage: plim [options]; see plim --help\n";
    return host::kUsageError;
  }

  auto usage = [](const std::string& message) {
    std::cerr << "plim: " << message << "\nusage: plim [options]; see plim --help\n";
    return host::kUsageError;
  };
  // Given but empty is refused, never taken as "not given".
  for (auto [option, value] : {std::pair{dirOption, &dir},
                               {seedOption, &seed},
                               {framesOption, &frames},
                               {wavOption, &wav},
                               {traceOption, &trace},
                               {videoOption, &video},
                               {escOption, &escAt},
                               {startOption, &start}})
    if (option->count() > 0 && value->empty())
      return usage(option->get_name() + " wants a value, got an empty one");

  const std::string ticksRange =
      " from 0 to " + std::to_string(host::kShowEndTicks) + " (the show's end)";
  if (!seed.empty()) {
    auto n = parseWhole(seed, UINT32_MAX);
    if (!n) return usage("--seed wants a whole number from 0 to 4294967295, got \"" + seed + "\"");
    options.seed = static_cast<uint32_t>(*n);
  }
  if (!escAt.empty()) {
    auto n = parseWhole(escAt, host::kShowEndTicks);
    if (!n) return usage("--esc-at wants clock ticks" + ticksRange + ", got \"" + escAt + "\"");
    options.escAt = static_cast<uint32_t>(*n);
  }
  if (!start.empty()) {
    char* end = nullptr;
    double seconds = std::strtod(start.c_str(), &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > host::kShowSeconds)
      return usage("--start wants seconds from 0 to " +
                   std::to_string(static_cast<int>(host::kShowSeconds)) +
                   " (the show's length), got \"" + start + "\"");
    options.start = seconds;
  }
  if (dirOption->count() > 0) {
    options.dir = fromStart(dir);
    options.dirGiven = true;
  }
  for (const std::string& s : shots) {
    auto colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
      return usage("--shot wants TICKS:FILE, got \"" + s + "\"");
    auto ticks = parseWhole(s.substr(0, colon), host::kShowEndTicks);
    if (!ticks)
      return usage("--shot wants TICKS:FILE with clock ticks" + ticksRange + ", got \"" + s + "\"");
    options.shots.push_back({static_cast<uint32_t>(*ticks), fromStart(s.substr(colon + 1))});
  }
  if (!frames.empty()) {
    // "DIR/" and "DIR/." name DIR itself.
    auto d = fromStart(frames);
    while (d.has_relative_path() && (d.filename().empty() || d.filename() == "."))
      d = d.parent_path();
    options.framesDir = d;
  }
  if (!wav.empty()) options.wav = fromStart(wav);
  if (!trace.empty()) options.musicTrace = fromStart(trace);
  if (!video.empty()) options.video = fromStart(video);

  if (auto size = host::parseVideoSize(videoSize)) {
    options.videoSize = *size;
  } else {
    return usage("--video-size wants 640x400, 1440x1080 or 2880x2160, got \"" + videoSize + "\"");
  }
  if (auto mode = host::parseScaling(scaling)) {
    options.scaling = *mode;
  } else {
    return usage("--scaling wants sharp, integer or nearest, got \"" + scaling + "\"");
  }

  if (gus == "none") {
    options.gusBase.reset();
  } else if (gus == "auto") {
    // As a real card's software does: the base in ULTRASND, else 220h.
    options.gusBase = 0x220;
    if (const char* env = std::getenv("ULTRASND")) {
      unsigned long base = std::strtoul(env, nullptr, 16);
      if (base >= 0x210 && base <= 0x270 && base % 0x10 == 0)
        options.gusBase = static_cast<uint16_t>(base);
    }
  } else {
    char* end = nullptr;
    unsigned long base = std::strtoul(gus.c_str(), &end, 16);
    if (gus.empty() || *end != '\0' || base < 0x210 || base > 0x270 || base % 0x10 != 0)
      return usage("--gus wants a base from 210 to 270 (hex) or none, got \"" + gus + "\"");
    options.gusBase = static_cast<uint16_t>(base);
  }

  // From here on a signal removes every temporary file and ends plim by that signal.
  host::signals::install(options.shots.size() + 8);
  if (auto e = host::prepareRunDir(options); !e.empty()) {
    std::cerr << "plim: " << e << "\n";
    return host::kCannotCreate;
  }
  if (auto e = host::checkOutputs(options); !e.empty()) {
    host::removeRunDir(options);
    std::cerr << "plim: " << e << "\n";
    return host::kCannotCreate;
  }
  host::announceRunDir(options);

  int status = options.headless ? host::runHeadless(options) : host::runRealtime(options);
  if (status != 0 || host::signals::received()) host::noteScratchLeft(options);
  host::removeRunDir(options);
  if (int sig = host::signals::received()) host::signals::endBy(sig);
  return status;
}
