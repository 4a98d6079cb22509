// Placeholder until the part is built.
#include "demo/steps.hpp"

namespace parts {
void runBumpMapPart() {}
}  // namespace parts
