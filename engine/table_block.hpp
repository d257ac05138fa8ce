// Internal: the block that holds the table's stored cells, and how a column
// finds its place in it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "game_value.hpp"

namespace mirtolk {

// Which cells are stored. Two properties of the table (both held by the
// tests) decide it without a list:
//  - a +0.0 cell stays +0.0 with one more black token, as the table never
//    rises with b and never goes below 0;
//  - the table never falls as w grows.
// So the +0.0 cells of a column are one run from its top, and that run is at
// least as long as the one of the column before: column b's first non-zero
// row z(b) is at least z(b - 1). Column b keeps rows z(b) .. MaxCount, right
// after column b - 1's. Its place is known as soon as z(b) is, and the build
// learns z(b) when it first computes a non-zero cell of column b, by which
// time column b - 1 has passed z(b - 1) and is placed already.
//
// The block is one run of non-zero cells, so it is on large pages wherever
// the system gives them: about 50 of them for all of it. How they become
// resident depends on who else is running (docs/performance.md has the
// figures):
//  - A build on its own (the window's Load, the benchmarks): one thread makes
//    the whole block resident in one call (MADV_POPULATE_WRITE, which does
//    not write) and then takes strips, while the others start on the first
//    strips, whose stores fault in their own first pages. That costs the
//    system least.
//  - A build begun at program entry, beside the toolkit's start: that one
//    call holds the process's memory-map lock for all of its tens of
//    milliseconds, and the loader's mmap and mprotect wait for it. So there
//    every thread of the build first stores a zero into each small page of
//    the block, a large page at a time, and only then takes strips. A store
//    faults in its one page under the lock of the block's own mapping where
//    the kernel has such locks, else under the process's lock for that one
//    page.
class TableBlock {
 public:
  // The block's large pages, in order: the pieces TouchPiece takes.
  static constexpr std::size_t kPieces = 49;

  // A build begun into this block ahead of BuildGameValue, on threads of its
  // own (BeginGameValueBuild).
  class BegunBuild {
   public:
    virtual ~BegunBuild() = default;  // waits for its threads
    // Takes part in what is left of the build and returns when it is whole.
    virtual void Finish() = 0;
  };

  TableBlock();  // throws TableAllocationError
  ~TableBlock();
  TableBlock(const TableBlock&) = delete;
  TableBlock& operator=(const TableBlock&) = delete;

  double* cells() const noexcept { return cells_; }

  // Makes the whole block resident without writing to it, so that it may run
  // while the strips store; false where the system cannot, and the stores
  // then fault the pages in.
  bool FaultIn() noexcept;

  // Makes piece `piece` (0 .. kPieces - 1) resident by storing a zero byte,
  // which it already holds, into each of its small pages that holds stored
  // cells, leaving out those with bytes of the block before `from`. Only
  // while nothing else stores into that piece.
  void TouchPiece(std::size_t piece, std::size_t from) noexcept;

  std::unique_ptr<BegunBuild> begun;  // none once finished, or when none began

 private:
  double* cells_;
};

// Column -1's place: no cell stored, ending right before the block's start.
inline constexpr ColumnPlace kBorderColumn{-std::ptrdiff_t{MaxCount + 1}, MaxCount + 1};

// The place of a column whose first non-zero row is `first`, right after the
// column `before` it. Past the block's end it would overwrite memory; this
// table never gets there (the tests count its stored cells), and any other
// would stop the program here.
inline ColumnPlace PlaceAfter(const ColumnPlace& before, int first) noexcept {
  const std::ptrdiff_t base = before.base + (MaxCount + 1) - first;
  if (base + MaxCount >= static_cast<std::ptrdiff_t>(StoredCells)) std::abort();
  return {base, first};
}

}  // namespace mirtolk
