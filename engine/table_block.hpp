// Internal: the table's memory, and the faulting-in of the pages that certainly
// hold a non-zero cell once the table is built.
#pragma once

#include <atomic>

#include "game_value.hpp"

namespace mirtolk {

// Which pages stay +0.0. The system hands the block out zero-filled, so a page
// that only ever holds +0.0 needs no store, no fault and no memory. Two
// properties of the table (both held by the tests) decide it without a list:
//  - every cell with w > b is positive, as a cell is at least w - b; so the
//    pages that hold one certainly become resident, and faulting them in ahead
//    of the build is never wasted;
//  - a +0.0 cell stays +0.0 with one more black token, as the table never
//    rises with b and never goes below 0. With the table never falling as w
//    grows, the +0.0 cells of a column are one run from its top, at least as
//    long as the run of the column before: runs that pass over whole pages
//    grow from column to column past b = 520.
// The build stores no vector, and no lane, that is +0.0 (the block holds it
// already); its stores reach only the pages that hold a non-zero cell, and
// these include every page faulted in ahead. The border, row and column -1,
// is never written.
class TableBlock {
 public:
  TableBlock();  // throws TableAllocationError
  ~TableBlock();
  TableBlock(const TableBlock&) = delete;
  TableBlock& operator=(const TableBlock&) = delete;

  double* cells() const noexcept { return cells_; }

  // Faults in the certain pages of the next few columns that no one has
  // claimed yet; false when none are left.
  bool FaultInNext() noexcept;

  // Faults in the certain pages of every column up to `last` that no one has
  // claimed yet.
  void FaultInThrough(int last) noexcept {
    while (next_column_.load(std::memory_order_relaxed) <= last && FaultInNext()) {
    }
  }

 private:
  double* cells_;
  std::atomic<int> next_column_{0};  // the first column nobody has claimed for faulting in
};

}  // namespace mirtolk
