// The rules for the values of plim's options, one set for the command line and the web page's
// address: decimal digits where the help says a number, hex digits for the card's base, no
// spaces, no signs, no prefixes or exponents; leading zeros are allowed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Decimal digits only, from 0 to `max`.
std::optional<uint64_t> parseWhole(std::string_view text, uint64_t max);
// Seconds into the show: decimal digits with an optional fraction ("12", "12.5", ".5", "12."),
// from 0 to kShowSeconds.
std::optional<double> parseSeconds(std::string_view text);
// The card's base (--gus): hex digits only, 210 to 270 in steps of 10.
std::optional<uint16_t> parseGusBase(std::string_view text);
// The card's base from the environment's ULTRASND ("220,1,1,5,5": the base before the first
// comma, by the same rule); nothing when it is unset or names no valid base.
std::optional<uint16_t> gusBaseFromUltrasnd(const char* ultrasnd);

// The values an option takes, for its error text: "a whole number from 0 to 4294967295".
// `option` is the option's name without dashes ("seed", "start", "esc-at", "gus", "scale",
// "scaling", "video-size"); empty for an option with no such rule.
std::string optionWants(std::string_view option);
// Whether `value` is one the option takes: empty when it is, else "wants ..., got "VALUE"".
std::string valueError(std::string_view option, std::string_view value);

// The shortest --start (or ?start=) text that plays from clock tick `tick` (0 to kShowEndTicks):
// parseSeconds() and startTicksOf() take it back to that tick ("12.5" for 228, "8" for 146).
std::string startTextOfTick(uint32_t tick);

// The page's options in its address, checked by the command line's rules: `name` is "seed",
// "start" or "scaling". Gives the page's words when the value is refused ("?seed= wants a whole
// number from 0 to 4294967295, got "x""), empty when it is taken, and says so for any other name.
std::string checkPageOption(std::string_view name, std::string_view value);

}  // namespace host
