#include "game_value.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform.hpp"
#include "table_block.hpp"

namespace mirtolk {
namespace {

constexpr std::size_t kMappedBytes = platform::LargePageRound(TableBytes);

// Large pages where every small page holds a non-zero cell. The +0.0 cells of
// column b lie among rows -1 .. b (a cell with w > b is positive), and the
// column before ends in positive cells: below column 510 a run of +0.0 is
// shorter than a small page (512 cells). The first large page holds the
// border column, +0.0 throughout, and stays on small pages.
constexpr int kDenseColumns = static_cast<int>(platform::kSmallPage / sizeof(double)) - 2;
constexpr std::size_t kDenseBegin = platform::kLargePage;
constexpr std::size_t kDenseEnd =
    GameValueTable::Index(-1, kDenseColumns) * sizeof(double) / platform::kLargePage * platform::kLargePage;
static_assert(kDenseEnd > kDenseBegin);

// About one large page of the dense columns per claim: few enough calls into
// the system, small enough that the build's own helper soon finds work.
constexpr int kFaultColumns = 48;

}  // namespace

TableAllocationError::TableAllocationError(std::size_t bytes_needed)
    : bytes_needed_(bytes_needed),
      message_("not enough memory to build the table of game values: it needs " +
               std::to_string(bytes_needed) + " bytes (" +
               std::to_string((bytes_needed + (1u << 20) - 1) >> 20) + " MiB)") {}

// Anonymous memory arrives zero-filled, which is exactly the +0.0 the build
// expects, without a separate pass over 191 MiB.
TableBlock::TableBlock() {
  void* const block = platform::Reserve(TableBytes);
  if (block == nullptr) throw TableAllocationError(TableBytes);
  // A run of +0.0 spans at most ten small pages, never a large page, so only
  // small pages can be left out; but where no small page is all +0.0, large
  // pages cost the system far fewer faults.
  platform::UseLargePages(block, kMappedBytes, false);
  platform::UseLargePages(static_cast<char*>(block) + kDenseBegin, kDenseEnd - kDenseBegin, true);
  cells_ = static_cast<double*>(block);
}

TableBlock::~TableBlock() { platform::Release(cells_, TableBytes); }

// Column b's cells with w > b, from w = max(b + 1, 1) to MaxCount, are all
// positive; so are the pages they touch at either end. Neighbouring columns'
// ranges merge into one call where no whole page lies between them.
bool TableBlock::FaultInNext() noexcept {
  const int start = next_column_.fetch_add(kFaultColumns, std::memory_order_relaxed);
  if (start > MaxCount) return false;

  const auto page_of = [](const double* at) {
    return reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t{platform::kSmallPage - 1};
  };
  std::uintptr_t run_begin = 0, run_end = 0;
  const auto flush = [&] {
    return run_end == run_begin ||
           platform::MakeResident(reinterpret_cast<void*>(run_begin), run_end - run_begin);
  };
  for (int b = start; b < std::min(start + kFaultColumns, MaxCount + 1); ++b) {
    const std::uintptr_t begin = page_of(cells_ + GameValueTable::Index(std::max(b + 1, 1), b));
    const std::uintptr_t end = page_of(cells_ + GameValueTable::Index(MaxCount, b)) + platform::kSmallPage;
    if (begin > run_end) {
      if (!flush()) return false;  // the system cannot: the stores fault the pages in
      run_begin = begin;
    }
    run_end = end;
  }
  return flush();
}

GameValueTable::GameValueTable() : block_(std::make_unique<TableBlock>()), cells_(block_->cells()) {}

GameValueTable::~GameValueTable() = default;

}  // namespace mirtolk
