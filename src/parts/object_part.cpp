// Placeholder until the part is built.
#include "demo/steps.hpp"

namespace parts {
void runObjectPart() {}
}  // namespace parts
