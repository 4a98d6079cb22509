#include "music/music.hpp"

#include "assets/assets.hpp"
#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "music/replay.hpp"
#include "platform/platform.hpp"
#include "timer/timer.hpp"

namespace music {

inline constexpr char kModuleFileName[] = "mastkatt.mod";

void startMusic() {
  gusDetect();
  gusReset();
  initPlayer();
  // The built-in module goes to a file in one write and is loaded back from there; the file
  // stays in the directory.
  demo::File file;
  demo::createFile(file, kModuleFileName);
  demo::writeFile(file, assets::builtInModule, assets::kModuleBytes);
  demo::closeFile(file);
  loadModule(kModuleFileName);
  resetReplay();
  timer::installTimer(replayTick);
}

void stopMusic() {
  timer::removeTimer();
  for (uint8_t v = 1; v <= kChannels; ++v) stopVoice(v);
  stopAllVoices();
  freePatterns();
}

}  // namespace music
