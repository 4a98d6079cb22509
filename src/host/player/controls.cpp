/*
 * Translates a point of the show into a play point for the session, and passes key codes to the
 * keyboard port one per call, in the order they were added.
 */
#include "host/player/controls.hpp"

#include <string>

#include "show/steps.hpp"

namespace host {

PlayPoint playPointOf(const ShowPoint& point) {
  // The first step means power-on, whatever tick the point carries.
  if (point.step == size_t{0}) return PlayPoint::fromPowerOn();
  if (point.step)
    return PlayPoint::atStep(point.tick, std::string(demo::kShowSteps.at(*point.step).name));
  return PlayPoint::atTick(point.tick);
}

void KeyQueue::add(std::span<const uint8_t> codes) {
  std::lock_guard<std::mutex> g(lock_);
  codes_.insert(codes_.end(), codes.begin(), codes.end());
}

void KeyQueue::deliver(pc::Keyboard& keyboard) {
  std::lock_guard<std::mutex> g(lock_);
  if (codes_.empty()) return;
  keyboard.set(codes_.front());
  codes_.erase(codes_.begin());
}

}  // namespace host
