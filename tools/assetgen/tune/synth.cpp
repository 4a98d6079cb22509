// The seven instruments of the tune, synthesised sample by sample. Every sound is made at the
// rate it is played back at (Paula clock / period of the note it is meant for), so a drum
// keeps its length and the pitched sounds are in tune with each other: the pitched waveforms
// repeat every 32, 64 or 128 samples, which the note C-2 plays at about 259, 129 and 65 Hz.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tune.hpp"

namespace assetgen::tune {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPaulaClock = 3546895.0;

double rateOfPeriod(int period) {
  return kPaulaClock / period;
}

// Deterministic white noise in -1..1 (32-bit linear congruential generator).
struct Noise {
  uint32_t seed;
  double next() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  }
};

// Scales the sound so that its loudest sample is `peak` (of 127), and stores it as signed
// bytes after the two leading zeros that players skip.
Bytes quantise(const std::vector<double>& v, double peak) {
  double top = 0;
  for (double x : v) top = std::max(top, std::abs(x));
  double scale = top > 0 ? peak / top : 0;
  Bytes out(v.size() + 2, 0);
  for (size_t i = 0; i < v.size(); ++i) {
    long q = std::lround(v[i] * scale);
    q = std::clamp(q, -127L, 127L);
    out[i + 2] = static_cast<uint8_t>(static_cast<int8_t>(q));
  }
  return out;
}

// A short fade at the end so a one-shot sound stops without a click.
void fadeTail(std::vector<double>& v, size_t n) {
  n = std::min(n, v.size());
  for (size_t i = 0; i < n; ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Kick: a sine falling from about 170 Hz to 48 Hz, a click of noise on top, soft-clipped.
Sample kick(size_t length) {
  double rate = rateOfPeriod(428);  // C-2
  Noise noise{0x6b1c};
  std::vector<double> v(length - 2);
  double phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = i / rate;
    double freq = 48 + 125 * std::exp(-t / 0.022);
    phase += 2 * kPi * freq / rate;
    double body = std::sin(phase) * std::exp(-t / 0.085);
    double click = noise.next() * std::exp(-t / 0.0025) * 0.6;
    v[i] = std::tanh(1.8 * (body + click));
  }
  fadeTail(v, 120);
  return {"kick", 64, quantise(v, 124), 0, 0};
}

// Snare: a short tone at about 185 Hz and a longer burst of band-limited noise.
Sample snare(size_t length) {
  double rate = rateOfPeriod(285);  // G-2
  Noise noise{0x2f7a};
  std::vector<double> v(length - 2);
  double phase = 0, low = 0, lowFast = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = i / rate;
    phase += 2 * kPi * (175 + 60 * std::exp(-t / 0.01)) / rate;
    double tone = std::sin(phase) * std::exp(-t / 0.03);
    double n = noise.next();
    lowFast += 0.55 * (n - lowFast);  // gentle top cut
    low += 0.06 * (lowFast - low);    // and the rumble below the band
    double hiss = (lowFast - low) * std::exp(-t / 0.045);
    v[i] = std::tanh(1.4 * (0.75 * tone + 1.1 * hiss));
  }
  fadeTail(v, 160);
  return {"snare", 56, quantise(v, 120), 0, 0};
}

// Closed hat: high-passed noise with a fast decay.
Sample hat(size_t length) {
  double rate = rateOfPeriod(214);  // C-3
  Noise noise{0x51ed};
  std::vector<double> v(length - 2);
  double previous = 0, low = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = i / rate;
    double n = noise.next();
    double high = n - previous;  // first difference: a steep tilt to the highs
    previous = n;
    low += 0.5 * (high - low);
    v[i] = (high - 0.5 * low) * std::exp(-t / 0.009);
  }
  fadeTail(v, 60);
  return {"hat", 40, quantise(v, 110), 0, 0};
}

// Harmonics of a 1/h spectrum under a gentle low-pass: a mellow saw.
// Every harmonic may be moved by `shift` (radians), so a second copy whose shift turns once
// per loop beats slowly against the first.
double softSaw(double phase, double cutoff, int maxHarmonic, double shift = 0) {
  double s = 0;
  for (int h = 1; h <= maxHarmonic; ++h) {
    double lp = 1.0 / (1.0 + (h / cutoff) * (h / cutoff));
    s += std::sin(h * phase + shift) * lp / h;
  }
  return s;
}

