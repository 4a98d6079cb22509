// Placeholder until the art is made.
#include "../common.hpp"

namespace assetgen {
void generateArt(Output&) {}
}  // namespace assetgen
