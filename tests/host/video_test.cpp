// The MP4 writer, checked from outside with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "host/video_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

// Has the video writer encode 140 generated pictures with a 440 Hz tone, then reads the finished
// file back through external tools. One helper runs a shell command and returns its standard
// output; the other looks for a tool on the path, so the long test is skipped without ffprobe. A
// second test expects an error text when the directory is missing.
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
  // i / 4 runs from 0 to 63, so red rises and green falls within six-bit components.
  for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i / 4), uint8_t(63 - i / 4), 20};
  std::vector<int16_t> tone;
  double phase = 0;
  for (int frame = 0; frame < 140; ++frame) {
    for (int p = 0; p < 64000; ++p) image.pixels[p] = static_cast<uint8_t>(p % 320 + frame);
    ASSERT_EQ(video.addFrame(image), "");
    tone.clear();
    // 140 frames of 629 samples make 88,060, or 1.997 s at 44,100 Hz, matching the picture's
    // length.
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
  // 25,175,000 / (800 * 449) in lowest terms, about 70.086 frames a second.
  EXPECT_NE(probe.find("avg_frame_rate=125875/1796"), std::string::npos) << probe;
  EXPECT_NE(probe.find("display_aspect_ratio=4:3"), std::string::npos) << probe;
  auto d = probe.find("duration=");
  ASSERT_NE(d, std::string::npos);
  // Skips the nine characters of "duration="; stod stops at the line's end.
  EXPECT_NEAR(std::stod(probe.substr(d + 9)), 2.0, 0.05);

  // ffmpeg writes the volume report to standard error, hence the redirection.
  std::string volume = capture("ffmpeg -hide_banner -nostats -i '" + file.string() +
                               "' -af volumedetect -vn -f null - 2>&1");
  auto m = volume.find("mean_volume: ");
  ASSERT_NE(m, std::string::npos) << volume;
  // A sine of peak 8000 lies near -15 dB, well above the limit.
  EXPECT_GT(std::stod(volume.substr(m + 13)), -30.0) << "the sound track is silent";
}

TEST(Video, AnUnwritablePlaceIsSaidAtOpen) {
  host::VideoWriter video;
  EXPECT_NE(video.open("/nonexistent-dir/x.mp4"), "");
}

}  // namespace
