/*
 * Encodes palette or RGB pixels as PNG through libpng, sending the bytes to an OutputFile. A Sink
 * travels with each picture and keeps the first error text: the callbacks fill it in and jump back
 * to the setjmp of the writing function, which frees libpng's structures and returns the text. The
 * overloads that take a path open the output, call the stream form and commit.
 */
#include "host/encoders/png_writer.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

// libpng writes through these, so that a failed write is known by the system's words and
// libpng prints nothing of its own.
struct Sink {
  // Borrowed from the caller, and has to outlive the encoding.
  OutputFile* out;
  std::string error;
};

void writeData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->error = sink->out->write(data, length);
  // png_error does not return: it goes through onError, which leaves the text stored just above in
  // place.
  if (!sink->error.empty()) png_error(png, "write failed");
}

// Given in place of null, for which libpng would use its default flush and treat the Sink as a
// FILE.
void flushData(png_structp) {}

// Must not return, as libpng cannot go on after an error. The sink is null until png_set_write_fn
// has run.
void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink && sink->error.empty())
    sink->error = "cannot write " + sink->out->file().string() + ": " + message;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

std::string writeIndexedPng(OutputFile& out, const uint8_t* pixels, int width, int height,
                            const std::array<std::array<uint8_t, 3>, 256>& dac) {
  Sink sink{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Accepts null for either structure, so one call covers both failures.
    png_destroy_write_struct(&png, &info);
    return "cannot write " + out.file().string() + ": out of memory";
  }
  png_set_write_fn(png, &sink, writeData, flushData);
  // Errors in the libpng calls below land here. The jump runs no destructors, so locals declared
  // further down must not need one.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.error;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  // Fills all 256 entries, so any byte is a valid pixel.
  for (int i = 0; i < 256; ++i)
    palette[i] = {dacTo8(dac[i][0]), dacTo8(dac[i][1]), dacTo8(dac[i][2])};
  png_set_PLTE(png, info, palette, 256);
  const PixelsPerUnit ppu = fourByThreeDensity(width, height);
  // With the unit unknown, only the ratio of the two densities counts, as the shape of a pixel.
  png_set_pHYs(png, info, ppu.x, ppu.y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return sink.error;
}

std::string writeRgbPng(OutputFile& out, const uint8_t* rgb, int width, int height) {
  Sink sink{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return "cannot write " + out.file().string() + ": out of memory";
  }
  png_set_write_fn(png, &sink, writeData, flushData);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.error;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const PixelsPerUnit ppu = fourByThreeDensity(width, height);
  png_set_pHYs(png, info, ppu.x, ppu.y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  // Rows are packed at three bytes a pixel: at a width of 320, row 2 begins at byte 1920.
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return sink.error;
}

std::string writeRgbPng(const std::filesystem::path& file, const uint8_t* rgb, int width,
                        int height) {
  OutputFile out;
  if (auto e = out.open(file); !e.empty()) return e;
  if (auto e = writeRgbPng(out, rgb, width, height); !e.empty()) return e;
  // Reached only when opening and encoding both succeeded, so a picture cut short is not
  // committed.
  return out.commit();
}

std::string writeIndexedPng(const std::filesystem::path& file, const uint8_t* pixels, int width,
                            int height, const std::array<std::array<uint8_t, 3>, 256>& dac) {
  OutputFile out;
  if (auto e = out.open(file); !e.empty()) return e;
  if (auto e = writeIndexedPng(out, pixels, width, height, dac); !e.empty()) return e;
  return out.commit();
}

}  // namespace host
