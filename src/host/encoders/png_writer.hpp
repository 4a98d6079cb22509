// Indexed PNG pictures of the emulated screen.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/player/outputs.hpp"
#include "host/player/screen_image.hpp"

namespace host {

// Writes an 8-bit indexed PNG with the DAC (6-bit components) as its palette and the pixel
// aspect that shows it at 4:3 in viewers that honour the tag. The file appears complete or
// not at all. Returns an error text, empty on success.
std::string writeIndexedPng(const std::filesystem::path& file, const uint8_t* pixels, int width,
                            int height, const std::array<std::array<uint8_t, 3>, 256>& dac);
// The same into an open output file, which the caller then commits. Returns an error text (a
// failed write in the system's words), empty on success.
std::string writeIndexedPng(OutputFile& out, const uint8_t* pixels, int width, int height,
                            const std::array<std::array<uint8_t, 3>, 256>& dac);

// An RGB PNG (3 bytes a pixel, rows packed), tagged to show at 4:3 like the indexed ones.
std::string writeRgbPng(const std::filesystem::path& file, const uint8_t* rgb, int width,
                        int height);
std::string writeRgbPng(OutputFile& out, const uint8_t* rgb, int width, int height);

}  // namespace host
