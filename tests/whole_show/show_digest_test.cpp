// The whole show's output against its committed digest: every frame (grouped by the step of
// the sequence that showed it, so a failure says which part changed), the audio, the console
// output and the files the demo leaves in its directory. The binary (PLIM_BINARY) makes the
// outputs exactly as a user's `--frames` and `--wav` run does; an in-process run of the same
// machine tells which step each frame belongs to.
//
// When the output changes on purpose, rewrite the digest with scripts/update-digest.sh and
// say why in the commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/player/session.hpp"
#include "show/sequence.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr uint32_t kSeed = 1;

// The step of the sequence that showed each frame, in order.
std::vector<std::string> frameSteps() {
  TempDir run;
  testing_support::copyData(run.path());
  host::Options options;
  options.dir = run.path();
  options.seed = kSeed;
  pc::Machine machine(host::machineConfig(options));
  std::vector<std::string> steps;
  machine.onFrame([&](const pc::Frame&) { steps.push_back(machine.monitor().step); });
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

std::string sha256Of(const fs::path& scratch, const std::string& text) {
  fs::path f = scratch / "lines.txt";
  std::ofstream(f, std::ios::binary) << text;
  auto lines = sha256Lines(scratch, "lines.txt");
  fs::remove(f);
  return lines.empty() ? "" : lines[0].substr(0, 64);
}

// The digest: one entry a line, "KEY VALUE". Frames: "frames STEP COUNT SHA256", the SHA-256
// of the step's lines of `sha256sum frames/*` (so the entries can be checked against a
// digest of every frame file); files: "file NAME SHA256".
using Digest = std::vector<std::pair<std::string, std::string>>;

Digest showDigest() {
  TempDir work;
  fs::create_directory(work / "run");
  testing_support::copyData(work / "run");
  auto result = testing_support::runPlim("--headless --seed " + std::to_string(kSeed) + " --dir '" +
                                             (work / "run").string() + "' --frames '" +
                                             (work / "frames").string() + "' --wav '" +
                                             (work / "audio.wav").string() + "'",
                                         work.path());
  EXPECT_EQ(result.status, 0) << result.err;
  work.write("stdout", result.out);

  Digest digest;

  std::vector<std::string> frames = sha256Lines(work.path(), "frames/*");
  std::vector<std::string> steps = frameSteps();
  EXPECT_EQ(frames.size(), steps.size()) << "the binary and the in-process run showed "
                                            "different numbers of frames";
  std::map<std::string, std::pair<size_t, std::string>> byStep;
  std::vector<std::string> order;
  for (size_t i = 0; i < frames.size() && i < steps.size(); ++i) {
    auto [it, added] = byStep.try_emplace(steps[i]);
    if (added) order.push_back(steps[i]);
    ++it->second.first;
    it->second.second += frames[i] + "\n";
  }
  for (const std::string& step : order) {
    const auto& [count, lines] = byStep[step];
    digest.emplace_back("frames " + step,
                        std::to_string(count) + " " + sha256Of(work.path(), lines));
  }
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
  out << "# The whole show headless with --seed 1: frames by step in show order (count, SHA-256\n"
         "# of their `sha256sum frames/*` lines), then the files. Rewritten by\n"
         "# scripts/update-digest.sh.\n";
  for (const auto& [key, value] : digest) out << key << ' ' << value << '\n';
}

TEST(WholeShow, OutputMatchesTheCommittedDigest) {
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
