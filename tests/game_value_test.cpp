#include "game_value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_paths.hpp"
#include "platform.hpp"
#include "built_table.hpp"
#include "table_block.hpp"
#include "wavefront.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mirtolk {
namespace {

using test::BuiltTable;

// The game written out as plainly as possible, on its own storage and
// indexing, so that any faster build can be held against it bit for bit.
struct ReferenceTable {
  static constexpr int n = MaxCount;
  std::vector<double> cells = std::vector<double>(TableCells, 0.0);
  long clamped = 0;

  double& at(int w, int b) { return cells[(w + 1) + (n + 2) * static_cast<long>(b + 1)]; }
  double at(int w, int b) const { return cells[(w + 1) + (n + 2) * static_cast<long>(b + 1)]; }

  ReferenceTable() {
    for (int w = 1; w <= n; ++w) at(w, 0) = static_cast<double>(w);
    for (int b = 1; b <= n; ++b) {
      for (int w = 1; w <= n; ++w) {
        const double s = static_cast<double>(w + b);
        double a = at(w - 1, b) + 1.0;
        a = a * w;
        a = a / s;
        double d = at(w, b - 1) - 1.0;
        d = d * b;
        d = d / s;
        const double t = (at(w, b) + a) + d;
        if (t < 0.0) {
          at(w, b) = 0.0;
          ++clamped;
        } else {
          at(w, b) = t;
        }
      }
    }
  }
};

const ReferenceTable& Reference() {
  static const auto* ref = new ReferenceTable;
  return *ref;
}

// The first cell (w, b) that reads differently from the reference, bit for
// bit, or none.
std::optional<std::pair<int, int>> FirstDifference(const GameValueTable& table) {
  const ReferenceTable& ref = Reference();
  for (int b = -1; b <= MaxCount; ++b) {
    for (int w = -1; w <= MaxCount; ++w) {
      if (std::bit_cast<std::uint64_t>(table(w, b)) != std::bit_cast<std::uint64_t>(ref.at(w, b))) {
        return std::pair{w, b};
      }
    }
  }
  return std::nullopt;
}

::testing::AssertionResult ReadsAsReference(const GameValueTable& table) {
  const auto at = FirstDifference(table);
  if (!at) return ::testing::AssertionSuccess();
  const ReferenceTable& ref = Reference();
  return ::testing::AssertionFailure() << "cell (" << at->first << ", " << at->second << ") reads "
                                       << table(at->first, at->second) << ", the plain loop gives "
                                       << ref.at(at->first, at->second);
}

// The stored cells: each column from its first non-zero row to MaxCount, right
// after the column before, the last one ending at the block's end, and no
// +0.0 among them (a store outside a column's region would leave one, or
// overwrite the column before with its +0.0 rows).
::testing::AssertionResult StoredColumnAfterColumn(GameValueTable& table) {
  const ReferenceTable& ref = Reference();
  std::ptrdiff_t next = 0;  // where the next column starts
  for (int b = 0; b <= MaxCount; ++b) {
    int first = 1;
    while (first <= MaxCount && ref.at(first, b) == 0.0) ++first;
    const ColumnPlace place = table.places()[b + 1];
    if (place.first != first || place.base + first != next) {
      return ::testing::AssertionFailure() << "column " << b << " placed from row " << place.first << " at "
                                           << place.base + place.first << ", not from row " << first
                                           << " at " << next;
    }
    for (int w = first; w <= MaxCount; ++w) {
      if (std::bit_cast<std::uint64_t>(table.cells()[place.base + w]) == 0) {
        return ::testing::AssertionFailure() << "stored cell (" << w << ", " << b << ") is +0.0";
      }
    }
    next = place.base + MaxCount + 1;
  }
  if (next != static_cast<std::ptrdiff_t>(StoredCells)) {
    return ::testing::AssertionFailure() << "the columns end at " << next << ", not at " << StoredCells;
  }
  return ::testing::AssertionSuccess();
}

TEST(GameValueTable, StartsAllPositiveZero) {
  GameValueTable fresh;
  for (int b = -1; b <= MaxCount; ++b) {
    for (int w = -1; w <= MaxCount; ++w) ASSERT_EQ(std::bit_cast<std::uint64_t>(fresh(w, b)), 0u) << w << ", " << b;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(fresh.cells());
  for (std::size_t i = 0; i < StoredBytes; ++i) ASSERT_EQ(bytes[i], 0u) << "byte " << i;
}

// How a build begun at program entry makes the block resident, a large page
// at a time: every small page that holds stored cells comes in, nothing past
// them is touched (Windows commits exactly them), and what lies before
// `from` (column 0, stored first) keeps its bytes.
TEST(TableBlock, TouchingReachesEveryStoredPageAndOnlyThose) {
  TableBlock block;
  // Small pages, so that one store cannot bring in the pages around it.
  platform::UseLargePages(block.cells(), platform::LargePageRound(StoredBytes), false);
  auto* const bytes = reinterpret_cast<unsigned char*>(block.cells());
  // Mid-page, in the second large page.
  constexpr std::size_t from = platform::kLargePage + 40'000;
  std::fill(bytes, bytes + from, 0xab);
  for (std::size_t piece = 0; piece < TableBlock::kPieces; ++piece) block.TouchPiece(piece, from);
#if defined(__linux__)
  // Before anything reads the block: a read would map the pages it reads.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((StoredBytes + page - 1) / page);
  ASSERT_EQ(mincore(bytes, StoredBytes, resident.data()), 0);
  const auto missing = std::find_if(resident.begin(), resident.end(), [](unsigned char r) { return !(r & 1); });
  EXPECT_EQ(missing, resident.end()) << "small page " << (missing - resident.begin()) << " is not resident";
#endif
  EXPECT_EQ(std::count(bytes, bytes + from, 0xab), static_cast<std::ptrdiff_t>(from));
  EXPECT_EQ(std::count(bytes + from, bytes + StoredBytes, 0), static_cast<std::ptrdiff_t>(StoredBytes - from));
}

TEST(GameValueTable, AllocationErrorSaysWhatWasNeeded) {
  const TableAllocationError e(StoredBytes);
  EXPECT_EQ(e.bytes_needed(), StoredBytes);
  EXPECT_NE(std::string(e.what()).find("102246656 bytes (98 MiB)"), std::string::npos) << e.what();
  EXPECT_NE(std::string(e.what()).find("table of game values"), std::string::npos) << e.what();
}

TEST(BuildGameValue, MatchesPlainBuildBitForBit) { EXPECT_TRUE(ReadsAsReference(BuiltTable())); }

// Every path this machine can run, each forced, into a fresh block, with one
// thread, with 2, 3, 4 and 8 (odd counts leave one thread a strip behind the
// others), and with more threads than cores: the strips' hand-over must give
// the same table however the threads happen to be scheduled.
struct PathRun {
  BuildPath path;
  unsigned threads;
};

std::vector<PathRun> PathRuns() {
  std::vector<PathRun> runs;
  for (BuildPath path : AvailableBuildPaths()) {
    if (path == BuildPath::Plain) {
      runs.push_back({path, 1});
      continue;
    }
    std::set<unsigned> counts = {1, 2, 3, 4, 8, DefaultBuildThreads(), DefaultBuildThreads() + 2};
    for (unsigned threads : counts) runs.push_back({path, threads});
  }
  return runs;
}

class EveryBuildPath : public ::testing::TestWithParam<PathRun> {};

TEST_P(EveryBuildPath, MatchesPlainBuildBitForBit) {
  GameValueTable table;
  BuildGameValue(table, GetParam().path, GetParam().threads);
  EXPECT_TRUE(ReadsAsReference(table));
  EXPECT_TRUE(StoredColumnAfterColumn(table));
}

INSTANTIATE_TEST_SUITE_P(Forced, EveryBuildPath, ::testing::ValuesIn(PathRuns()),
                         [](const ::testing::TestParamInfo<PathRun>& info) {
                           return std::string(BuildPathName(info.param.path)) + "_" +
                                  "threads" + std::to_string(info.param.threads);
                         });

// The program's table, begun at entry on threads of its own, and completed by
// the window's Load; taken once, after which the window gets a fresh one.
TEST(BeginGameValueBuild, LoadCompletesTheBegunTable) {
  const ReferenceTable& ref = Reference();  // made first: the build must not get time from it
  BeginGameValueBuild();
  const std::unique_ptr<GameValueTable> begun = TakeBegunTable();
  BuildGameValue(*begun);
  // The last cell the build computes, read at once: whole when Load returns.
  EXPECT_EQ((*begun)(MaxCount, MaxCount), ref.at(MaxCount, MaxCount));
  EXPECT_TRUE(ReadsAsReference(*begun));
  const std::unique_ptr<GameValueTable> after = TakeBegunTable();
  EXPECT_EQ((*after)(MaxCount, 0), 0.0);
}

// The kernel of a wavefront path.
wavefront::Kernel KernelOf(BuildPath path) {
  switch (path) {
#if MIRTOLK_X86_PATHS
    case BuildPath::Avx2:
      return wavefront::Avx2Kernel();
    case BuildPath::Avx512:
      return wavefront::Avx512Kernel();
#endif
    default:
      return wavefront::PortableKernel();
  }
}

std::vector<BuildPath> WavefrontPaths() {
  std::vector<BuildPath> paths = AvailableBuildPaths();
  paths.erase(std::remove(paths.begin(), paths.end(), BuildPath::Plain), paths.end());
  return paths;
}

// A strip reads the column before it while another thread still stores it.
// Here the test is that thread, a slow one: it stores column b0 - 1 a few rows
// at a time and publishes each batch once stored, and the column's place with
// the batch that reaches its first stored row. Until then the column's stored
// cells hold NaN and the table's own record of its place says "not placed", so
// a strip that reads a row, or the place, before it is published builds wrong
// columns.
class HandOver : public ::testing::TestWithParam<BuildPath> {};

TEST_P(HandOver, StripReadsOnlyWhatTheStripBeforePublished) {
  const wavefront::Kernel kernel = KernelOf(GetParam());
  const ReferenceTable& ref = Reference();
  GameValueTable table;
  ColumnPlace* const places = table.places();
  double* const cells = table.cells();
  const int b0 = 1 + kernel.columns;  // the second strip
  for (int b = 0; b < b0; ++b) {
    int first = 1;
    while (first <= MaxCount && ref.at(first, b) == 0.0) ++first;
    places[b + 1] = PlaceAfter(places[b], first);
    const bool published = b < b0 - 1;
    for (int w = first; w <= MaxCount; ++w) {
      cells[places[b + 1].base + w] = published ? ref.at(w, b) : std::numeric_limits<double>::quiet_NaN();
    }
  }
  const ColumnPlace left = places[b0];
  places[b0] = ColumnPlace{};

  wavefront::Progress before, done;
  std::thread strip([&] { kernel.fill({cells, places, b0, &before, &done}); });
  for (int rows = 0; rows < MaxCount;) {
    const int next = std::min(rows + 40, MaxCount);
    for (int w = std::max(rows + 1, left.first); w <= next; ++w) cells[left.base + w] = ref.at(w, b0 - 1);
    if (left.first > rows && left.first <= next) wavefront::PublishPlace(before, left);
    wavefront::Publish(before, next);
    rows = next;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  strip.join();
  places[b0] = left;

  for (int b = b0; b < b0 + kernel.columns; ++b) {
    for (int w = -1; w <= MaxCount; ++w) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(table(w, b)), std::bit_cast<std::uint64_t>(ref.at(w, b)))
          << "cell (" << w << ", " << b << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wavefront, HandOver, ::testing::ValuesIn(WavefrontPaths()),
                         [](const ::testing::TestParamInfo<BuildPath>& info) {
                           return std::string(BuildPathName(info.param));
                         });

struct Cell {
  int w, b;
  double value;
};

class KnownCells : public ::testing::TestWithParam<Cell> {};

TEST_P(KnownCells, AreExactDoubles) {
  const Cell c = GetParam();
  const double got = BuiltTable()(c.w, c.b);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.value))
      << "cell (" << c.w << ", " << c.b << ") = " << got;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownCells,
    ::testing::Values(Cell{0, 0, 0}, Cell{1, 0, 1}, Cell{0, 1, 0}, Cell{1, 1, 0.5},
                      Cell{2, 1, 1.3333333333333333}, Cell{1, 2, 0}, Cell{3, 1, 2.25},
                      Cell{3, 2, 1.5}, Cell{2, 3, 0.2}, Cell{2, 2, 0.6666666666666666},
                      Cell{3, 3, 0.85}, Cell{4, 4, 1}, Cell{5, 5, 1.119047619047619},
                      Cell{10, 3, 7.27972027972028}, Cell{3, 10, 0}, Cell{7, 10, 0},
                      Cell{8, 10, 0.35618629736276797}, Cell{10, 10, 1.607227911407478},
                      Cell{20, 10, 10.587623071581092}, Cell{100, 100, 5.191092000553364},
                      Cell{1000, 1000, 16.48949586640435}, Cell{5000, 1, 4999.000199960014},
                      Cell{5000, 2500, 2500.7293530788265}, Cell{4999, 4999, 36.8965263428874},
                      Cell{5000, 4999, 37.60554634615907}, Cell{5000, 5000, 36.90021846438642},
                      Cell{4916, 5000, 0}, Cell{4917, 5000, 0.0021450685171595096},
                      Cell{5000, 0, 5000}, Cell{0, 5000, 0}, Cell{-1, 7, 0}, Cell{7, -1, 0}));

TEST(BuildGameValue, CountsOfZeroCells) {
  const GameValueTable& t = BuiltTable();
  long zeros = 0, computed_zeros = 0;
  for (int b = -1; b <= MaxCount; ++b) {
    for (int w = -1; w <= MaxCount; ++w) {
      if (std::bit_cast<std::uint64_t>(t(w, b)) != 0) continue;
      ++zeros;
      if (w >= 1 && b >= 1) ++computed_zeros;
    }
  }
  EXPECT_EQ(zeros, 12'239'172);
  EXPECT_EQ(computed_zeros, 12'224'168);  // every clamp, plus (1, 2) which sums to exactly zero
  EXPECT_EQ(Reference().clamped, 12'224'167);
}

TEST(BuildGameValue, BorderStaysPositiveZero) {
  const GameValueTable& t = BuiltTable();
  for (int i = -1; i <= MaxCount; ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(t(-1, i)), 0u) << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(t(i, -1)), 0u) << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(t(0, i)), 0u) << i;
  }
}

