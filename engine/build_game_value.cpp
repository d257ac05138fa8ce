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
// earlier by a thread that is running it, so every wait ends.
void BuildWavefront(GameValueTable& table, const wavefront::Kernel& kernel, unsigned threads) {
  double* const cells = table.cells();
  const ColumnPlace column0 = PlaceAfter(table.places()[0], 1);
  table.places()[1] = column0;
  for (int w = 1; w <= MaxCount; ++w) cells[column0.base + w] = w;

  const int strips = (MaxCount + kernel.columns - 1) / kernel.columns;
  std::vector<wavefront::Progress> progress(static_cast<std::size_t>(strips));
  std::atomic<int> next_strip{0};

  const auto fill_strips = [&] {
    for (int k; (k = next_strip.fetch_add(1, std::memory_order_relaxed)) < strips;) {
      kernel.fill({cells, table.places(), 1 + k * kernel.columns, k > 0 ? &progress[k - 1] : nullptr,
                   &progress[k]});
    }
  };

  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads > 1 ? threads - 1 : 0);
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(fill_strips);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the strips still all get filled.
  } catch (const std::bad_alloc&) {
  }
  fill_strips();
  for (std::thread& helper : helpers) helper.join();
}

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
  BuildGameValue(table, FastestBuildPath(), DefaultBuildThreads());
}

}  // namespace mirtolk
