// The start-up tables: the three computations alone, and the whole step with its files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "tables/tables.hpp"

namespace {

// Times the table computations in memory, then the full precalculation step on an emulated
// machine. The first reuses its buffers, so allocation is not measured, while the second builds
// and binds a new machine in every iteration and includes that cost.
void BM_FillAllThreeTables(benchmark::State& state) {
  std::vector<uint8_t> tunnel(tables::kTableBytes), angle(tables::kTableBytes),
      distance(tables::kTableBytes);
  for (auto _ : state) {
    tables::fillTunnelTable(tunnel.data());
    tables::fillBumpTables(angle.data(), distance.data());
    benchmark::DoNotOptimize(tunnel.data());
    benchmark::DoNotOptimize(angle.data());
    benchmark::DoNotOptimize(distance.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillAllThreeTables)->Unit(benchmark::kMillisecond);

void BM_PrecalculateTablesWithFiles(benchmark::State& state) {
  // All iterations share this scratch directory, so files left by one are there for the next. It
  // is removed after the last.
  std::string pattern = (std::filesystem::temp_directory_path() / "plim-bench-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(pattern.data());
  for (auto _ : state) {
    pc::Config config;
    config.dir = dir;
    pc::Machine m(config);
    demo::bindMachine(m);
    m.run([] {
      tables::precalculateTables();
      demo::endProgram(0);
    });
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrecalculateTablesWithFiles)->Unit(benchmark::kMillisecond);

}  // namespace