TEST(BuildGameValue, GameProperties) {
  const GameValueTable& t = BuiltTable();
  for (int b = 0; b <= MaxCount; ++b) {
    for (int w = 0; w <= MaxCount; ++w) {
      const double v = t(w, b);
      ASSERT_FALSE(std::signbit(v)) << w << ", " << b;  // no negative value, no -0.0
      ASSERT_GE(v, static_cast<double>(w - b)) << w << ", " << b;
      if (w < MaxCount) {
        ASSERT_GE(t(w + 1, b), v) << w << ", " << b;
      }
      if (b < MaxCount) {
        ASSERT_LE(t(w, b + 1), v) << w << ", " << b;
      }
    }
    ASSERT_EQ(t(b, 0), static_cast<double>(b));
  }
}

TEST(BuildGameValue, SmallestWinningWhiteCount) {
  const GameValueTable& t = BuiltTable();
  const std::pair<int, int> rows[] = {{1, 1},    {2, 2},      {3, 2},      {10, 8},
                                      {100, 89}, {1000, 964}, {5000, 4917}};
  for (auto [b, first] : rows) {
    EXPECT_EQ(t(first - 1, b), 0.0) << "b = " << b;
    for (int w = first; w <= MaxCount; ++w) ASSERT_GT(t(w, b), 0.0) << w << ", " << b;
  }
}

TEST(BuildGameValue, NearestToExactFractions) {
  const GameValueTable& t = BuiltTable();
  EXPECT_EQ(t(3, 3), 17.0 / 20);
  EXPECT_EQ(t(5, 5), 47.0 / 42);
  EXPECT_EQ(t(10, 3), 1041.0 / 143);
  EXPECT_EQ(t(10, 10), 26995.0 / 16796);
}

}  // namespace
}  // namespace mirtolk
