// Placeholder until the timer interrupt is built.
#include "demo/steps.hpp"

namespace timer {
void resetTimerState() {}
}  // namespace timer
