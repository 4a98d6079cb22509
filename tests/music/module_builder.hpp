// Tiny modules built in code, in the 31-sample layout (or the 15-sample one without a tag).
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace music_test {

// Collects a module's parts in any order and lays them out as file bytes only when build() is
// called: header, order table, patterns, then sample data. SampleHeader holds one sample's fields
// as the file stores them, with lengths in words, and its defaults describe an empty sample at
// full volume without a repeat. The setters return the builder so that calls can be chained.
// Sample data are not stored but computed by dataByte, which lets a test work out any byte it
// expects on the card.
struct SampleHeader {
  std::string name;
  uint16_t lengthWords = 0;
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t repeatStartWords = 0;
  uint16_t repeatLengthWords = 1;
};

class ModuleBuilder {
 public:
  explicit ModuleBuilder(bool shortLayout = false) : short_(shortLayout) {}

  ModuleBuilder& tag(const std::string& t) {
    tag_ = t;
    return *this;
  }
  ModuleBuilder& order(std::vector<uint8_t> positions, int songLength = -1) {
    order_ = std::move(positions);
    // A negative length stands for the number of positions given. A later orderEntry does not
    // change it, so entries can lie beyond the song's end.
    songLength_ = songLength < 0 ? static_cast<int>(order_.size()) : songLength;
    return *this;
  }
  ModuleBuilder& orderEntry(int index, uint8_t pattern) {
    if (order_.size() <= static_cast<size_t>(index)) order_.resize(index + 1, 0);
    order_[index] = pattern;
    return *this;
  }
  ModuleBuilder& sample(int s, SampleHeader h) {
    // Samples count from 1, slots from 0. Slots skipped by the growth hold empty samples.
    if (samples_.size() < static_cast<size_t>(s)) samples_.resize(s);
    samples_[s - 1] = std::move(h);
    return *this;
  }
  // A cell of a pattern; the pattern exists from then on.
  ModuleBuilder& cell(int pattern, int row, int channel, uint16_t period, uint8_t sample,
                      uint8_t effect = 0, uint8_t parameter = 0) {
    auto& p = pattern_(pattern);
    // The sample number is split: its high four bits share byte 0 with the period's top bits, its
    // low four share byte 2 with the effect. Period 428 (1ACh), sample 15, effect Ch and parameter
    // 10h give 01 AC FC 10.
    uint8_t* c = &p[(row * 4 + channel) * 4];
    c[0] = static_cast<uint8_t>((sample & 0xF0) | (period >> 8 & 0x0F));
    c[1] = static_cast<uint8_t>(period & 0xFF);
    c[2] = static_cast<uint8_t>((sample & 0x0F) << 4 | (effect & 0x0F));
    c[3] = parameter;
    return *this;
  }
  // Sample data after the patterns; by default every sample's bytes are s, s+1, s+2, ...
  ModuleBuilder& truncateData(size_t bytes) {
    truncate_ = bytes;
    return *this;
  }

  // The step 7 is odd, so a sample's bytes repeat only after 256. Sample 1 begins 16, 23, 30.
  // Samples 16 apart have equal data.
  static uint8_t dataByte(int s, uint32_t i) { return static_cast<uint8_t>(s * 16 + i * 7); }

  std::string build() const {
    const int sampleSlots = short_ ? 15 : 31;
    // 1084 is 20 for the title, 31 headers of 30, 2 bytes for the length and its neighbour, 128
    // order entries and 4 for the tag. With 15 headers and no tag it is 600.
    std::string out(short_ ? 600 : 1084, '\0');
    std::string title = "plim test module";
    out.replace(0, title.size(), title);
    for (int s = 1; s <= sampleSlots; ++s) {
      SampleHeader h = s <= static_cast<int>(samples_.size()) ? samples_[s - 1] : SampleHeader{};
      size_t at = 20 + 30 * (s - 1);
      out.replace(at, std::min<size_t>(h.name.size(), 22), h.name.substr(0, 22));
      putWord(out, at + 22, h.lengthWords);
      out[at + 24] = static_cast<char>(h.finetune);
      out[at + 25] = static_cast<char>(h.volume);
      putWord(out, at + 26, h.repeatStartWords);
      putWord(out, at + 28, h.repeatLengthWords);
    }
    size_t lengthAt = short_ ? 470 : 950, orderAt = short_ ? 472 : 952;
    out[lengthAt] = static_cast<char>(songLength_);
    for (size_t i = 0; i < order_.size() && i < 128; ++i)
      out[orderAt + i] = static_cast<char>(order_[i]);
    if (!short_) out.replace(1080, 4, tag_);
    // All 128 order entries count, not just those within the song length. A pattern above the
    // highest entry is left out of the file even if cells were set in it.
    int highest = 0;
    for (size_t i = 0; i < order_.size() && i < 128; ++i)
      highest = std::max<int>(highest, order_[i]);
    for (int p = 0; p <= highest; ++p) {
      std::vector<uint8_t> empty(1024, 0);
      const auto& bytes = p < static_cast<int>(patterns_.size()) ? patterns_[p] : empty;
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    for (int s = 1; s <= sampleSlots && s <= static_cast<int>(samples_.size()); ++s)
      for (uint32_t i = 0; i < uint32_t{samples_[s - 1].lengthWords} * 2; ++i)
        out.push_back(static_cast<char>(dataByte(s, i)));
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
  }

 private:
  static void putWord(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
  }
  std::vector<uint8_t>& pattern_(int p) {
    if (patterns_.size() <= static_cast<size_t>(p))
      patterns_.resize(p + 1, std::vector<uint8_t>(1024, 0));
    return patterns_[p];
  }

  bool short_;
  std::string tag_ = "M.K.";
  std::vector<uint8_t> order_ = {0};
  int songLength_ = 1;
  std::vector<SampleHeader> samples_;
  std::vector<std::vector<uint8_t>> patterns_;
  std::optional<size_t> truncate_;
};

}  // namespace music_test
