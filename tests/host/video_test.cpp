// The MP4 writer, checked from outside with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "host/encoders/png_writer.hpp"
#include "host/encoders/video_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string capture(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0;
}

TEST(Video, TwoSecondsWithSoundAt4By3AndTheDisplayRate) {
  if (!have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  testing_support::TempDir dir;
  auto file = dir / "short.mp4";
  host::VideoWriter video;
  ASSERT_EQ(video.open(file), "");
  host::ScreenImage image;
  image.pixels.assign(64000, 0);
  for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i / 4), uint8_t(63 - i / 4), 20};
  std::vector<int16_t> tone;
  double phase = 0;
  for (int frame = 0; frame < 140; ++frame) {
    for (int p = 0; p < 64000; ++p) image.pixels[p] = static_cast<uint8_t>(p % 320 + frame);
    ASSERT_EQ(video.addFrame(image), "");
    tone.clear();
    for (int s = 0; s < 629; ++s) {  // 44,100 / 70.086 samples a frame
      auto v = static_cast<int16_t>(8000 * std::sin(phase));
      phase += 2 * M_PI * 440 / 44100;
      tone.push_back(v);
      tone.push_back(v);
    }
    ASSERT_EQ(video.addAudio(tone), "");
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "a file looks complete before it is";
  ASSERT_EQ(video.finish(), "");
  ASSERT_TRUE(std::filesystem::exists(file));

  std::string probe = capture(
      "ffprobe -v error -show_entries "
      "stream=codec_name,avg_frame_rate,display_aspect_ratio,width,height -show_entries "
      "format=duration -of default=nw=1 '" +
      file.string() + "'");
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_NE(probe.find("avg_frame_rate=125875/1796"), std::string::npos) << probe;
  EXPECT_NE(probe.find("display_aspect_ratio=4:3"), std::string::npos) << probe;
  auto d = probe.find("duration=");
  ASSERT_NE(d, std::string::npos);
  EXPECT_NEAR(std::stod(probe.substr(d + 9)), 2.0, 0.05);

  std::string volume = capture("ffmpeg -hide_banner -nostats -i '" + file.string() +
                               "' -af volumedetect -vn -f null - 2>&1");
  auto m = volume.find("mean_volume: ");
  ASSERT_NE(m, std::string::npos) << volume;
  EXPECT_GT(std::stod(volume.substr(m + 13)), -30.0) << "the sound track is silent";
}

// Short videos of each size: the picture's size and shape, the colour tags the player needs,
// and the index (moov) before the pictures (mdat), so playing can start at once.
struct SizeCase {
  host::VideoSize size;
  const char* sar;
  const char* colourSpace;
};
const SizeCase kSizes[] = {
    {{640, 400}, "5:6", "smpte170m"},
    {{1440, 1080}, "1:1", "bt709"},
    {{2880, 2160}, "1:1", "bt709"},
};

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> boxes(const std::filesystem::path& file) {
  std::vector<std::string> names;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return names;
  for (long offset = 0;;) {
    unsigned char head[16];
    if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) break;
    uint64_t size =
        (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) | (uint64_t{head[2]} << 8) | head[3];
    if (size == 1) {
      if (std::fread(head + 8, 1, 8, f) != 8) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    names.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    if (size < 8) break;
    offset += static_cast<long>(size);
  }
  std::fclose(f);
  return names;
}

