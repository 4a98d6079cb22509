// plim: the command line, then a front end runs the demo.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/controls.hpp"
#include "host/headless.hpp"
#include "host/options.hpp"
#include "host/realtime.hpp"
#include "host/session.hpp"

namespace {

std::filesystem::path fromStart(const std::string& path) {
  // Paths on the command line are taken relative to where plim was started.
  return std::filesystem::absolute(path);
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  CLI::App app{"plim: the demo on its own emulated PC", "plim"};
  app.set_version_flag("--version", std::string("plim ") + PLIM_VERSION);
  std::string dir = ".";
  app.add_option("--dir", dir,
                 "the demo's current directory (data files read there, module and "
                 "scratch files written there)");
  app.add_flag("--headless", options.headless,
               "no window and no sound device: simulated time, as fast as the host allows");
  app.add_option("--seed", options.seed,
                 "fixes the time of day the demo reads, so every run is the same");
  std::vector<std::string> shots;
  app.add_option("--shot", shots,
                 "TICKS:FILE saves the first frame shown once the demo clock reached TICKS as an "
                 "indexed PNG; may repeat")
      ->allow_extra_args(false);
  std::string frames, wav, trace, video;
  app.add_option("--frames", frames, "saves every frame shown as indexed PNG in DIR");
  app.add_option("--wav", wav, "writes the card's audio output");
  app.add_option("--music-trace", trace, "writes one line per replay tick");
  app.add_option("--video", video, "writes the whole run as an MP4 video with sound");
  app.add_option("--esc-at", options.escAt, "holds Esc down from that clock tick on");
  app.add_option("--start", options.start, "runs ahead in simulated time, then plays from there")
      ->check(CLI::NonNegativeNumber);
  std::string gus = "auto";
  app.add_option("--gus", gus, "where the emulated card answers (210 to 270, hex), or none");
  app.add_flag("--fullscreen", options.fullscreen, "starts in fullscreen");
  app.add_option("--scale", options.scale, "window size as a multiple of 320 x 240")
      ->check(CLI::Range(1, 16));
  std::string scaling = "sharp";
  app.add_option("--scaling", scaling,
                 "how the window enlarges the picture: sharp (even pixels at any size), integer "
                 "(whole factors only) or nearest");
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

  options.dir = fromStart(dir);
  for (const std::string& s : shots) {
    auto colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
      return usage("--shot wants TICKS:FILE, got \"" + s + "\"");
    char* end = nullptr;
    unsigned long ticks = std::strtoul(s.c_str(), &end, 10);
    if (end != s.c_str() + colon) return usage("--shot wants TICKS:FILE, got \"" + s + "\"");
    options.shots.push_back({static_cast<uint32_t>(ticks), fromStart(s.substr(colon + 1))});
  }
  if (!frames.empty()) options.framesDir = fromStart(frames);
  if (!wav.empty()) options.wav = fromStart(wav);
  if (!trace.empty()) options.musicTrace = fromStart(trace);
  if (!video.empty()) options.video = fromStart(video);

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
    if (*end != '\0' || base < 0x210 || base > 0x270 || base % 0x10 != 0)
      return usage("--gus wants a base from 210 to 270 (hex) or none, got \"" + gus + "\"");
    options.gusBase = static_cast<uint16_t>(base);
  }

  if (auto e = host::checkOutputs(options); !e.empty()) {
    std::cerr << "plim: " << e << "\n";
    return host::kCannotCreate;
  }

  if (!options.headless) return host::runRealtime(options);
  return host::runHeadless(options);
}
