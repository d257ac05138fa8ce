// The table of optimal expected final scores of the urn game.
#pragma once

#include <cfloat>
#include <cstddef>
#include <memory>
#include <new>
#include <string>

// Every operation of the table must round to double on its own. Where the
// compiler evaluates in a wider format (x87 on 32-bit x86: FLT_EVAL_METHOD 2),
// intermediate results would keep extra bits and the table would differ.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "The table needs floating point evaluated in double (FLT_EVAL_METHOD == 0); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

namespace mirtolk {

// The largest count of either colour: the last count the table computes in
// each direction and the largest count a query accepts.
inline constexpr int MaxCount = 5000;

// Each index runs from -1 to MaxCount; the -1 border is never written and
// reads +0.0, so a count of -1 reads 0. TableBytes is the table as it reads,
// in the order the first index varies fastest: what table_bytes writes.
inline constexpr int TableSide = MaxCount + 2;
inline constexpr std::size_t TableCells = std::size_t{TableSide} * TableSide;
inline constexpr std::size_t TableBytes = TableCells * sizeof(double);

// The cells the table stores: those of rows 1 .. MaxCount that are not +0.0,
// column by column (see GameValueTable). A property of this table, counted by
// the tests; the build stops the program rather than store past it.
inline constexpr std::size_t StoredCells = 12'780'832;
inline constexpr std::size_t StoredBytes = StoredCells * sizeof(double);

// The table's block could not be had. Distinct from a plain bad_alloc so that
// start-up can tell the user what was needed.
class TableAllocationError : public std::bad_alloc {
 public:
  explicit TableAllocationError(std::size_t bytes_needed);
  const char* what() const noexcept override { return message_.c_str(); }
  std::size_t bytes_needed() const noexcept { return bytes_needed_; }

 private:
  std::size_t bytes_needed_;
  std::string message_;
};

class TableBlock;

// Where column b's stored cells lie: cell (w, b) is cells[base + w] for
// first <= w <= MaxCount, and +0.0 above `first`. A column not placed yet has
// first = MaxCount + 1 and reads +0.0 throughout.
struct ColumnPlace {
  std::ptrdiff_t base = 0;
  int first = MaxCount + 1;
};

// GameValue: reads as the 5002 x 5002 table, first index the white count,
// both from -1 to MaxCount. Nearly half of it is +0.0, and the +0.0 cells of
// each column are one run from its top (table_block.hpp), so only the rest is
// stored: column b from its first non-zero row to MaxCount, the columns one
// after the other in one block. Every cell reads +0.0 from construction until
// BuildGameValue (build_paths.hpp).
class GameValueTable {
 public:
  GameValueTable();  // throws TableAllocationError
  ~GameValueTable();
  GameValueTable(const GameValueTable&) = delete;
  GameValueTable& operator=(const GameValueTable&) = delete;

  // No range check: callers keep both counts within -1..MaxCount.
  double operator()(int white, int black) const noexcept {
    const ColumnPlace& column = places_[black + 1];
    return white < column.first ? 0.0 : cells_[column.base + white];
  }

  // The build's: the stored cells, each column's place (index b + 1), the
  // block's memory.
  double* cells() noexcept { return cells_; }
  ColumnPlace* places() noexcept { return places_.get(); }
  TableBlock& block() noexcept { return *block_; }

 private:
  std::unique_ptr<TableBlock> block_;
  double* cells_;
  std::unique_ptr<ColumnPlace[]> places_;
};

}  // namespace mirtolk
