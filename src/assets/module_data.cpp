// Placeholder: tools/assetgen writes the real module here.
#include "assets/assets.hpp"

namespace assets {
const uint8_t builtInModule[kModuleBytes] = {};
}  // namespace assets