TEST(Video, EachSizeHasItsShapeColourTagsAndTheIndexFirst) {
  if (!have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    testing_support::TempDir dir;
    auto file = dir / "sized.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, c.size), "");
    host::ScreenImage image;
    image.pixels.assign(64000, 0);
    for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i / 4), 30, uint8_t(63 - i / 4)};
    for (int frame = 0; frame < 8; ++frame) {
      for (int p = 0; p < 64000; ++p) image.pixels[p] = static_cast<uint8_t>(p / 320 + frame);
      ASSERT_EQ(video.addFrame(image), "");
    }
    ASSERT_EQ(video.addAudio(std::vector<int16_t>(2 * 5000, 0)), "");
    ASSERT_EQ(video.finish(), "");
    std::string probe = capture(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=width,height,sample_aspect_ratio,display_aspect_ratio,color_range,color_space,"
        "color_primaries,color_transfer,pix_fmt -of default=nw=1 '" +
        file.string() + "'");
    EXPECT_NE(probe.find("width=" + std::to_string(c.size.width) + "\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(c.size.height) + "\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find(std::string("sample_aspect_ratio=") + c.sar), std::string::npos) << probe;
    EXPECT_NE(probe.find("display_aspect_ratio=4:3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("color_range=tv"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("color_space=") + c.colourSpace), std::string::npos) << probe;
    EXPECT_NE(probe.find("color_primaries=bt709"), std::string::npos) << probe;
    EXPECT_NE(probe.find("color_transfer=iec61966-2-1"), std::string::npos) << probe;
    auto order = boxes(file);
    auto moov = std::find(order.begin(), order.end(), "moov");
    auto mdat = std::find(order.begin(), order.end(), "mdat");
    ASSERT_NE(moov, order.end());
    ASSERT_NE(mdat, order.end());
    EXPECT_LT(moov, mdat) << "the index is behind the pictures";
  }
}

// The colours that come out of the file are the ones the screen showed: flat patches, decoded
// back with the matrix and range the file declares, are within 2 levels (a wrong matrix or
// range is off by 10 to 40).
TEST(Video, DecodedColoursAreTheScreensColours) {
  if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const SizeCase& c : {kSizes[0], kSizes[1]}) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    testing_support::TempDir dir;
    auto file = dir / "colours.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, c.size), "");
    host::ScreenImage image;
    // 16 patches of 80 x 50 screen pixels: dark noise levels, greys and strong colours.
    const std::array<uint8_t, 3> colours[16] = {
        {0, 0, 0},    {2, 1, 3},    {5, 4, 6},    {9, 7, 12},  {63, 63, 63}, {32, 32, 32},
        {63, 0, 0},   {0, 63, 0},   {0, 0, 63},   {63, 63, 0}, {0, 63, 63},  {63, 0, 63},
        {40, 20, 10}, {10, 30, 50}, {20, 50, 30}, {50, 45, 40}};
    for (int i = 0; i < 16; ++i) image.palette[i] = colours[i];
    image.pixels.resize(64000);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) image.pixels[y * 320 + x] = uint8_t((y / 50) * 4 + x / 80);
    for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(video.addFrame(image), "");
    ASSERT_EQ(video.finish(), "");
    std::string matrix = c.size.width == 640 ? "bt601" : "bt709";
    // Back to 320 x 200 with each screen pixel's area averaged; only patch centres are read.
    auto raw = dir / "frame.rgb";
    std::string cmd =
        "ffmpeg -v error -i '" + file.string() +
        "' -frames:v 1 -vf scale=320:200:flags=area+accurate_rnd:in_color_matrix=" + matrix +
        ":in_range=tv -f rawvideo -pix_fmt gbrp -y '" + raw.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string rgb = dir.read("frame.rgb");
    ASSERT_EQ(rgb.size(), 320u * 200 * 3);
    for (int i = 0; i < 16; ++i) {
      int x = (i % 4) * 80 + 40, y = (i / 4) * 50 + 25;
      for (int ch = 0; ch < 3; ++ch) {
        int shown = host::dacTo8(colours[i][ch]);
        // Planes in the order G, B, R.
        const size_t plane = ch == 0 ? 2 : size_t(ch - 1);
        int got = static_cast<unsigned char>(rgb[plane * 64000 + size_t(y * 320 + x)]);
        EXPECT_NEAR(got, shown, 2) << "patch " << i << " channel " << ch;
      }
    }
  }
}

TEST(Video, OnlyTheRecordersSizesAreTaken) {
  EXPECT_EQ(host::parseVideoSize("640x400"), (host::VideoSize{640, 400}));
  EXPECT_EQ(host::parseVideoSize("1440x1080"), (host::VideoSize{1440, 1080}));
  EXPECT_EQ(host::parseVideoSize("2880x2160"), (host::VideoSize{2880, 2160}));
  for (const char* bad : {"", "640", "640x", "1920x1080", "640X400", " 640x400", "640x400 "})
    EXPECT_FALSE(host::parseVideoSize(bad)) << bad;
  host::VideoWriter video;
  testing_support::TempDir dir;
  EXPECT_NE(video.open(dir / "odd.mp4", host::VideoSize{1000, 1000}), "");
}

TEST(Video, AnUnwritablePlaceIsSaidAtOpen) {
  host::VideoWriter video;
  EXPECT_NE(video.open("/nonexistent-dir/x.mp4"), "");
}

}  // namespace
