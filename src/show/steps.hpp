// The show's steps, in the order the program runs them: the one table the sequence runs by name
// and from which the front ends take their parts, their timelines, their summaries and their
// help. Times are on the demo clock (18.2 ticks a second, 0 when the music starts), which the
// parts follow, so they hold for every seed and every card.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parts/story_part.hpp"

namespace demo {

// The clock's rate, as the parts read scene time (ticks / 18.2).
inline constexpr double kTicksPerSecond = 18.2;
// The closing part ends the show once the clock has passed 125 s: at this tick.
inline constexpr uint32_t kShowEndTick = 2275;
inline constexpr double kShowSeconds = 125.0;

// The show's title and makers as its closing line names them ("this was "plim" by quib"), and
// who did what, as the story part's credits say: for a recording's tags.
inline constexpr std::string_view kShowTitle = "plim";
inline constexpr std::string_view kShowMakers = "quib";
inline constexpr std::span<const std::string_view> kShowCredits = parts::story::kCredits;

// A change of scene inside a part, for a timeline's markers: the tick it shows from.
struct SceneMark {
  uint32_t tick;
  std::string_view what;
};

struct ShowStep {
  std::string_view name;  // the program's name for the step, as it reports it
  std::string_view part;  // the name people know this stretch of the show by
  bool startsPart;        // a part of the show begins with this step
  // The clock tick during which the step begins in a run from power-on (0 before the clock
  // runs); a test checks them against a whole run.
  uint32_t firstTick;
  std::span<const SceneMark> scenes;
};

namespace detail {
inline constexpr SceneMark kTitleScenes[] = {
    {255, "\"quib\""}, {292, "\"introduces\""}, {346, "\"p l i m\""}};
inline constexpr SceneMark kStoryScenes[] = {
    {492, "\"muzik tranq\""}, {601, "\"grfx pilk\""}, {692, "close-up"}, {728, "the story"}};
inline constexpr SceneMark kBumpScenes[] = {
    {1083, "fade in"}, {1302, "fade out"}, {1329, "the relief melts"}};
inline constexpr SceneMark kGreetingsScenes[] = {{1547, "more names"}};
inline constexpr SceneMark kClosingScenes[] = {
    {2002, "\"i am hungry\""}, {2093, "the epitaph"}, {2203, "\"his spirit\""}};
}  // namespace detail

inline constexpr std::array<ShowStep, 11> kShowSteps{{
    {"start-up", "start", false, 0, {}},
    {"precalculation", "start", false, 0, {}},
    {"music start", "start", false, 0, {}},
    {"object", "object", true, 0, {}},
    {"title", "title", true, 164, detail::kTitleScenes},
    {"story", "story", true, 420, detail::kStoryScenes},
    {"console start-up", "story", false, 1038, {}},
    {"bump map", "bump map", true, 1038, detail::kBumpScenes},
    {"greetings", "greetings", true, 1365, detail::kGreetingsScenes},
    {"closing", "closing", true, 1729, detail::kClosingScenes},
    {"shutdown", "the end", false, kShowEndTick, {}},
}};

// The step of that name: its index in kShowSteps.
constexpr std::optional<size_t> stepIndex(std::string_view name) {
  for (size_t i = 0; i < kShowSteps.size(); ++i)
    if (kShowSteps[i].name == name) return i;
  return std::nullopt;
}

// The show's parts: the steps that start one, in order.
inline constexpr size_t kPartCount = [] {
  size_t n = 0;
  for (const ShowStep& s : kShowSteps) n += s.startsPart ? 1 : 0;
  return n;
}();
inline constexpr std::array<size_t, kPartCount> kPartSteps = [] {
  std::array<size_t, kPartCount> steps{};
  size_t n = 0;
  for (size_t i = 0; i < kShowSteps.size(); ++i)
    if (kShowSteps[i].startsPart) steps[n++] = i;
  return steps;
}();

constexpr const ShowStep& partStep(size_t part) {
  return kShowSteps[kPartSteps[part]];
}

// The part a step belongs to: the last one begun by then (steps between parts belong to the
// part before them); none before the first part.
constexpr std::optional<size_t> partOfStepIndex(size_t step) {
  std::optional<size_t> part;
  for (size_t p = 0; p < kPartCount && kPartSteps[p] <= step; ++p) part = p;
  return part;
}

}  // namespace demo