// Bass: a plucked saw over a strong fundamental; the filter closes over the first 90 ms and
// the last 128-sample period (one cycle) repeats.
Sample bass() {
  constexpr int period = 128, loopStart = 640, length = 768;
  std::vector<double> v(length - 2);
  for (int i = 0; i < length - 2; ++i) {
    int n = i + 2;
    double progress = std::min(1.0, n / static_cast<double>(loopStart));
    double env = 0.5 - 0.5 * std::cos(kPi * progress);  // 0 .. 1 over the attack
    double cutoff = 9.0 - 6.0 * env;
    double phase = 2 * kPi * n / period;
    double s = 0.55 * std::sin(phase) + softSaw(phase, cutoff, 40);
    v[i] = s * (1.25 - 0.25 * env);
  }
  for (int i = 0; i < 8; ++i) v[i] *= i / 8.0;  // no click at the start
  return {"bass", 64, quantise(v, 118), loopStart, length - loopStart};
}

// Chord pad: root, fifth, octave, third an octave up and the twelfth, each a soft saw, with a
// copy of every voice whose harmonics sit one cycle per loop higher or lower, for a slow
// shimmer. A brighter stab
// settles into the 2048-sample loop (32 periods of the 64-sample root).
Sample chord(const char* name, int thirdCycles) {
  constexpr int loop = 2048, loopStart = 512, length = 2560;
  const int cycles[5] = {32, 48, 64, thirdCycles, 96};
  const double level[5] = {1.0, 0.75, 0.7, 0.65, 0.4};
  const double offset[5] = {0.0, 1.3, 2.1, 4.4, 3.7};  // phases, against one big peak
  std::vector<double> v(length - 2);
  for (int i = 0; i < length - 2; ++i) {
    int n = i + 2;
    double progress = std::min(1.0, n / static_cast<double>(loopStart));
    double env = 0.5 - 0.5 * std::cos(kPi * progress);
    double cutoff = 7.0 - 3.5 * env;
    double s = 0;
    for (int k = 0; k < 5; ++k) {
      int maxHarmonic = std::min(12, 1000 / cycles[k]);
      double a = 2 * kPi * cycles[k] * n / loop + offset[k];
      double turn = (k % 2 ? -2 : 2) * kPi * n / loop + offset[k];
      s += level[k] *
           (softSaw(a, cutoff, maxHarmonic) + 0.35 * softSaw(a, cutoff, maxHarmonic, turn));
    }
    v[i] = s * (1.35 - 0.35 * env);
  }
  for (int i = 0; i < 16; ++i) v[i] *= i / 16.0;
  return {name, 48, quantise(v, 118), loopStart, length - loopStart};
}

// Lead: a pulse of 30 % duty with a bright attack and a vibrato that grows in; the loop is 64
// periods of 32 samples, holding one vibrato cycle.
Sample lead() {
  constexpr int period = 32, loop = 2048, loopStart = 256, length = 2304;
  std::vector<double> v(length - 2);
  for (int i = 0; i < length - 2; ++i) {
    int n = i + 2;
    double progress = std::min(1.0, n / static_cast<double>(loopStart));
    double env = 0.5 - 0.5 * std::cos(kPi * progress);
    double depth = 0.5 * env;  // phase swing: about +-13 cents
    double phase = 2 * kPi * n / period + depth * std::sin(2 * kPi * n / loop);
    double cutoff = 8.0 - 3.0 * env;
    double s = 0;
    for (int h = 1; h <= 12; ++h) {
      double lp = 1.0 / (1.0 + (h / cutoff) * (h / cutoff));
      s += std::sin(kPi * h * 0.3) / h * lp * std::cos(h * phase);
    }
    v[i] = s * (1.2 - 0.2 * env);
  }
  for (int i = 0; i < 8; ++i) v[i] *= i / 8.0;
  return {"lead", 48, quantise(v, 118), loopStart, length - loopStart};
}

}  // namespace

std::vector<Sample> synthesiseSamples() {
  return {
      kick(1100), snare(1386), hat(448), bass(), chord("minor chord", 77), chord("major chord", 80),
      lead()};
}

}  // namespace assetgen::tune
