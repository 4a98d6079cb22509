// picture_diff A.png B.png: compares two PNG pictures by their pixels (any PNG format, read as
// RGBA), not by their bytes, so that two encoders of the same picture agree. Prints the share
// of pixels that differ; exits 0 when none does, 1 when the pictures differ, 2 when one cannot
// be read.
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct Picture {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::vector<png_byte> rgba;
};

bool readPicture(const char* file, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file)) {
    std::fprintf(stderr, "picture_diff: %s: %s\n", file, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "picture_diff: %s: %s\n", file, image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picture_diff A.png B.png\n");
    return 2;
  }
  Picture a, b;
  if (!readPicture(argv[1], a) || !readPicture(argv[2], b)) return 2;
  if (a.width != b.width || a.height != b.height) {
    std::printf("the sizes differ: %ux%u against %ux%u\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  const std::size_t pixels = std::size_t{a.width} * a.height;
  std::size_t differ = 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    const png_byte* x = &a.rgba[p * 4];
    const png_byte* y = &b.rgba[p * 4];
    if (x[0] != y[0] || x[1] != y[1] || x[2] != y[2] || x[3] != y[3]) ++differ;
  }
  std::printf("%zu of %zu pixels differ\n", differ, pixels);
  return differ == 0 ? 0 : 1;
}
