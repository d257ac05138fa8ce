// BuildGameValue: the plain loop, and the wavefront paths spread over threads.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "build_paths.hpp"
#include "game_value.hpp"
#include "granted_cpus.hpp"
#include "platform.hpp"
#include "table_block.hpp"
#include "wavefront.hpp"

namespace mirtolk {
namespace {

// Stores a finished column b, rows -1 .. MaxCount in `column`, at its place
// after column b - 1.
void PlaceColumn(GameValueTable& table, int b, const std::vector<double>& column) {
  int first = 1;
  while (first <= MaxCount && std::bit_cast<std::uint64_t>(column[first + 1]) == 0) ++first;
  const ColumnPlace place = PlaceAfter(table.places()[b], first);
  table.places()[b + 1] = place;
  for (int w = first; w <= MaxCount; ++w) table.cells()[place.base + w] = column[w + 1];
}

// The build order itself: every cell waits for the one just finished. Each
// column is computed whole in the table's order, from a column of +0.0, and
// then stored.
void BuildPlain(GameValueTable& table) {
  // Rows -1 .. MaxCount of the column being built and of the one before.
  std::vector<double> cell(TableSide, 0.0), before(TableSide, 0.0);
  for (int w = 1; w <= MaxCount; ++w) cell[w + 1] = w;
  PlaceColumn(table, 0, cell);

  for (int b = 1; b <= MaxCount; ++b) {
    std::swap(cell, before);
    std::fill(cell.begin(), cell.end(), 0.0);
    for (int w = 1; w <= MaxCount; ++w) {
      const std::size_t i = static_cast<std::size_t>(w + 1);
      const double s = w + b;
      const double draw_white = ((cell[i - 1] + 1.0) * w) / s;
      cell[i] = cell[i] + draw_white;
      const double draw_black = ((before[i] - 1.0) * b) / s;
      const double t = cell[i] + draw_black;
      cell[i] = t;
      if (t < 0.0) cell[i] = 0.0;
    }
    PlaceColumn(table, b, cell);
  }
}

// Every path: its name, what the CPU must have for it, and its kernel (none
// for Plain, which is the loop above). Plain first, then from narrow to wide.
struct PathEntry {
  BuildPath path;
  std::string_view name;
  bool (*cpu_runs)();
  wavefront::Kernel (*kernel)();
};

bool Always() { return true; }

// The AVX paths carry their instruction sets as target attributes; only a CPU
// that reports them may enter their code.
constexpr PathEntry kPaths[] = {
    {BuildPath::Plain, "Plain", &Always, nullptr},
    {BuildPath::Portable, "Portable", &Always, &wavefront::PortableKernel},
#if MIRTOLK_X86_PATHS
    {BuildPath::Avx2, "Avx2",
     [] {
       __builtin_cpu_init();
       return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
     },
     &wavefront::Avx2Kernel},
    {BuildPath::Avx512, "Avx512",
     [] { __builtin_cpu_init(); return __builtin_cpu_supports("avx512f") != 0; },
     &wavefront::Avx512Kernel},
#endif
};

// Null for a path this build does not have.
const PathEntry* Entry(BuildPath path) {
  for (const PathEntry& entry : kPaths) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

// Strips are handed out in order; each thread follows the strip before its own
// through that strip's progress counter. A strip's predecessor was taken
// earlier by a thread that is running it, so every wait ends. Column 0 is
// stored before any strip is handed out.
//
// How the block becomes resident (table_block.hpp): with `touch_first`, every
// thread first takes large pages of the block to touch, and no strip is
// handed out before all are done; else one thread makes the whole block
// resident in one call while the others start on strips.
class WavefrontRun {
 public:
  WavefrontRun(GameValueTable& table, const wavefront::Kernel& kernel, bool touch_first)
      : table_(table),
        kernel_(kernel),
        strips_((MaxCount + kernel.columns - 1) / kernel.columns),
        progress_(static_cast<std::size_t>(strips_)),
        next_piece_(touch_first ? 0 : TableBlock::kPieces),
        touched_(next_piece_.load()) {
    const ColumnPlace column0 = PlaceAfter(table.places()[0], 1);
    table.places()[1] = column0;
    for (int w = 1; w <= MaxCount; ++w) table.cells()[column0.base + w] = w;
    // Column 0's store made its own pages resident; touching them again
    // would overwrite it.
    column0_end_ = static_cast<std::size_t>(column0.base + MaxCount + 1) * sizeof(double);
  }

  // Makes the block resident, then fills strips: for one thread of a build
  // that does not touch first. The other threads take the first strips
  // meanwhile, faulting in their own first pages.
  void FaultInAndFillStrips() {
    table_.block().FaultIn();
    FillStrips();
  }

  // Fills strips until none is left to take, once the block is touched.
  void FillStrips() {
    Touch();
    for (int k; (k = next_strip_.fetch_add(1, std::memory_order_relaxed)) < strips_;) {
      kernel_.fill({table_.cells(), table_.places(), 1 + k * kernel_.columns,
                    k > 0 ? &progress_[k - 1] : nullptr, &progress_[k]});
    }
  }

  // Up to `count` more threads filling strips, as many as the system gives.
  void StartHelpers(unsigned count, std::vector<std::thread>& helpers) {
    try {
      helpers.reserve(helpers.size() + count);
      for (unsigned i = 0; i < count; ++i) helpers.emplace_back([this] { FillStrips(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the strips still all get filled.
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  // Touches large pages of the block until none is left to take, then waits
  // for those that other threads are still touching (one each at most): a
  // strip may store into any of them.
  void Touch() {
    constexpr std::size_t pieces = TableBlock::kPieces;
    for (std::size_t piece; (piece = next_piece_.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      table_.block().TouchPiece(piece, column0_end_);
      touched_.fetch_add(1, std::memory_order_release);
    }
    while (touched_.load(std::memory_order_acquire) < pieces) platform::YieldCore();
  }

  GameValueTable& table_;
  const wavefront::Kernel kernel_;
  const int strips_;
  std::vector<wavefront::Progress> progress_;
  std::atomic<std::size_t> next_piece_;
  std::atomic<std::size_t> touched_;
  std::atomic<int> next_strip_{0};
  std::size_t column0_end_;
};

void BuildWavefront(GameValueTable& table, const wavefront::Kernel& kernel, unsigned threads) {
  WavefrontRun run(table, kernel, false);
  std::vector<std::thread> helpers;
  run.StartHelpers(threads - 1, helpers);
  run.FaultInAndFillStrips();
  for (std::thread& helper : helpers) helper.join();
}

// A build on threads of its own from program entry; the thread that finishes
// it joins in with the strips that are left.
class BegunWavefront final : public TableBlock::BegunBuild {
 public:
  BegunWavefront(GameValueTable& table, const wavefront::Kernel& kernel) : run_(table, kernel, true) {}
  ~BegunWavefront() override { Join(); }

  bool Start(unsigned threads) {
    run_.StartHelpers(threads, helpers_);
    return !helpers_.empty();
  }

  void Finish() override {
    run_.FillStrips();
    Join();
  }

 private:
  void Join() {
    for (std::thread& helper : helpers_) {
      if (helper.joinable()) helper.join();
    }
  }

  WavefrontRun run_;
  std::vector<std::thread> helpers_;
};

// The table BeginGameValueBuild began; only the thread that runs the program's
// entry and then its window touches it.
std::unique_ptr<GameValueTable> begun_table;

}  // namespace

std::string_view BuildPathName(BuildPath path) {
  const PathEntry* const entry = Entry(path);
  return entry ? entry->name : "?";
}

std::vector<BuildPath> AvailableBuildPaths() {
  std::vector<BuildPath> paths;
  for (const PathEntry& entry : kPaths) {
    if (entry.cpu_runs()) paths.push_back(entry.path);
  }
  return paths;
}

BuildPath FastestBuildPath() {
  static const BuildPath fastest = AvailableBuildPaths().back();
  return fastest;
}

// At most 8: the build is bound by memory well before that.
unsigned DefaultBuildThreads() {
  return cpus::ProcessThreads(8);
}

void BuildGameValue(GameValueTable& table, BuildPath path, unsigned threads) {
  // A path this CPU lacks would die on an illegal instruction.
  const PathEntry* const entry = Entry(path);
  if (entry == nullptr || !entry->cpu_runs()) {
    throw std::invalid_argument("build path not available on this CPU");
  }
  if (entry->kernel == nullptr) {
    BuildPlain(table);
  } else {
    BuildWavefront(table, entry->kernel(), std::max(threads, 1u));
  }
}

void BuildGameValue(GameValueTable& table) {
  if (const auto begun = std::move(table.block().begun)) {
    begun->Finish();
    return;
  }
  BuildGameValue(table, FastestBuildPath(), DefaultBuildThreads());
}

void BeginGameValueBuild() noexcept {
  // On one core the build could only take the core from the toolkit's start.
  const unsigned threads = DefaultBuildThreads();
  wavefront::Kernel (*const kernel)() = Entry(FastestBuildPath())->kernel;
  if (begun_table || threads < 2 || kernel == nullptr || !platform::EarlyReserveIsSafe(StoredBytes)) return;
  try {
    auto table = std::make_unique<GameValueTable>();
    auto begun = std::make_unique<BegunWavefront>(*table, kernel());
    // The thread that runs the window joins in at Form_Load.
    if (!begun->Start(threads - 1)) return;
    table->block().begun = std::move(begun);
    begun_table = std::move(table);
  } catch (const std::bad_alloc&) {
    // The window's table is then made, and its shortfall reported, as usual.
  }
}

std::unique_ptr<GameValueTable> TakeBegunTable() {
  if (begun_table) return std::move(begun_table);
  return std::make_unique<GameValueTable>();
}

}  // namespace mirtolk
