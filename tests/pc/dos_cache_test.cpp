// The disk cache in the cost model: a read of bytes that passed through the cache in this run
// (written, or read before) costs a copy from memory, the rest the disk's rate; the files used
// longest ago leave a full cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/cost_model.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "support/temp_dir.hpp"

namespace {

using pc::Time;
namespace cost = pc::cost;

struct Step {
  // Write: the program writes a whole file of `bytes`; Read: it reads `bytes` from `at`;
  // Delete: it deletes the file; HostPuts: a file of `bytes` appears from outside the machine.
  enum Kind { Write, Read, Delete, HostPuts } kind;
  std::string name;
  uint32_t at = 0, bytes = 0;
};

// Runs the steps on a fresh machine and returns the time the last one took, a read.
Time lastReadCost(const testing_support::TempDir& dir, const std::vector<Step>& steps) {
  pc::Machine m(pc::Config{.dir = dir.path()});
  Time took = 0;
  m.run([&] {
    pc::Dos& dos = m.dos();
    std::vector<uint8_t> buffer(2 * cost::kDiskCacheBytes);
    for (const Step& s : steps) {
      int handle = -1;
      uint32_t moved = 0;
      switch (s.kind) {
        case Step::Write:
          ASSERT_EQ(dos.create(s.name, handle), 0);
          ASSERT_EQ(dos.write(handle, buffer.data(), s.bytes, moved), 0);
          ASSERT_EQ(moved, s.bytes);
          ASSERT_EQ(dos.close(handle), 0);
          break;
        case Step::Read: {
          ASSERT_EQ(dos.open(s.name, handle), 0);
          ASSERT_EQ(dos.seek(handle, s.at), 0);
          const Time before = m.now();
          ASSERT_EQ(dos.read(handle, buffer.data(), s.bytes, moved), 0);
          took = m.now() - before;
          ASSERT_EQ(moved, s.bytes);
          ASSERT_EQ(dos.close(handle), 0);
          break;
        }
        case Step::Delete:
          ASSERT_EQ(dos.remove(s.name), 0);
          break;
        case Step::HostPuts:
          dir.write(s.name, std::string(s.bytes, 'h'));
          break;
      }
    }
  });
  return took;
}

TEST(DiskCache, AReadCostsTheCacheForWhatPassedThroughItAndTheDiskForTheRest) {
  const uint32_t table = 64'000;
  const uint32_t overflow = static_cast<uint32_t>(cost::kDiskCacheBytes);
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t fromCache, fromDisk;
  };
  const Case cases[] = {
      {"a file on the disk, read once", {{Step::Read, "data.dat", 0, table}}, 0, table},
      {"a file written in this run, read back",
       {{Step::Write, "table.t", 0, table}, {Step::Read, "table.t", 0, table}},
       table,
       0},
      {"the tail of a file written in this run",
       {{Step::Write, "table.t", 0, table}, {Step::Read, "table.t", 60'000, 4'000}},
       4'000,
       0},
      {"a file on the disk, read a second time",
       {{Step::Read, "data.dat", 0, table}, {Step::Read, "data.dat", 0, table}},
       table,
       0},
      {"half of it read before",
       {{Step::Read, "data.dat", 0, table / 2}, {Step::Read, "data.dat", 0, table}},
       table / 2,
       table / 2},
      {"written, then more than the cache holds written after it",
       {{Step::Write, "table.t", 0, table},
        {Step::Write, "big.t", 0, overflow - table / 2},
        {Step::Read, "table.t", 0, table}},
       0,
       table},
      {"used again after another file was written: that one leaves the full cache first",
       {{Step::Write, "table.t", 0, table},
        {Step::Write, "old.t", 0, table},
        {Step::Read, "table.t", 0, table},
        {Step::Write, "big.t", 0, overflow - table - table / 2},
        {Step::Read, "table.t", 0, table}},
       table,
       0},
      {"written, deleted, then put back under the name from outside",
       {{Step::Write, "table.t", 0, table},
        {Step::Delete, "table.t"},
        {Step::HostPuts, "table.t", 0, table},
        {Step::Read, "table.t", 0, table}},
       0,
       table},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    dir.write("data.dat", std::string(table, 'd'));
    const Time took = lastReadCost(dir, c.steps);
    EXPECT_EQ(took, cost::kDosFileCall + cost::cacheHitCost(c.fromCache) +
                        cost::diskTransferCost(c.fromDisk))
        << c.what;
  }
}

}  // namespace
