// A 128-bit hash of a byte stream (MurmurHash3's x64 128-bit form, fed in pieces), for the
// whole show's digest: fast enough to take every frame of the show in a fraction of a second.
// Not for anything that must resist a chosen input; it tells a changed picture from the same.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

namespace testing_support {

class StreamHash {
 public:
  void add(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    length_ += n;
    if (pending_ > 0) {
      size_t take = std::min(n, kBlock - pending_);
      std::memcpy(buffer_.data() + pending_, p, take);
      pending_ += take;
      p += take;
      n -= take;
      if (pending_ < kBlock) return;
      block(buffer_.data());
      pending_ = 0;
    }
    for (; n >= kBlock; p += kBlock, n -= kBlock) block(p);
    std::memcpy(buffer_.data(), p, n);
    pending_ = n;
  }
  void add(uint32_t value) {
    uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    add(std::span<const uint8_t>(le, 4));
  }

  // The hash of everything added, as 16 bytes (h1 then h2, little-endian). The stream is
  // left as it was.
  std::array<uint8_t, 16> digest() const {
    uint64_t h1 = h1_, h2 = h2_;
    uint64_t k1 = 0, k2 = 0;
    for (size_t i = pending_; i-- > 8;) k2 = (k2 << 8) | buffer_[i];
    for (size_t i = std::min<size_t>(pending_, 8); i-- > 0;) k1 = (k1 << 8) | buffer_[i];
    if (pending_ > 8) h2 ^= rotl(k2 * kC2, 33) * kC1;
    if (pending_ > 0) h1 ^= rotl(k1 * kC1, 31) * kC2;
    h1 ^= length_;
    h2 ^= length_;
    h1 += h2;
    h2 += h1;
    h1 = mix(h1);
    h2 = mix(h2);
    h1 += h2;
    h2 += h1;
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 8; ++i) {
      out[i] = static_cast<uint8_t>(h1 >> (8 * i));
      out[8 + i] = static_cast<uint8_t>(h2 >> (8 * i));
    }
    return out;
  }
  std::string hex() const {
    std::string text;
    char two[3];
    for (uint8_t b : digest()) {
      std::snprintf(two, sizeof two, "%02x", b);
      text += two;
    }
    return text;
  }

 private:
  static constexpr size_t kBlock = 16;
  static constexpr uint64_t kC1 = 0x87c37b91114253d5ULL, kC2 = 0x4cf5ad432745937fULL;

  static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  static uint64_t load(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
  static uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  }
  void block(const uint8_t* p) {
    uint64_t k1 = load(p), k2 = load(p + 8);
    h1_ ^= rotl(k1 * kC1, 31) * kC2;
    h1_ = (rotl(h1_, 27) + h2_) * 5 + 0x52dce729;
    h2_ ^= rotl(k2 * kC2, 33) * kC1;
    h2_ = (rotl(h2_, 31) + h1_) * 5 + 0x38495ab5;
  }

  uint64_t h1_ = 0, h2_ = 0, length_ = 0;
  std::array<uint8_t, kBlock> buffer_{};
  size_t pending_ = 0;
};

// What a --frames picture holds: its size, its pixels (palette indices, row by row) and its
// palette (6-bit components, all 256 entries).
inline std::array<uint8_t, 16> pictureHash(int width, int height, const uint8_t* pixels,
                                           const std::array<std::array<uint8_t, 3>, 256>& palette) {
  static_assert(sizeof palette == 256 * 3);
  StreamHash h;
  h.add(static_cast<uint32_t>(width));
  h.add(static_cast<uint32_t>(height));
  h.add(std::span<const uint8_t>(pixels, static_cast<size_t>(width) * height));
  h.add(std::span<const uint8_t>(palette[0].data(), 256 * 3));
  return h.digest();
}

}  // namespace testing_support
