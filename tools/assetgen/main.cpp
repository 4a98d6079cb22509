// assetgen: makes every asset of the demo from code and small readable sources.
//   assetgen [--root DIR]   writes data/ and src/assets/ under DIR (default: the source root)
//   assetgen --check [--root DIR]   fails when the committed files differ from what it makes
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common.hpp"

namespace assetgen {

void Output::addSource(const std::string& relativePath,
                       const std::vector<std::pair<std::string, Bytes>>& arrays) {
  std::ostringstream s;
  s << "// Written by tools/assetgen; do not edit.\n// clang-format off\n"
       "#include \"assets/assets.hpp\"\n\nnamespace assets {\n";
  for (const auto& [name, bytes] : arrays) {
    s << "\nconst uint8_t " << name << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i % 16 == 0) s << "\n   ";
      s << " " << static_cast<int>(bytes[i]) << ",";
    }
    s << "\n};\n";
  }
  s << "\n}  // namespace assets\n";
  files[relativePath] = s.str();
}

}  // namespace assetgen

int main(int argc, char** argv) {
  std::filesystem::path root = PLIM_SOURCE_ROOT;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::cerr << "usage: assetgen [--check] [--root DIR]\n";
      return 64;
    }
  }
  assetgen::Output out;
  assetgen::generateArt(out);
  assetgen::generateTune(out);
  int differences = 0;
  for (const auto& [path, content] : out.files) {
    auto file = root / path;
    if (check) {
      std::ifstream in(file, std::ios::binary);
      std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && have.empty() ? true : have != content) {
        std::cerr << "assetgen: " << path << " differs from what the generator makes\n";
        ++differences;
      }
      continue;
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream o(file, std::ios::binary);
    o.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!o) {
      std::cerr << "assetgen: cannot write " << file << "\n";
      return 1;
    }
  }
  if (check) {
    if (differences) {
      std::cerr << "assetgen: run assetgen to regenerate the assets\n";
      return 1;
    }
    std::cout << "assetgen: " << out.files.size() << " files match\n";
  }
  return 0;
}
