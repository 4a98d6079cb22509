// Placeholder until the part is built.
#include "demo/steps.hpp"

namespace parts {
void runGreetingsPart() {}
}  // namespace parts
