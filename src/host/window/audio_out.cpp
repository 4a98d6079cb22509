#include "host/window/audio_out.hpp"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <iostream>

namespace host {

namespace {

// ALSA's library prints its own errors on stderr (nine lines when there is no sound card)
// while SDL looks for a device; plim says in one line of its own what it found. The library
// SDL loads is the one loaded here (or already linked in), so its error handler is set to
// one that says nothing. Without ALSA there is nothing to quiet.
extern "C" void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(quietAlsaError);
  // The library stays loaded for SDL, which opens it again.
}

}  // namespace

AudioOut::AudioOut(const std::string& renderInstead) {
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (!device_)
    std::cerr << "plim: no audio device (" << SDL_GetError()
              << "): playing without sound. For sound, start plim where a sound device is "
                 "available, or render the show with its sound: "
              << renderInstead << "\n";
}

AudioOut::~AudioOut() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::start() {
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void AudioOut::setPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioOut::setVolume(int percent) {
  volume_.store(std::clamp(percent, 0, kFullVolume), std::memory_order_relaxed);
}

void AudioOut::play(std::span<const int16_t> stereo) {
  size_t frames = stereo.size() / 2;
  size_t taken = ring_.push(stereo.data(), frames);
  clock_.fetch_add(frames - taken, std::memory_order_relaxed);
}

void AudioOut::beginRun(uint64_t framesBefore) {
  // With the callback held off, the ring has neither reader nor (this thread aside) writer.
  if (device_) SDL_LockAudioDevice(device_);
  ring_.clear();
  clock_.store(framesBefore);
  heard_.store(0);
  hushed_.store(false);
  if (device_) SDL_UnlockAudioDevice(device_);
}

double AudioOut::heardFrames() const {
  return static_cast<double>(clock_.load()) - static_cast<double>(kDeviceFrames);
}

void AudioOut::callback(void* user, uint8_t* stream, int bytes) {
  auto* self = static_cast<AudioOut*>(user);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t frames = static_cast<size_t>(bytes) / 4;
  const size_t real = self->ring_.pop(out, frames);
  if (self->hushed_.load(std::memory_order_relaxed)) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  if (int volume = self->volume_.load(std::memory_order_relaxed); volume < kFullVolume)
    for (size_t i = 0; i < 2 * real; ++i) out[i] = static_cast<int16_t>(out[i] * volume / 100);
  self->clock_.fetch_add(real, std::memory_order_relaxed);
  // Running dry counts once the sound has begun and while the run is live.
  bool begun = self->heard_.fetch_add(real, std::memory_order_relaxed) > 0;
  if (real < frames && begun && self->live_.load(std::memory_order_relaxed))
    self->underruns_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace host
