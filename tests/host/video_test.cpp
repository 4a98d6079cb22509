// The MP4 writer, checked from outside with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "host/encoders/png_writer.hpp"
#include "host/encoders/video_writer.hpp"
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

// Two seconds of pictures and a tone, in the archival form (the display's own rate) and in the
// default form (60 frames a second): both shown at 4:3, as long as they were given, with sound.
TEST(Video, TwoSecondsWithSoundAt4By3InEachForm) {
  if (!have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const std::pair<host::VideoFormat, const char*> forms[] = {
      {host::kExactVideo, "avg_frame_rate=125875/1796"},
      {host::VideoFormat{}, "avg_frame_rate=60/1"}};
  for (const auto& [form, rate] : forms) {
    SCOPED_TRACE(rate);
    testing_support::TempDir dir;
    auto file = dir / "short.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, form), "");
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
    EXPECT_NE(probe.find(rate), std::string::npos) << probe;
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
}

// Short videos of each size: the picture's size and shape, the colour tags the player needs,
// the profile, and the index (moov) before the pictures (mdat), so playing can start at once.
// The archival form keeps the tags it always had (sRGB's transfer); the sizes to post say
// BT.709 throughout.
struct SizeCase {
  host::VideoFormat form;
  const char* sar;
  const char* colourSpace;
  const char* transfer;
  const char* profile;
};
const SizeCase kSizes[] = {
    {host::kExactVideo, "5:6", "smpte170m", "iec61966-2-1", "Constrained Baseline"},
    {{{640, 400}, {60, 1}, true}, "5:6", "smpte170m", "bt709", "Constrained Baseline"},
    {{{1440, 1080}, {60, 1}, true}, "1:1", "bt709", "bt709", "High"},
    {{{2880, 2160}, {30, 1}, true}, "1:1", "bt709", "bt709", "High"},
};

std::string formName(const host::VideoFormat& f) {
  return std::to_string(f.size.width) + "x" + std::to_string(f.size.height) + " at " +
         std::string(host::videoRateName(f.rate)) + (f.levelled ? ", levelled" : "");
}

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
    SCOPED_TRACE(formName(c.form));
    const host::VideoSize size = c.form.size;
    testing_support::TempDir dir;
    auto file = dir / "sized.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, c.form, {"plim", "quib", "a comment, with \"quotes\""}), "");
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
        "color_primaries,color_transfer,pix_fmt,profile -show_entries format_tags -of "
        "default=nw=1 '" +
        file.string() + "'");
    EXPECT_NE(probe.find("width=" + std::to_string(size.width) + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(size.height) + "\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find(std::string("profile=") + c.profile + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:title=plim\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:artist=quib\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:comment=a comment, with \"quotes\"\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("sample_aspect_ratio=") + c.sar), std::string::npos) << probe;
    EXPECT_NE(probe.find("display_aspect_ratio=4:3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("color_range=tv"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("color_space=") + c.colourSpace), std::string::npos) << probe;
    EXPECT_NE(probe.find("color_primaries=bt709"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("color_transfer=") + c.transfer + "\n"), std::string::npos)
        << probe;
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
  for (const SizeCase& c : {kSizes[0], kSizes[2]}) {
    SCOPED_TRACE(formName(c.form));
    testing_support::TempDir dir;
    auto file = dir / "colours.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, c.form), "");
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
    std::string matrix = c.form.size.width == 640 ? "bt601" : "bt709";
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

TEST(Video, OnlyTheRecordersSizesAndRatesAreTaken) {
  EXPECT_EQ(host::parseVideoSize("640x400"), (host::VideoSize{640, 400}));
  EXPECT_EQ(host::parseVideoSize("1440x1080"), (host::VideoSize{1440, 1080}));
  EXPECT_EQ(host::parseVideoSize("2880x2160"), (host::VideoSize{2880, 2160}));
  for (const char* bad : {"", "640", "640x", "1920x1080", "640X400", " 640x400", "640x400 "})
    EXPECT_FALSE(host::parseVideoSize(bad)) << bad;
  EXPECT_EQ(host::parseVideoRate("native"), (host::VideoRate{125875, 1796}));
  EXPECT_EQ(host::parseVideoRate("60"), (host::VideoRate{60, 1}));
  EXPECT_EQ(host::parseVideoRate("50"), (host::VideoRate{50, 1}));
  EXPECT_EQ(host::parseVideoRate("30"), (host::VideoRate{30, 1}));
  for (const char* bad : {"", "70", "60.0", "060", "Native", "24", " 60"})
    EXPECT_FALSE(host::parseVideoRate(bad)) << bad;
  testing_support::TempDir dir;
  for (const host::VideoFormat& odd : {host::VideoFormat{{1000, 1000}, {60, 1}, true},
                                       host::VideoFormat{{1440, 1080}, {24, 1}, true},
                                       host::VideoFormat{{1440, 1080}, {120, 2}, true}}) {
    host::VideoWriter video;
    EXPECT_NE(video.open(dir / "odd.mp4", odd), "") << formName(odd);
  }
}

TEST(Video, AnUnwritablePlaceIsSaidAtOpen) {
  host::VideoWriter video;
  EXPECT_NE(video.open("/nonexistent-dir/x.mp4"), "");
}

// The frame at each moment of a video at a lower rate is the one the screen showed then. Each
// display frame shows its own number in eight stripes (white for a set bit) above a black and a
// white patch; every output frame is decoded, its number read, and the whole picture compared
// with the frame expected: within the codec's error of it, and far from its neighbours (one
// stripe apart at least). The sound, given as the display's time passed, ends with the pictures.
TEST(Video, EachFrameAtALowerRateIsTheOneOnTheScreenAtItsMoment) {
  if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int kShown = 70;  // display frames: one second
  auto stripesOf = [](int n, int x) { return (n >> (x / 40)) & 1; };
  for (host::VideoSize size : {host::VideoSize{640, 400}, host::VideoSize{1440, 1080}})
    for (host::VideoRate rate : {host::VideoRate{60, 1}, host::VideoRate{50, 1},
                                 host::VideoRate{30, 1}, host::kNativeVideoRate}) {
      const host::VideoFormat form{size, rate, true};
      SCOPED_TRACE(formName(form));
      testing_support::TempDir dir;
      auto file = dir / "moments.mp4";
      host::VideoWriter video;
      ASSERT_EQ(video.open(file, form), "");
      host::ScreenImage image;
      image.pixels.assign(64000, 0);
      image.palette[1] = {63, 63, 63};
      int64_t samples = 0;
      for (int n = 0; n < kShown; ++n) {
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 320; ++x)
            image.pixels[y * 320 + x] = static_cast<uint8_t>(y < 150    ? stripesOf(n, x)
                                                             : x >= 160 ? 1
                                                                        : 0);
        ASSERT_EQ(video.addFrame(image), "");
        const int64_t due = (n + 1) * int64_t{44100} * 1796 / 125875;
        ASSERT_EQ(video.addAudio(std::vector<int16_t>(size_t(2 * (due - samples)), 100)), "");
        samples = due;
      }
      ASSERT_EQ(video.finish(), "");
      EXPECT_EQ(video.frames(), kShown);

      auto raw = dir / "frames.gray";
      std::string cmd = "ffmpeg -v error -i '" + file.string() +
                        "' -vf scale=320:200:flags=area,format=gray -fps_mode passthrough "
                        "-f rawvideo -y '" +
                        raw.string() + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      const std::string grey = dir.read("frames.gray");
      const size_t count = grey.size() / 64000;
      // Output frames whose moments fall within the display frames' time on the screen.
      const auto expectedCount = static_cast<int64_t>(
          std::ceil(kShown * 359200.0 / 25175000 * rate.num / rate.den - 1e-9));
      EXPECT_EQ(int64_t(count), expectedCount);
      for (size_t k = 0; k < count; ++k) {
        auto at = [&](int x, int y) {
          return int(static_cast<unsigned char>(grey[k * 64000 + size_t(y * 320 + x)]));
        };
        int number = 0;
        for (int bit = 0; bit < 8; ++bit) number |= (at(bit * 40 + 20, 75) > 128) << bit;
        // The display's frame n is on the screen from n * 359,200 / 25,175,000 s on.
        const double moment = double(k) * rate.den / rate.num;
        const auto expected = static_cast<int64_t>(std::floor(moment * 25175000 / 359200 + 1e-9));
        EXPECT_EQ(number, expected) << "output frame " << k;
        // Mean difference from a display frame's picture, with the black and white the
        // decoder gives (the patches).
        const int black = at(80, 175), white = at(240, 175);
        auto error = [&](int64_t n) {
          double sum = 0;
          for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 320; ++x)
              sum += std::abs(at(x, y) - (stripesOf(int(n), x) ? white : black));
          return sum / (150 * 320);
        };
        EXPECT_LT(error(expected), 3.0) << "output frame " << k;
        for (int64_t other : {expected - 1, expected + 1}) {
          if (other >= 0 && other < kShown) {
            EXPECT_GT(error(other), 20.0) << "output frame " << k << " against " << other;
          }
        }
      }
      std::string probe =
          capture("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" +
                  file.string() + "'");
      double pictures = 0, sound = 0;
      std::istringstream lines(probe);
      for (std::string line; std::getline(lines, line);) {
        auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        (line.substr(0, comma) == "video" ? pictures : sound) = std::stod(line.substr(comma + 1));
      }
      EXPECT_NEAR(pictures, sound, 1.5 * rate.den / rate.num) << probe;
      EXPECT_NEAR(sound, double(samples) / 44100, 0.002) << probe;
    }
}

// What ffmpeg's own EBU R 128 meter says of a file's sound: integrated loudness and true peak.
struct Loudness {
  double integrated = 0, truePeak = 0;
};
Loudness measureWithFfmpeg(const std::filesystem::path& file) {
  std::string out = capture("ffmpeg -hide_banner -nostats -i '" + file.string() +
                            "' -map 0:a -af ebur128=peak=true:framelog=verbose -f null - 2>&1");
  Loudness l;
  std::smatch m;
  if (std::regex_search(out, m, std::regex("I:\\s+(-?[0-9.]+) LUFS")))
    l.integrated = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex("Peak:\\s+(-?[0-9.]+|-inf) dBFS")))
    l.truePeak = m[1] == "-inf" ? -HUGE_VAL : std::stod(m[1]);
  return l;
}

// The sound decoded, as interleaved stereo.
std::vector<float> decodedSound(const std::filesystem::path& file,
                                const testing_support::TempDir& dir) {
  auto raw = dir / "sound.f32";
  std::string cmd = "ffmpeg -v error -i '" + file.string() + "' -map 0:a -f f32le -ac 2 -y '" +
                    raw.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string bytes = dir.read("sound.f32");
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

double rmsDecibels(const std::vector<float>& stereo, double from, double to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = size_t(from * 44100) * 2; i < size_t(to * 44100) * 2 && i < stereo.size();
       ++i, ++n)
    sum += double(stereo[i]) * stereo[i];
  return n ? 10 * std::log10(sum / double(n)) : -HUGE_VAL;
}

// The sound of a video to post is brought to -14 LUFS by one gain for the whole of it, less
// where its true peak would pass -1 dBTP; the archival form keeps the card's level. Measured
// by ffmpeg's meter on the file, and the passages' levels against each other on its samples.
TEST(Video, TheSoundToPostIsLevelledByOneGainWithinTheTruePeak) {
  if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // Three seconds: a 997 Hz tone at `loud` for the first half and `quiet` for the second, and
  // a click of `click` every half second.
  struct Case {
    const char* what;
    host::VideoFormat form;
    double loud, quiet, click;
    double minLoudness, maxLoudness;
  };
  const Case cases[] = {
      {"a quiet tone is raised", {}, 0.05, 0.05, 0, -14.5, -13.5},
      {"a louder one is lowered", {}, 0.6, 0.6, 0, -14.5, -13.5},
      {"a passage 12 dB down stays 12 dB down", {}, 0.2, 0.05, 0, -14.5, -13.5},
      {"clicks hold the gain below the loudness", {}, 0.05, 0.05, 0.5, -30, -16},
      {"the archival form keeps the card's level", host::kExactVideo, 0.05, 0.05, 0, -26.5, -25.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    auto file = dir / "sound.mp4";
    host::VideoWriter video;
    ASSERT_EQ(video.open(file, c.form), "");
    host::ScreenImage image;
    image.pixels.assign(64000, 0);
    std::vector<int16_t> sound;
    for (int i = 0; i < 3 * 44100; ++i) {
      double v = (i < 3 * 44100 / 2 ? c.loud : c.quiet) * std::sin(2 * M_PI * 997 * i / 44100);
      if (c.click > 0 && i % 22050 == 11025) v = c.click;
      sound.push_back(static_cast<int16_t>(std::lround(v * 32767)));
      sound.push_back(sound.back());
    }
    for (int n = 0; n < 210; ++n) ASSERT_EQ(video.addFrame(image), "");
    ASSERT_EQ(video.addAudio(sound), "");
    ASSERT_EQ(video.finish(), "");
    const Loudness l = measureWithFfmpeg(file);
    EXPECT_GE(l.integrated, c.minLoudness);
    EXPECT_LE(l.integrated, c.maxLoudness);
    if (c.form.levelled) {
      EXPECT_LE(l.truePeak, -1.0);
      EXPECT_EQ(video.levels().file.gain, video.levels().card.gain)
          << "the encoder's error needed no second try here";
    }
    // One gain: the two halves keep the level between them the card gave them.
    const std::vector<float> decoded = decodedSound(file, dir);
    const double apart = rmsDecibels(decoded, 0.2, 1.3) - rmsDecibels(decoded, 1.7, 2.8);
    EXPECT_NEAR(apart, 20 * std::log10(c.loud / c.quiet), 0.3);
  }
}

// The gain from the card's samples: to -14 LUFS, less so that the true peak stays at -1 dBTP,
// and none for silence (a 1 kHz tone of amplitude A in both channels measures 20 log A LUFS).
TEST(Video, TheGainIsTheLoudnessMissingOrWhatThePeakAllows) {
  auto tone = [](double amplitude, double click) {
    std::vector<int16_t> v;
    for (int i = 0; i < 2 * 44100; ++i) {
      double x = amplitude * std::sin(2 * M_PI * 1000 * i / 44100);
      if (click > 0 && i % 4410 == 0) x = click;
      v.push_back(static_cast<int16_t>(std::lround(x * 32767)));
      v.push_back(v.back());
    }
    return v;
  };
  host::LoudnessMeasure m;
  EXPECT_NEAR(host::loudnessGain(tone(0.1, 0), 44100, &m), std::pow(10.0, 6.0 / 20), 0.05);
  EXPECT_NEAR(m.loudness, -20, 0.5);
  EXPECT_NEAR(m.truePeak, -20, 0.2);
  EXPECT_NEAR(m.gain, -14 - m.loudness, 1e-9);
  host::loudnessGain(tone(0.1, 0.9), 44100, &m);
  EXPECT_NEAR(m.truePeak, 20 * std::log10(0.9), 0.3);
  EXPECT_NEAR(m.gain, -1 - m.truePeak, 1e-9) << "the peak holds the gain";
  EXPECT_EQ(host::loudnessGain(std::vector<int16_t>(88200, 0), 44100, &m), 1.0);
  EXPECT_EQ(m.gain, 0);
  EXPECT_EQ(host::loudnessGain({}, 44100, &m), 1.0);
}

}  // namespace
