// Placeholder until the tune is written.
#include "../common.hpp"

namespace assetgen {
void generateTune(Output&) {}
}  // namespace assetgen
