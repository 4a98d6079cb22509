// The tune asset: the module compiled from song.txt and the synthesised samples.
#include "tune.hpp"

#include <cstdlib>
#include <iostream>

#include "../common.hpp"

namespace assetgen {

void generateTune(Output& out) {
  try {
    out.addSource("src/assets/module_data.cpp", {{"builtInModule", tune::builtInModule()}});
  } catch (const tune::SongError& e) {
    std::cerr << "assetgen: " << e.what() << "\n";
    std::exit(1);
  }
}

}  // namespace assetgen
