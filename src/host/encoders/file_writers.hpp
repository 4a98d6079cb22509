// The writers of the front ends that write files (headless and the window): indexed PNG
// pictures through libpng and MP4 video through libav.
#pragma once
#include "host/player/writers.hpp"

namespace host {

const Writers& fileWriters();

}  // namespace host
