// Tracker text to module bytes.
#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "tune.hpp"

namespace assetgen::tune {

namespace {

// A note's index is (octave - 1) * 12 + semitone, and each octave halves the period: C-1 856, C-2
// 428, C-3 214. The largest, 856 (0x358), fits the 12 bits writeModule leaves for a period.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};

// Every name is two characters, as parseNote compares just that many, and the order must follow
// the columns of kPeriods.
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

// Being noreturn lets parseNote and parseSample end in a call to it without returning a value.
[[noreturn]] void fail(int line, const std::string& what) {
  throw SongError("song line " + std::to_string(line) + ": " + what);
}

// Lower-case digits give -1 too, so callers reject "c40".
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "C-2", "F#1" or "..." (no note).
int parseNote(const std::string& s, int line) {
  if (s == "...") return 0;
  if (s.size() == 3) {
    for (int n = 0; n < 12; ++n) {
      if (s.compare(0, 2, kNoteNames[n]) == 0 && s[2] >= '1' && s[2] <= '3') {
        // "F#1" has n = 6 and octave offset 0, so entry 6: period 604.
        return kPeriods[(s[2] - '1') * 12 + n];
      }
    }
  }
  fail(line, "bad note '" + s + "' (C-1 .. B-3 or ...)");
}

// Two hex digits 01..1F, or ".." (none).
int parseSample(const std::string& s, int line) {
  if (s == "..") return 0;
  if (s.size() == 2 && hexDigit(s[0]) >= 0 && hexDigit(s[1]) >= 0) {
    int v = hexDigit(s[0]) * 16 + hexDigit(s[1]);
    // "00" falls through to the error: a cell without a sample is written "..", and 0 is kept to
    // mean that.
    if (v >= 1 && v <= kSampleSlots) return v;
  }
  fail(line, "bad sample number '" + s + "' (01 .. 1F or ..)");
}

// The tune uses set volume (Cxx), tone portamento (3xx) and speed/tempo (Fxx) only.
void parseEffect(const std::string& s, int line, Cell& cell) {
  if (s == "...") return;
  if (s.size() == 3 && hexDigit(s[1]) >= 0 && hexDigit(s[2]) >= 0) {
    int effect = hexDigit(s[0]);
    int parameter = hexDigit(s[1]) * 16 + hexDigit(s[2]);
    if (effect == 0xC && parameter > 64) fail(line, "volume above C40");
    if (effect == 0xC || effect == 0x3 || effect == 0xF) {
      cell.effect = effect;
      cell.parameter = parameter;
      return;
    }
  }
  fail(line, "bad command '" + s + "' (Cxx, 3xx, Fxx or ...)");
}

// Runs of blanks count as one separator, and a blank line gives an empty list.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// "#" starts a comment at the start of a line or after a blank; inside a note (G#2) it is
// the sharp.
std::string withoutComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// High byte first, as module files store words: 550 becomes 0x02 0x26. The value must fit 16 bits,
// since higher bits are lost.
void putWord(Bytes& b, size_t at, int value) {
  b[at] = static_cast<uint8_t>(value >> 8);
  b[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// Counts from 1, unlike the table. For 0 or anything above 36, at() throws std::out_of_range,
// which is not a SongError.
int notePeriod(int note) {
  return kPeriods.at(static_cast<size_t>(note - 1));
}

// Goes line by line, choosing by the first word; anything but title, order or pattern is taken as
// a row. The first mistake throws, so a caller never gets a half-filled song.
Song parseSong(const std::string& text) {
  Song song;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  int nextRow = kRows;  // rows still expected in the open pattern: none before "pattern"
  while (std::getline(in, raw)) {
    ++line;
    std::string content = withoutComment(raw);
    auto w = words(content);
    if (w.empty()) continue;
    if (w[0] == "title") {
      // Cut from the line rather than joined from the words, so blanks inside the title survive.
      // An empty title stays empty: npos + 1 wraps to 0 in the last erase.
      song.title = content.substr(content.find("title") + 5);
      song.title.erase(0, song.title.find_first_not_of(' '));
      song.title.erase(song.title.find_last_not_of(' ') + 1);
      if (song.title.size() > 20) fail(line, "title longer than 20 characters");
    } else if (w[0] == "order") {
      // Several order lines add up to one list.
      for (size_t i = 1; i < w.size(); ++i) {
        // Stays -1 when stoi throws, so the range check below reports text and overflowing numbers
        // as well.
        int p = -1;
        try {
          p = std::stoi(w[i]);
        } catch (const std::exception&) {
        }
        if (p < 0 || p > 127) fail(line, "bad pattern number '" + w[i] + "' in the order");
        song.order.push_back(p);
      }
    } else if (w[0] == "pattern") {
      if (nextRow != kRows)
        fail(line, "the pattern before has only " + std::to_string(nextRow) + " rows");
      // The number must equal the count so far, which makes it the pattern's index in
      // song.patterns.
      if (w.size() != 2 || w[1] != std::to_string(song.patterns.size())) {
        fail(line, "patterns are numbered 0, 1, 2 ... in order; expected 'pattern " +
                       std::to_string(song.patterns.size()) + "'");
      }
      // Cells start as all zeros, meaning no note, sample or command.
      song.patterns.emplace_back(kRows * kChannels);
      nextRow = 0;
    } else {
      // NN | note sample command | ... four cells
      if (song.patterns.empty() || nextRow >= kRows) fail(line, "row outside a pattern");
      std::vector<std::string> parts;
      std::istringstream cells(content);
      for (std::string part; std::getline(cells, part, '|');) parts.push_back(part);
      if (parts.size() != kChannels + 1) fail(line, "a row has its number and four cells");
      auto rowWords = words(parts[0]);
      // Row numbers have two digits, "07" and not "7", and must follow on, so a skipped or doubled
      // row is caught here.
      if (rowWords.size() != 1 ||
          rowWords[0] != (nextRow < 10 ? "0" : "") + std::to_string(nextRow)) {
        fail(line, "expected row " + std::to_string(nextRow));
      }
      for (int ch = 0; ch < kChannels; ++ch) {
        auto f = words(parts[ch + 1]);
        if (f.size() != 3) fail(line, "a cell is 'note sample command', e.g. 'C-2 04 C40'");
        // Row 2, channel 3 is cell 2 * 4 + 3 = 11.
        Cell& cell = song.patterns.back()[nextRow * kChannels + ch];
        cell.period = parseNote(f[0], line);
        cell.sample = parseSample(f[1], line);
        parseEffect(f[2], line, cell);
      }
      ++nextRow;
    }
  }
  // Checks after the loop report the number of the last line. A text without patterns passes this
  // one but fails below, where at least one is required.
  if (nextRow != kRows)
    fail(line, "the last pattern has only " + std::to_string(nextRow) + " rows");
  if (song.order.empty() || song.order.size() > 128) fail(line, "the order has 1 to 128 positions");
  // Players load the patterns 0 .. highest in the order: write exactly those.
  int highest = 0;
  for (int p : song.order) highest = std::max(highest, p);
  // Order 0 2 1 needs exactly three patterns.
  if (highest + 1 != static_cast<int>(song.patterns.size())) {
    fail(line, "the order names patterns 0 .. " + std::to_string(highest) + " but " +
                   std::to_string(song.patterns.size()) + " are written");
  }
  return song;
}

// The buffer gets its full size, zero-filled, up front; fields are then set at fixed offsets, so
// unused slots and the ends of short names stay zero.
Bytes writeModule(const Song& song, const std::vector<Sample>& samples) {
  if (samples.size() > kSampleSlots) throw SongError("more than 31 samples");
  size_t sampleBytes = 0;
  for (const auto& s : samples) sampleBytes += s.data.size();
  Bytes b(kHeaderBytes + song.patterns.size() * kPatternBytes + sampleBytes, 0);
  for (size_t i = 0; i < song.title.size() && i < 20; ++i)
    b[i] = static_cast<uint8_t>(song.title[i]);
  for (int slot = 0; slot < kSampleSlots; ++slot) {
    // Headers take 30 bytes each after the 20-byte title; the 31st ends at 950, where the order
    // count goes.
    size_t h = 20 + 30 * static_cast<size_t>(slot);
    int repeatStart = 0, repeatWords = 1;  // "no repeat" as the trackers write it
    if (slot < static_cast<int>(samples.size())) {
      const Sample& s = samples[slot];
      // Lengths and repeats are stored in 2-byte words, so they must be even, and 131070 bytes is
      // 65535 words, the most a word field holds.
      if (s.data.size() % 2 || s.data.size() > 131070 || s.repeatStart % 2 || s.repeatLength % 2 ||
          s.repeatStart + s.repeatLength > static_cast<int>(s.data.size()) || s.volume < 0 ||
          s.volume > 64) {
        throw SongError("sample " + s.name +
                        " has an odd size, a repeat outside it or a bad volume");
      }
      for (size_t i = 0; i < s.name.size() && i < 22; ++i)
        b[h + i] = static_cast<uint8_t>(s.name[i]);
      putWord(b, h + 22, static_cast<int>(s.data.size() / 2));
      b[h + 25] = static_cast<uint8_t>(s.volume);
      // Bass, repeating 128 bytes from 640, is stored as start 320, length 64.
      if (s.repeatLength > 2) {
        repeatStart = s.repeatStart / 2;
        repeatWords = s.repeatLength / 2;
      }
    }
    putWord(b, h + 26, repeatStart);
    putWord(b, h + 28, repeatWords);
  }
  b[950] = static_cast<uint8_t>(song.order.size());
  b[951] = 0;
  for (size_t i = 0; i < song.order.size(); ++i) b[952 + i] = static_cast<uint8_t>(song.order[i]);
  b[1080] = 'M', b[1081] = '.', b[1082] = 'K', b[1083] = '.';
  size_t at = kHeaderBytes;
  for (const auto& pattern : song.patterns) {
    for (const Cell& c : pattern) {
      // Sample numbers count from 1, so one equal to samples.size() is still valid.
      if (c.sample > static_cast<int>(samples.size())) {
        throw SongError("a note names sample " + std::to_string(c.sample) + ", which has no sound");
      }
      // The sample number is split across bytes 0 and 2. Period 428 (0x1AC), sample 4, command C40
      // gives 01 AC 4C 40.
      b[at++] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
      b[at++] = static_cast<uint8_t>(c.period & 0xFF);
      b[at++] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
      b[at++] = static_cast<uint8_t>(c.parameter);
    }
  }
  // Sound data follows in slot order without gaps, because the header holds lengths but no
  // offsets.
  for (const auto& s : samples) {
    std::copy(s.data.begin(), s.data.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    at += s.data.size();
  }
  return b;
}

std::string songText() {
  std::ifstream in(PLIM_TUNE_SONG, std::ios::binary);
  if (!in) throw SongError(std::string("cannot read ") + PLIM_TUNE_SONG);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes builtInModule() {
  return writeModule(parseSong(songText()), synthesiseSamples());
}

}  // namespace assetgen::tune
