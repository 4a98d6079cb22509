#include "demo/steps.hpp"
#include "parts/common.hpp"

namespace parts {
// Each part clears its own globals here as it is added.
void resetPartsState() {
  resetCommonState();
}
}  // namespace parts
