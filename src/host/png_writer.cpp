/*
 * Encodes an indexed picture with libpng into a ".part" file beside the target and renames it only
 * after the data is written and closed. Each failure path removes the partial file and returns a
 * text.
 */
#include "host/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

std::string writeIndexedPng(const std::filesystem::path& file, const uint8_t* pixels, int width,
                            int height, const std::array<std::array<uint8_t, 3>, 256>& dac) {
  // Staying in the target's directory keeps the rename within one file system.
  auto partial = file;
  partial += ".part";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return "cannot write " + file.string() + ": " + std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so the branch also cleans up after a
  // failure in the png calls below. A null png is caught before png_jmpbuf would use it.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(partial.c_str());
    return "cannot write " + file.string() + ": PNG encoding failed";
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  // The 6-bit components are widened to the full range: 63 becomes 255 and 32 becomes 130.
  for (int i = 0; i < 256; ++i)
    palette[i] = {dacTo8(dac[i][0]), dacTo8(dac[i][1]), dacTo8(dac[i][2])};
  png_set_PLTE(png, info, palette, 256);
  // 320 x 200 fills a 4:3 screen: pixels are 6 units wide for every 5 tall.
  png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk may show only now. fclose stands first in its expression so that it runs even
  // after a failed flush.
  bool ok = std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(partial.c_str());
    return "cannot write " + file.string() + ": " + std::strerror(errno);
  }
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    std::remove(partial.c_str());
    return "cannot write " + file.string() + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace host
