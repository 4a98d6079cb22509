// The output file itself, in process: what it does when the world changes under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/player/outputs.hpp"
#include "support/run_shell.hpp"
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
        host::Replacement r;
        ASSERT_EQ(files.stage(r, false), "");
        ASSERT_EQ(r.apply().error, "");
        files.committed();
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

// Names in a directory with their contents ("name=content"), hidden ones too.
std::string held(const fs::path& dir) {
  std::set<std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".plim-", 0) == 0) name = ".plim-*" + name.substr(name.find('.', 6));
    all.insert(name + (e.is_regular_file() ? "=" + testing_support::slurp(e.path()) : "/"));
  }
  std::string s;
  for (const auto& n : all) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST(Replacement, EveryNameGetsItsNewContentOrEveryNameStaysAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // "name=content" or "name/" in the directory first
    // The outputs: final name and new content ("" removes the final name).
    std::vector<std::pair<std::string, std::string>> outputs;
    const char* spoil;  // a name the case removes or makes after the outputs are written
    bool ok;
    const char* after;  // held() afterwards, the temporaries of the outputs aside
  };
  const Case cases[] = {
      {"new names and replaced ones",
       {"a=old a", "b=old b"},
       {{"a", "A"}, {"b", "B"}, {"c", "C"}},
       "",
       true,
       "a=A b=B c=C"},
      {"a stale name removed", {"a=old a", "x=old x"}, {{"a", "A"}, {"x", ""}}, "", true, "a=A"},
      {"a stale name gone already", {"a=old a"}, {{"a", "A"}, {"x", ""}}, "", true, "a=A"},
      {"the last rename fails: the earlier ones are undone",
       {"a=old a", "b=old b"},
       {{"a", "A"}, {"c", "C"}, {"b", "B"}},
       "-b",
       false,
       "a=old a b=old b"},
      {"a removal is undone too",
       {"x=old x", "b=old b"},
       {{"x", ""}, {"b", "B"}},
       "-b",
       false,
       "b=old b x=old x"},
      {"a final name that became a directory: nothing is renamed",
       {"a=old a"},
       {{"a", "A"}, {"d", "D"}},
       "d/",
       false,
       "a=old a d/"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& b : c.before) {
      if (b.back() == '/') {
        fs::create_directory(dir / b.substr(0, b.size() - 1));
      } else {
        dir.write(b.substr(0, b.find('=')), b.substr(b.find('=') + 1));
      }
    }
    std::vector<host::OutputFile> files(c.outputs.size());
    host::Replacement r;
    for (size_t i = 0; i < c.outputs.size(); ++i) {
      const auto& [name, content] = c.outputs[i];
      if (content.empty()) {
        r.add({}, dir / name);
        continue;
      }
      ASSERT_EQ(files[i].open(dir / name), "");
      ASSERT_EQ(files[i].write(content.data(), content.size()), "");
      ASSERT_EQ(files[i].finish(), "");
      r.add(files[i].temporary(), dir / name);
    }
    std::string spoil = c.spoil;
    if (spoil.rfind('-', 0) == 0) {
      // Its temporary file goes: the rename fails after the ones before it were made.
      for (size_t i = 0; i < c.outputs.size(); ++i)
        if (c.outputs[i].first == spoil.substr(1)) fs::remove(files[i].temporary());
    } else if (!spoil.empty()) {
      fs::create_directory(dir / spoil.substr(0, spoil.size() - 1));
    }
    host::Replacement::Outcome outcome = r.apply();
    EXPECT_EQ(outcome.error.empty(), c.ok) << c.what << ": " << outcome.error;
    EXPECT_TRUE(outcome.untouched) << c.what;
    if (!c.ok) {
      EXPECT_NE(outcome.error.find("every earlier file is as it was"), std::string::npos)
          << outcome.error;
    }
    for (host::OutputFile& f : files) {
      if (c.ok) {
        f.committed();
      } else {
        f.discard();
      }
    }
    EXPECT_EQ(held(dir.path()), c.after) << c.what;
  }
}

// Every change of a name made to fail in turn, with the putting back working or failing too:
// either every name is as it was (untouched), or the error names each name that could not be
// put back and where its earlier content is, and that content is there.
TEST(Replacement, AFailureAtAnyStepLeavesEveryNameAsItWasOrSaysWhichNot) {
  int partly = 0;  // outcomes with a name not put back
  auto run = [&partly](int failAt, bool putBackFails, int* changes) {
    TempDir dir;
    dir.write("a", "old a");
    dir.write("b", "old b");
    std::vector<host::OutputFile> files(3);
    host::Replacement r;
    int i = 0;
    for (const char* name : {"a", "c", "b"}) {
      host::OutputFile& f = files[i++];
      EXPECT_EQ(f.open(dir / name), "");
      EXPECT_EQ(f.write("new", 3), "");
      EXPECT_EQ(f.finish(), "");
      r.add(f.temporary(), dir / name);
    }
    int seen = 0;
    r.injectFaults([&](std::string_view op, const fs::path&) {
      if (op == "put back") return putBackFails ? EIO : 0;
      return seen++ == failAt ? EIO : 0;
    });
    host::Replacement::Outcome outcome = r.apply();
    if (changes) *changes = seen;
    for (host::OutputFile& f : files) f.discard();
    std::string what = "change " + std::to_string(failAt) + (putBackFails ? ", no put back" : "");
    if (failAt < 0) {
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(held(dir.path()), "a=new b=new c=new");
      return;
    }
    EXPECT_NE(outcome.error, "") << what;
    if (outcome.untouched) {
      EXPECT_EQ(held(dir.path()), "a=old a b=old b") << what;
      return;
    }
    EXPECT_TRUE(putBackFails) << what;
    ++partly;
    // Each name not put back is named with the hidden file that holds its earlier content.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      if (name.rfind(".plim-", 0) != 0) continue;
      EXPECT_NE(outcome.error.find(e.path().string()), std::string::npos) << what << ": " << name;
      std::string final = name.substr(name.find(".was.") + 5);
      EXPECT_EQ(testing_support::slurp(e.path()), "old " + final) << what;
      EXPECT_EQ(dir.read(final), "new") << what;
    }
  };
  int changes = 0;
  run(-1, false, &changes);
  EXPECT_EQ(changes, 5);  // two kept aside, three renamed
  for (int k = 0; k < changes; ++k) {
    run(k, false, nullptr);
    run(k, true, nullptr);
  }
  // Failing the second or third rename leaves the renames before it to put back.
  EXPECT_EQ(partly, 2);
}

}  // namespace
