// What the table's build costs next to what its memory costs. Each iteration
// allocates a fresh block the way the program does (fresh anonymous pages,
// large pages asked for) and times allocation plus one whole build; freeing
// the block is left out of the time. Two more take the build apart: its
// arithmetic alone, and its faulting-in alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "game_value.hpp"
#include "platform.hpp"

namespace mirtolk {
namespace {

// Each iteration times `fill` on the table that `take` gives (none: stop);
// releasing the table is left out of the time.
template <class Take, class Fill>
void TimeTables(benchmark::State& state, Take take, Fill fill) {
  for (auto _ : state) {
    std::unique_ptr<GameValueTable> table = take(state);
    if (!table) break;
    fill(*table);
    benchmark::DoNotOptimize(table->cells());
    benchmark::ClobberMemory();
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TableBytes));
}

std::unique_ptr<GameValueTable> FreshTable(benchmark::State&) {
  return std::make_unique<GameValueTable>();
}

// A fresh table whose pages are made resident first, outside the time.
std::unique_ptr<GameValueTable> ResidentTable(benchmark::State& state) {
  state.PauseTiming();
  auto table = std::make_unique<GameValueTable>();
  const bool made = platform::MakeResident(table->cells(), StoredBytes);
  state.ResumeTiming();
  if (!made) {
    state.SkipWithError("the system cannot make pages resident");
    table.reset();
  }
  return table;
}

template <class Fill>
void TimeFreshBlocks(benchmark::State& state, Fill fill) {
  TimeTables(state, FreshTable, fill);
}

// The plain loop in build order.
void BM_ReferenceBuild(benchmark::State& state) {
  TimeFreshBlocks(state, [](GameValueTable& t) { BuildGameValue(t, BuildPath::Plain, 1); });
}

// What the program runs.
void BM_BuildGameValue(benchmark::State& state) {
  TimeFreshBlocks(state, [](GameValueTable& t) { BuildGameValue(t); });
}

// The memory alone: every byte of a fresh block of the whole table's size
// (5002 x 5002 cells) written once, on large pages where the system has them:
// the cheapest way to have all of it. The table stores only its non-zero cells
// and so can beat this.
void BM_FreshBlockFill(benchmark::State& state) {
  for (auto _ : state) {
    void* block = platform::Reserve(TableBytes);
    if (block == nullptr) {
      state.SkipWithError("no memory for the block");
      break;
    }
    platform::UseLargePages(block, platform::LargePageRound(TableBytes), true);
    std::memset(block, 1, TableBytes);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    state.PauseTiming();
    platform::Release(block, TableBytes);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TableBytes));
}

// The two halves of BM_BuildGameValue, to tell what bounds it. The arithmetic
// alone: the build into a block whose pages are all resident already.
void BM_BuildResident(benchmark::State& state) {
  TimeTables(state, ResidentTable, [](GameValueTable& t) { BuildGameValue(t); });
}

// The memory alone: a fresh block, all of it made resident on one thread.
void BM_FaultInStoredCells(benchmark::State& state) {
  TimeFreshBlocks(state, [](GameValueTable& t) {
    if (!platform::MakeResident(t.cells(), StoredBytes)) std::abort();
  });
}

// The build as the program begins it at entry (BeginGameValueBuild) and
// completes it in Load, here at once and with nothing else running: what
// touching the block a large page at a time, the way start-up makes it
// resident, costs the build. Where nothing begins early (one core) it is
// BM_BuildGameValue.
void BM_BegunBuild(benchmark::State& state) {
  TimeTables(
      state,
      [](benchmark::State&) {
        BeginGameValueBuild();
        return TakeBegunTable();
      },
      [](GameValueTable& t) { BuildGameValue(t); });
}

BENCHMARK(BM_ReferenceBuild)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGameValue)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshBlockFill)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildResident)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaultInStoredCells)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BegunBuild)->UseRealTime()->Unit(benchmark::kMillisecond);

// Google Benchmark 1.8 (Debian 13) replaced Run::error_occurred of 1.7
// (Debian 12) with Run::skipped.
template <class Run>
bool Skipped(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != 0;
  } else {
    return run.error_occurred;
  }
}

// Hands every report on to the display reporter Google Benchmark would have
// made itself (so --benchmark_format and --benchmark_out work as in any such
// program) and keeps the times the two ratios are taken from: the medians when
// the run has repetitions, the single runs otherwise.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    for (const Run& run : runs) {
      if (Skipped(run)) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override { display_->Finalize(); }

  // After the console table on standard output; beside any other format on
  // standard error, so that what is on standard output stays well-formed.
  void PrintRatios() const {
    std::FILE* out = dynamic_cast<benchmark::ConsoleReporter*>(display_.get()) ? stdout : stderr;
    const auto reference = ms_.find("BM_ReferenceBuild");
    const auto build = ms_.find("BM_BuildGameValue");
    const auto fill = ms_.find("BM_FreshBlockFill");
    std::fprintf(out, "\nBuild path: %s, %u threads\n", std::string(BuildPathName(FastestBuildPath())).c_str(),
                 DefaultBuildThreads());
    if (build == ms_.end()) return;
    if (reference != ms_.end()) {
      std::fprintf(out, "BM_ReferenceBuild / BM_BuildGameValue = %.1f (at least 10)\n",
                   reference->second / build->second);
    }
    if (fill != ms_.end()) {
      // Two cores share the arithmetic and the faulting-in; one does both.
      std::fprintf(out, "BM_BuildGameValue / BM_FreshBlockFill = %.2f (at most %s)\n",
                   build->second / fill->second, DefaultBuildThreads() > 1 ? "0.5" : "0.9");
      // What the build is made of, on the same scale; and the build begun at
      // entry, which never runs alone in the program (start-up is its
      // measure), for what its way of making the block resident costs.
      for (const char* part : {"BM_BuildResident", "BM_FaultInStoredCells", "BM_BegunBuild"}) {
        const auto time = ms_.find(part);
        if (time != ms_.end()) std::fprintf(out, "%s / BM_FreshBlockFill = %.2f\n", part, time->second / fill->second);
      }
    }
  }

 private:
  // Made for us and then ours, as when Google Benchmark makes it for itself.
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, double> ms_;
};

}  // namespace
}  // namespace mirtolk

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mirtolk::RatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
