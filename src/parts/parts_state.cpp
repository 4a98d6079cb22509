#include "demo/steps.hpp"

namespace parts {
// Each part clears its own globals here as it is added.
void resetPartsState() {}
}  // namespace parts
