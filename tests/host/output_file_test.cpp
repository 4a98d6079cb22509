// The output file itself, in process: what it does when the world changes under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/player/outputs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(OutputFile, TheTemporaryNameIsHiddenAndFitsTheNameLimit) {
  TempDir dir;
  for (size_t length : {1u, 200u, 249u, 255u}) {
    host::OutputFile out;
    ASSERT_EQ(out.open(dir / std::string(length, 'n')), "") << length;
    std::string name = out.temporary().filename().string();
    EXPECT_EQ(name.rfind(".plim-", 0), 0u) << name;
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(out.temporary().parent_path(), dir.path());
    out.discard();
    EXPECT_EQ(entries(dir.path()), 0u) << length;
  }
}

TEST(OutputFile, ANameThatBecameSomethingElseMeanwhileIsLeftAsItIs) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& at, const fs::path& dir);
  };
  const Case cases[] = {
      {"a link",
       [](const fs::path& at, const fs::path& dir) { fs::create_symlink(dir / "target", at); }},
      {"a directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("target", "keep");
    host::OutputFile out;
    ASSERT_EQ(out.open(dir / "out.wav"), "");
    ASSERT_EQ(out.write("data", 4), "");
    c.plant(dir / "out.wav", dir.path());
    EXPECT_NE(out.commit(), "") << c.what;
    EXPECT_EQ(dir.read("target"), "keep") << c.what;
    EXPECT_NE(fs::symlink_status(dir / "out.wav").type(), fs::file_type::regular) << c.what;
    EXPECT_EQ(entries(dir.path()), 2u) << c.what;  // the target and the planted name only
  }
}

TEST(OutputFile, OnlyCommitNamesItAndDestructionRemovesIt) {
  TempDir dir;
  {
    host::OutputFile out;
    ASSERT_EQ(out.open(dir / "a.txt"), "");
    ASSERT_EQ(out.write("abc", 3), "");
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
  }
  EXPECT_EQ(entries(dir.path()), 0u);
  host::OutputFile out;
  ASSERT_EQ(out.open(dir / "a.txt"), "");
  ASSERT_EQ(out.write("abc", 3), "");
  ASSERT_EQ(out.commit(), "");
  EXPECT_EQ(dir.read("a.txt"), "abc");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(FrameFiles, PicturesGetTheirNamesTogetherOrNotAtAll) {
  for (bool commit : {true, false}) {
    TempDir dir;
    fs::path frames = dir / "fr";
    {
      host::FrameFiles files;
      ASSERT_EQ(files.open(frames), "");
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(files.add([](host::OutputFile& f) { return f.write("png", 3); }), "");
      EXPECT_FALSE(fs::exists(frames / "000000.png"));
      if (commit) {
        ASSERT_EQ(files.commit(), "");
      }
    }
    if (commit) {
      EXPECT_EQ(entries(frames), 3u);
      EXPECT_TRUE(fs::exists(frames / "000002.png"));
    } else {
      EXPECT_FALSE(fs::exists(frames));  // made by the run, removed with it
    }
  }
}

}  // namespace
