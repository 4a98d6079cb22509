// tunemod FILE: writes the tune as a module file, to listen to it in any module player while
// editing song.txt (assetgen writes the same bytes into the demo's built-in data).
#include <fstream>
#include <iostream>

#include "tune.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tunemod FILE.mod\n";
    return 64;
  }
  try {
    auto bytes = assetgen::tune::builtInModule();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "tunemod: cannot write " << argv[1] << "\n";
      return 1;
    }
  } catch (const assetgen::tune::SongError& e) {
    std::cerr << "tunemod: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
