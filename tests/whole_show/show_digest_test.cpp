// The whole show's output against its committed digest: every frame (grouped by the step of
// the sequence that showed it, so a failure says which part changed), the audio, the console
// output and the files the demo leaves in its directory. The binary (PLIM_BINARY) makes the
// audio, the console output and the demo's files exactly as a user's `--wav` run does; an
// in-process run of the same machine gives every frame as `--frames` would write it (the
// picture of host/player/screen_image.hpp: its size, pixels and palette), hashed in memory,
// and the step that showed it.
//
// When the output changes on purpose, rewrite the digest with scripts/update-digest.sh and
// say why in the commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "show/sequence.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "whole_show/picture_hash.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr uint32_t kSeed = 1;

// Every frame's picture hash, grouped by the step of the sequence that showed it, the steps
// in show order.
struct StepFrames {
  std::string step;
  size_t count = 0;
  testing_support::StreamHash hash;  // of the frames' picture hashes, in order
};

std::vector<StepFrames> framesBySteps() {
  TempDir run;
  testing_support::copyData(run.path());
  host::Options options;
  options.dir = run.path();
  options.seed = kSeed;
  pc::Machine machine(host::machineConfig(options));
  std::vector<StepFrames> steps;
  host::ScreenImage image;
  std::map<std::string, size_t> at;  // a step shown again later adds to its first entry
  machine.onFrame([&](const pc::Frame& frame) {
    auto [it, added] = at.try_emplace(machine.monitor().step, steps.size());
    if (added) steps.push_back({it->first});
    StepFrames& entry = steps[it->second];
    host::screenImage(frame, image);
    ++entry.count;
    entry.hash.add(testing_support::pictureHash(image.width, image.height, image.pixels.data(),
                                                image.palette));
  });
  machine.onConsole([](std::string_view) {});
  demo::runDemo(machine);
  return steps;
}

// "SHA256  NAME" lines for the files, as sha256sum prints them, from inside `dir`.
std::vector<std::string> sha256Lines(const fs::path& dir, const std::string& names) {
  std::string cmd = "cd '" + dir.string() + "' && sha256sum " + names;
  std::vector<std::string> lines;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    pclose(p);
  }
  return lines;
}

// The digest: one entry a line, "KEY VALUE". Frames: "frames STEP COUNT HASH", the hash of
// the step's frames (tests/whole_show/picture_hash.hpp); files: "file NAME SHA256", as
// sha256sum prints it.
using Digest = std::vector<std::pair<std::string, std::string>>;

Digest showDigest() {
  TempDir work;
  fs::create_directory(work / "run");
  testing_support::copyData(work / "run");
  // The binary's run and the in-process one go side by side.
  auto binary = std::async(std::launch::async, [&] {
    return testing_support::runPlim("--headless --seed " + std::to_string(kSeed) + " --dir '" +
                                        (work / "run").string() + "' --wav '" +
                                        (work / "audio.wav").string() + "'",
                                    work.path());
  });
  std::vector<StepFrames> steps = framesBySteps();
  testing_support::BinaryRun result = binary.get();
  EXPECT_EQ(result.status, 0) << result.err;
  work.write("stdout", result.out);

  Digest digest;
  for (const StepFrames& s : steps)
    digest.emplace_back("frames " + s.step, std::to_string(s.count) + " " + s.hash.hex());
  for (const std::string& line : sha256Lines(work.path(), "stdout audio.wav run/*"))
    digest.emplace_back("file " + line.substr(66), line.substr(0, 64));
  return digest;
}

fs::path digestFile() {
  return fs::path(PLIM_SOURCE_DIR) / "tests/whole_show/expected_digest.txt";
}

std::map<std::string, std::string> readDigest(const fs::path& file) {
  std::map<std::string, std::string> digest;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // KEY is two words ("frames bump map" has a step name of two: the value is the rest
    // after the last two words).
    size_t valueAt = line.rfind(' ');
    if (line.starts_with("frames ") && valueAt != std::string::npos)
      valueAt = line.rfind(' ', valueAt - 1);
    if (valueAt == std::string::npos) continue;
    digest[line.substr(0, valueAt)] = line.substr(valueAt + 1);
  }
  return digest;
}

void writeDigest(const fs::path& file, const Digest& digest) {
  std::ofstream out(file);
  out << "# The whole show headless with --seed 1: frames by step in show order (count, hash of\n"
         "# their pictures: tests/whole_show/picture_hash.hpp), then the files (SHA-256).\n"
         "# Rewritten by scripts/update-digest.sh.\n";
  for (const auto& [key, value] : digest) out << key << ' ' << value << '\n';
}

TEST(ShowDigest, OutputMatchesTheCommittedDigest) {
  Digest shown = showDigest();
  ASSERT_FALSE(shown.empty());
  if (const char* rewrite = std::getenv("PLIM_REWRITE_DIGEST"); rewrite && *rewrite == '1') {
    writeDigest(digestFile(), shown);
    GTEST_SKIP() << "digest rewritten: " << digestFile();
  }
  std::map<std::string, std::string> actual(shown.begin(), shown.end());
  std::map<std::string, std::string> expected = readDigest(digestFile());
  ASSERT_FALSE(expected.empty()) << "no digest at " << digestFile();
  std::ostringstream changed;
  for (const auto& [key, value] : expected) {
    auto it = actual.find(key);
    if (it == actual.end())
      changed << "  " << key << ": no longer made\n";
    else if (it->second != value)
      changed << "  " << key << ": " << value << " -> " << it->second << "\n";
  }
  for (const auto& [key, value] : actual)
    if (!expected.contains(key)) changed << "  " << key << ": new, " << value << "\n";
  EXPECT_TRUE(changed.str().empty())
      << "the show's output differs from the committed digest:\n"
      << changed.str()
      << "If the change is on purpose, run scripts/update-digest.sh and say why in the commit.";
}

}  // namespace
