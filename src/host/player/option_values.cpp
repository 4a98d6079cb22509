/*
 * Turns option texts into values, and refusals into words. The parse functions give nothing for a
 * text they refuse; valueError() picks the check by option name and, on a refusal, joins
 * optionWants() with the quoted value. checkPageOption() puts the page's own words around that, so
 * both front ends refuse the same values. startTextOfTick() goes the other way and proves its text
 * by parsing it back.
 */
#include "host/player/option_values.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/player/options.hpp"
#include "host/player/scaling.hpp"
#include "host/player/video_size.hpp"

namespace host {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

}  // namespace

// An empty text is refused, not read as 0.
std::optional<uint64_t> parseWhole(std::string_view text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so value cannot pass max or wrap. With max 16, "16" has value 1
    // and digit 6: (16 - 6) / 10 is 1, taken. For "17", (16 - 7) / 10 is 0, refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Signs, exponents and words such as "inf" fail the character loop, so strtod() sees none of them.
// "." alone has no digit and is refused.
std::optional<double> parseSeconds(std::string_view text) {
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (isDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // Only digits and one point are left: the C library reads them as decimal (plim keeps the
  // "C" locale, whose decimal point is ".").
  const std::string copy(text);
  double seconds = std::strtod(copy.c_str(), nullptr);
  // A very long run of digits overflows to infinity, which the first test catches.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kShowSeconds) return std::nullopt;
  return seconds;
}

std::optional<uint16_t> parseGusBase(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (isDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Checked at each digit, so a long text is refused before value can overflow 32 bits.
    if (value > 0xFFFF) return std::nullopt;
  }
  // The digits are hex without a prefix: "220" is 0x220, taken; "225" is in range but not a
  // multiple of 0x10.
  if (value < 0x210 || value > 0x270 || value % 0x10 != 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> gusBaseFromUltrasnd(const char* ultrasnd) {
  if (!ultrasnd) return std::nullopt;
  std::string_view text(ultrasnd);
  // Without a comma find() gives npos, and substr() then takes the whole text.
  return parseGusBase(text.substr(0, text.find(',')));
}

std::string startTextOfTick(uint32_t tick) {
  if (tick > kShowEndTicks) tick = kShowEndTicks;
  // The seconds of the tick cut to ever more decimals; two always reach it (a hundredth of a
  // second is less than a tick), the check makes sure.
  const double seconds = tick / kTicksPerSecond;
  for (int decimals = 0; decimals <= 6; ++decimals) {
    double scale = std::pow(10.0, decimals);
    char text[32];
    // Cut down, not rounded, so that the text does not name a later time than the tick's. For tick
    // 228, "12" leads to an earlier tick, and "12.5" comes back as 228.
    std::snprintf(text, sizeof text, "%.*f", decimals, std::floor(seconds * scale) / scale);
    auto back = parseSeconds(text);
    if (back && startTicksOf(*back) == tick) return text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

std::string optionWants(std::string_view option) {
  const std::string ticks =
      "clock ticks from 0 to " + std::to_string(kShowEndTicks) + " (the show's end)";
  if (option == "seed") return "a whole number from 0 to 4294967295";
  if (option == "start")
    return "seconds from 0 to " + std::to_string(static_cast<int>(kShowSeconds)) +
           " (the show's length)";
  if (option == "esc-at") return ticks;
  if (option == "shot") return "TICKS:FILE with " + ticks;
  if (option == "gus") return "a base from 210 to 270 (hex) or none";
  if (option == "scale") return "a whole number from 1 to 16";
  if (option == "scaling") return "sharp, integer or nearest";
  if (option == "video-size") {
    std::string sizes;
    const size_t n = std::size(kVideoSizes);
    for (size_t i = 0; i < n; ++i)
      sizes += (i == 0       ? ""
                : i + 1 == n ? " or "
                             : ", ") +
               std::to_string(kVideoSizes[i].width) + "x" + std::to_string(kVideoSizes[i].height);
    return sizes;
  }
  if (option == "video-rate") return "native, 60, 50 or 30";
  return {};
}

// An option name without a branch here leaves ok true and so gives no error.
std::string valueError(std::string_view option, std::string_view value) {
  bool ok = true;
  if (option == "seed") {
    ok = parseWhole(value, UINT32_MAX).has_value();
  } else if (option == "start") {
    ok = parseSeconds(value).has_value();
  } else if (option == "esc-at") {
    ok = parseWhole(value, kShowEndTicks).has_value();
  } else if (option == "gus") {
    ok = value == "none" || parseGusBase(value).has_value();
  } else if (option == "scale") {
    // A refused text counts as 0, so one comparison turns away "x", "17" and "0".
    ok = parseWhole(value, 16).value_or(0) >= 1;
  } else if (option == "scaling") {
    ok = parseScaling(value).has_value();
  } else if (option == "video-size") {
    ok = parseVideoSize(value).has_value();
  } else if (option == "video-rate") {
    ok = parseVideoRate(value).has_value();
  } else if (option == "shot") {
    // The first colon divides, so the file name may hold more of them: "228:a:b.png" is tick 228
    // and file "a:b.png". An empty file name is refused.
    size_t colon = value.find(':');
    ok = colon != std::string_view::npos && colon + 1 < value.size() &&
         parseWhole(value.substr(0, colon), kShowEndTicks).has_value();
  }
  if (ok) return {};
  return "wants " + optionWants(option) + ", got " + quoted(value);
}

std::string checkPageOption(std::string_view name, std::string_view value) {
  // Checked first, as valueError() would also take the command line's other options.
  if (name != "seed" && name != "start" && name != "scaling")
    return "the page takes ?seed=, ?start= and ?scaling=, not ?" + std::string(name) + "=";
  std::string error = valueError(name, value);
  return error.empty() ? error : "?" + std::string(name) + "= " + error;
}

}  // namespace host
