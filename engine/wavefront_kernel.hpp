// Internal: the wavefront over one strip of columns, written once for every
// instruction set. A path's source file defines MIRTOLK_SIMD_TARGET (the target
// attribute its functions carry) and an Ops type (a vector of doubles and its
// operations), then includes this file. Everything here has internal linkage,
// so the copies compiled for different instruction sets never meet at link time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "table_block.hpp"
#include "wavefront.hpp"

// Built with ThreadSanitizer (GCC says so with a macro, Clang with a feature).
#if defined(__SANITIZE_THREAD__)
#define MIRTOLK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRTOLK_TSAN 1
#endif
#endif
#ifndef MIRTOLK_TSAN
#define MIRTOLK_TSAN 0
#endif

#ifndef MIRTOLK_SIMD_TARGET
#error "define MIRTOLK_SIMD_TARGET before including wavefront_kernel.hpp"
#endif

namespace mirtolk::wavefront {
namespace {

// The rows of a column from its first stored row to MaxCount, lane by lane:
// for a vector that holds the column's first stored row, or that the skew
// leaves partly past row MaxCount at the end of a strip. The rows above the
// first stored one are +0.0 and have no place in the block; storing them would
// overwrite the end of the column before.
template <class Ops>
MIRTOLK_SIMD_TARGET void StoreRowsFrom(double* cells, const ColumnPlace& place, int first_white,
                                       typename Ops::V rows) {
  double lane[Ops::kLanes];
  Ops::Store(lane, rows);
  for (int i = 0; i < Ops::kLanes; ++i) {
    const int white = first_white + i;
    if (white >= place.first && white <= MaxCount) cells[place.base + white] = lane[i];
  }
}

// A vector into the table where another thread may read it. ThreadSanitizer
// does not look at accesses wider than 16 bytes, so under it the lanes go one
// by one and it checks the hand-over on every path.
template <class Ops>
MIRTOLK_SIMD_TARGET void StoreShared(double* cells, typename Ops::V v) {
  if constexpr (MIRTOLK_TSAN) {
    double lane[Ops::kLanes];
    Ops::Store(lane, v);
    for (int i = 0; i < Ops::kLanes; ++i) cells[i] = lane[i];
  } else {
    Ops::Store(cells, v);
  }
}

// Where a vector is one whole cache line, most of a column is written with
// streaming stores of aligned lines, which skip reading the line in first.
// A column's rows are misaligned against the lines by the same amount in every
// block, so each line is the end of the block before and the start of this one.
// The amount is known once the column is placed; before that, every block is
// +0.0 and no line is stored.
template <class Ops, int Columns, bool = Ops::kStreamLines>
struct Lines {};

template <class Ops, int Columns>
struct Lines<Ops, Columns, true> {
  typename Ops::V before[Columns];           // the column's previous block
  typename Ops::LineShift shift[Columns];    // picks a line out of before and this block
  int misalignment[Columns];                 // rows of the line that come from before
};

// The storing of a strip's blocks. Steps go in blocks of kLanes, so that a
// transpose turns each vector's block into one vector of consecutive rows per
// column. A block is stored while the next one is computed, a few columns per
// step, so that the stores trickle out between the divisions instead of
// stalling them in a burst. Where a vector is a whole cache line the stores
// stream aligned lines (see Lines); elsewhere a prefetch a few lines ahead in
// each column hides the misses of so many write streams. The strip's last
// column, which the next strip reads, always gets plain stores, ordered before
// the release of the strip's progress counter.
//
// Each column is placed (table_block.hpp) at the first block that holds a
// non-zero row of it, right after the column before: the strip's column
// before, or the column of the lane before, stored a few columns earlier in
// the same block. Columns are stored in order, and a column's first non-zero
// row is never above the one of the column before, so that one is placed
// already. The strip's last column's place goes out with its progress.
template <class Ops, int Vectors>
class BlockStore {
  using V = typename Ops::V;
  static constexpr int kLanes = Ops::kLanes;
  static constexpr int kColumns = Vectors * kLanes;
  static constexpr int kPrefetchRows = 32;  // four cache lines ahead

 public:
  MIRTOLK_SIMD_TARGET BlockStore(const Strip& strip, int columns)
      : cells_(strip.cells), places_(strip.places), done_(strip.done), b0_(strip.first_column),
        columns_(columns) {
    const V zero = Ops::Set1(0.0);
    for (auto& step : stored_) {
      for (V& v : step) v = zero;
    }
    if constexpr (Ops::kStreamLines) {
      for (int c = 0; c < kColumns; ++c) {
        lines_.before[c] = zero;
        lines_.misalignment[c] = 0;
        lines_.shift[c] = Ops::LineShiftFor(0);
      }
    }
  }

  // The block just computed, one vector per step and lane group, becomes the
  // one to store.
  MIRTOLK_SIMD_TARGET void Take(const V (&block)[kLanes][Vectors]) {
    for (int i = 0; i < kLanes; ++i) {
      for (int v = 0; v < Vectors; ++v) stored_[i][v] = block[i][v];
    }
  }

  // Stores columns [first, last) of the block taken last, which began at step
  // t0; `left` is the place of the column before the strip, as last seen.
  MIRTOLK_SIMD_TARGET void StoreColumns(int t0, int first, int last, const ColumnPlace& left) {
    for (int c = first; c < last && c < columns_; ++c) {
      const int v = c / kLanes, j = c % kLanes;
      if (j == 0) {
        for (int i = 0; i < kLanes; ++i) by_column_[v][i] = stored_[i][v];
        Ops::Transpose(by_column_[v]);  // lane j over the block: rows t0 - c .. t0 - c + kLanes - 1
      }
      const V rows = by_column_[v][j];
      const int first_white = t0 - c;
      if (place_[c].first > MaxCount) FindPlace(c, first_white, rows, c == 0 ? left : place_[c - 1]);
      if constexpr (Ops::kStreamLines) {
        if (c != kColumns - 1) {
          StoreLine(c, first_white, rows);
          continue;
        }
      }
      StoreRows(c, first_white, rows);
    }
  }

 private:
  // Places column b0 + c if `rows` holds its first non-zero row.
  MIRTOLK_SIMD_TARGET void FindPlace(int c, int first_white, V rows, const ColumnPlace& before) {
    if (Ops::AllZero(rows)) return;
    double lane[kLanes];
    Ops::Store(lane, rows);
    int first = first_white;
    while (first - first_white < kLanes && (first < 1 || std::bit_cast<std::uint64_t>(lane[first - first_white]) == 0)) {
      ++first;
    }
    if (first - first_white == kLanes || first > MaxCount) return;
    // The column before starts no lower (table_block.hpp), so it is placed by
    // now; were it not, this column's place would be a guess.
    if (before.first > first) std::abort();
    const ColumnPlace place = PlaceAfter(before, first);
    place_[c] = place;
    places_[b0_ + c + 1] = place;
    if (c == columns_ - 1) PublishPlace(*done_, place);
    if constexpr (Ops::kStreamLines) {
      // Row w is at cells_ + base + w, and a block's first row is t0 - c with
      // t0 = 1 modulo kLanes.
      const std::ptrdiff_t m = (place.base + 1 - c) % kLanes;
      lines_.misalignment[c] = static_cast<int>(m < 0 ? m + kLanes : m);
      lines_.shift[c] = Ops::LineShiftFor(lines_.misalignment[c]);
    }
  }

  // The line of column b0 + c that ends in this block's rows.
  MIRTOLK_SIMD_TARGET void StoreLine(int c, int first_white, V rows) {
    const V line = Ops::Line(lines_.before[c], lines_.shift[c], rows);
    lines_.before[c] = rows;
    const ColumnPlace& place = place_[c];
    const int line_white = first_white - lines_.misalignment[c];
    if (line_white >= place.first && line_white + kLanes - 1 <= MaxCount) {
      Ops::Stream(cells_ + place.base + line_white, line);
    } else if (line_white + kLanes - 1 >= place.first && line_white <= MaxCount) {
      StoreRowsFrom<Ops>(cells_, place, line_white, line);
    }
  }

  MIRTOLK_SIMD_TARGET void StoreRows(int c, int first_white, V rows) {
    const ColumnPlace& place = place_[c];
    if (first_white >= place.first && first_white + kLanes - 1 <= MaxCount) {
      double* const at = cells_ + place.base + first_white;
      StoreShared<Ops>(at, rows);
      if (first_white + kLanes - 1 + kPrefetchRows <= MaxCount) __builtin_prefetch(at + kPrefetchRows, 1);
    } else if (first_white + kLanes - 1 >= place.first && first_white <= MaxCount) {
      StoreRowsFrom<Ops>(cells_, place, first_white, rows);
    }
  }

  double* cells_;
  ColumnPlace* places_;
  Progress* done_;
  int b0_;
  int columns_;                   // those up to MaxCount
  ColumnPlace place_[kColumns];   // each column's place, unplaced until found
  V stored_[kLanes][Vectors];     // the block to store: step, vector
  V by_column_[Vectors][kLanes];  // `stored_` transposed: vector, lane
  [[maybe_unused]] Lines<Ops, kColumns> lines_;
};

// x / s, rounded to nearest, for a step's one divisor s. A path whose Ops have
// a fused multiply-add (kFusedDivide) takes it from r, the correctly rounded
// 1 / s that the step divided once for every lane:
//   q0 = x * r               within one unit in the last place of x / s
//   e  = fma(-q0, s, x)      x - q0 * s, exactly
//   q  = fma(e, r, q0)       the correctly rounded x / s
// This is the correction step of Markstein's division (Markstein, "IA-64 and
// Elementary Functions"; Muller et al., "Handbook of Floating-Point
// Arithmetic", division with an FMA). Theorem: if r = RN(1 / s) and q0 is
// within one ulp of x / s, then e is exact and RN(q0 + e * r) = RN(x / s),
// provided nothing overflows and nothing is subnormal. Here s is a whole
// number from 2 to 10,000, so exact, and r is one IEEE division. x is a
// finite product of a cell (0 to 5000) plus or minus 1 and a count, at most
// 25,000,001 in size, whole or far above the subnormal range, or exactly zero
// (which all three steps keep +0.0, as x / s does). That q0 = RN(x * r) is
// within one ulp needs a proof of its own in general; for this table it was
// checked over all 50,000,000 quotients of the recurrence, clamped cells
// included: 12,699,942 of them one ulp off, none further. So the whole-table
// comparison with the plain loop, which divides, remains the proof on every
// path, thread count, CPU and system. -ffp-contract=off stays: the compiler
// fuses nothing by itself, only these written fma.
template <class Ops>
MIRTOLK_SIMD_TARGET typename Ops::V Quotient(typename Ops::V x, typename Ops::V s, typename Ops::V r) {
  if constexpr (Ops::kFusedDivide) {
    const typename Ops::V q0 = Ops::Mul(x, r);
    return Ops::FusedMulAdd(Ops::FusedNegMulAdd(q0, s, x), r, q0);
  } else {
    return Ops::Div(x, s);
  }
}

// The wavefront's lanes. Lane c holds column b0 + c; at step t it computes
// cell (t - c, b0 + c) from its own cell of step t - 1, cell (w - 1, b), and
// lane c - 1's cell of step t - 1, cell (w, b - 1). Lane 0 takes cell
// (w, b0 - 1) from the strip before.
//
// A lane that has not reached row 1 yet (w = t - c <= 0) computes
// ((0 + 1) * w) / s + ((0 - 1) * b) / s < 0 from the +0.0 it starts with and
// its zero neighbour, so the clamp keeps it at +0.0 (or the +0.0 shortcut
// below takes it, as x = w <= b = -y): the cell (0, b) that row 1 expects,
// with no special case for the ramp at the start of a strip.
template <class Ops, int Vectors>
class Lanes {
  using V = typename Ops::V;

 public:
  MIRTOLK_SIMD_TARGET explicit Lanes(int b0) {
    for (int v = 0; v < Vectors; ++v) {
      double w[Ops::kLanes], b[Ops::kLanes];
      for (int j = 0; j < Ops::kLanes; ++j) {
        w[j] = -(v * Ops::kLanes + j);  // step 0; each step adds 1 before use
        b[j] = b0 + v * Ops::kLanes + j;
      }
      value_[v] = Ops::Set1(0.0);
      white_[v] = Ops::Load(w);
      black_[v] = Ops::Load(b);
    }
  }

  // Steps over `steps` steps at which every lane is +0.0.
  MIRTOLK_SIMD_TARGET void Skip(int steps) {
    const V by = Ops::Set1(steps);
    for (V& w : white_) w = Ops::Add(w, by);
  }

  // Computes step t, where s = w + b = t + b0 in every lane and lane 0's
  // column before holds `from_left`, into `next`. True when every vector took
  // the +0.0 shortcut.
  MIRTOLK_SIMD_TARGET bool Step(int t, int b0, double from_left, V (&next)[Vectors]) {
    const V zero = Ops::Set1(0.0);
    const V one = Ops::Set1(1.0);
    const double divisor = static_cast<double>(t + b0);
    const V s = Ops::Set1(divisor);
    const V r = Ops::Set1(1.0 / divisor);  // unused where Div divides
    const V left = Ops::Set1(from_left);
    bool all_zero = true;
    for (int v = 0; v < Vectors; ++v) {
      white_[v] = Ops::Add(white_[v], one);
      const V column_before = Ops::ShiftIn(value_[v], v == 0 ? left : value_[v - 1]);
      const V x = Ops::Mul(Ops::Add(value_[v], one), white_[v]);
      const V y = Ops::Mul(Ops::Sub(column_before, one), black_[v]);
      // Nearly half the cells are clamped to +0.0, in long runs at the top of
      // the columns, and the two quotients are what this loop waits for. Where
      // x <= -y in every lane (-y is exact, as is the comparison), the cell
      // is +0.0 without them: dividing by the same s > 0 keeps the order and
      // rounding to nearest is symmetric, so A = x / s <= -(y / s) = -B;
      // +0.0 + A has A's value and is never -0.0, so adding B gives at most
      // zero and never -0.0 (that needs two -0.0 operands; a nonzero exact
      // sum never rounds to zero), which the clamp turns into +0.0.
      if (Ops::AllAtMost(x, Ops::Sub(zero, y))) {
        next[v] = zero;
        continue;
      }
      all_zero = false;
      const V draw_white = Quotient<Ops>(x, s, r);
      const V draw_black = Quotient<Ops>(y, s, r);
      // The cell's +0.0 plus A, plus B: the same two additions as the plain loop.
      next[v] = Ops::ZeroIfNegative(Ops::Add(Ops::Add(zero, draw_white), draw_black));
    }
    for (int v = 0; v < Vectors; ++v) value_[v] = next[v];
    return all_zero;
  }

 private:
  V value_[Vectors];  // each lane's cell of the previous step
  V white_[Vectors];  // w = t - c
  V black_[Vectors];  // b = b0 + c
};

// Fills columns b0 .. b0 + Vectors * kLanes - 1 (those up to MaxCount), block
// by block of kLanes steps: wait for the column before, compute the block
// while storing the one before, publish how far the last column is complete.
// Lane 0 reads the column before from its place, known once the rows seen
// reach its first stored row; every row above that is +0.0.
template <class Ops, int Vectors>
MIRTOLK_SIMD_TARGET void FillStrip(const Strip& strip) {
  using V = typename Ops::V;
  constexpr int kLanes = Ops::kLanes;
  constexpr int kColumns = Vectors * kLanes;
  // The column before comes from another core when two threads follow each
  // other. Right on its heels, every line of it would be a miss on the path
  // of lane 0; some way behind, it can be prefetched in time.
  constexpr int kLagRows = 256;
  constexpr int kLeftPrefetchRows = 64;

  const double* const cells = strip.cells;
  const int b0 = strip.first_column;
  const int columns = std::min(kColumns, MaxCount - b0 + 1);  // the last strip may be narrower

  Lanes<Ops, Vectors> lanes(b0);
  BlockStore<Ops, Vectors> store(strip, columns);
  V block[kLanes][Vectors];  // the block being computed: step, vector

  // Column b0 - 1: column 0, placed before any strip; or the last column of
  // the strip before, whose place in the table is that thread's until it
  // hands it over with its progress.
  int ready = MaxCount;
  ColumnPlace left;
  if (strip.before) {
    ready = strip.before->rows.load(std::memory_order_acquire);
    left = PlaceSeen(*strip.before, ready);
  } else {
    left = strip.places[b0];
  }
  const auto left_cell = [&](int w) { return w < left.first ? 0.0 : cells[left.base + w]; };
  // The last column reaches row MaxCount at this step; one block more stores
  // it, and a line that ends in the block after needs one more.
  const int last_step = MaxCount + columns - 1 + (Ops::kStreamLines ? 2 : 1) * kLanes;
  // A block where every vector took the shortcut is +0.0 throughout: storing
  // it, and the lines made of it and a block before like it, stores nothing,
  // so it is left out.
  bool stored_zero = true, before_zero = true;
  for (int t0 = 1; t0 <= last_step; t0 += kLanes) {
    const int needed = std::min(t0 + kLanes - 1, MaxCount);
    if (ready < needed) {
      ready = WaitForRows(*strip.before, std::min(needed + kLagRows, MaxCount));
      left = PlaceSeen(*strip.before, ready);
    }
    if (t0 + kLeftPrefetchRows <= ready && t0 + kLeftPrefetchRows >= left.first) {
      __builtin_prefetch(cells + left.base + t0 + kLeftPrefetchRows);
    }

    const bool store_before = !stored_zero || (Ops::kStreamLines && !before_zero);
    bool block_zero = true;
    // All +0.0 so far, the column before +0.0 over the block, and no row past
    // b0: every lane has x = w <= b = -y at every step, the shortcut's case,
    // and the block is +0.0 with nothing to compute or store.
    const bool quiet = !store_before && t0 + kLanes - 1 <= b0 && t0 + kLanes - 1 < left.first;
    if (quiet) {
      lanes.Skip(kLanes);
    } else {
#pragma GCC unroll 8
      for (int i = 0; i < kLanes; ++i) {
        const int t = t0 + i;
        block_zero &= lanes.Step(t, b0, t <= MaxCount ? left_cell(t) : 0.0, block[i]);
        if (store_before) store.StoreColumns(t0 - kLanes, i * Vectors, (i + 1) * Vectors, left);
      }
      store.Take(block);
    }
    before_zero = stored_zero;
    stored_zero = block_zero;

    // The block before is stored: the strip's last column is complete up to
    // row (t0 - kLanes) + kLanes - 1 - (kColumns - 1).
    const int finished = std::min(t0 - kColumns, MaxCount);
    if (finished >= 1) Publish(*strip.done, finished);
  }
  // Streaming stores are not ordered with the rest: have them all out before
  // the thread moves on, and so before the build returns.
  if constexpr (Ops::kStreamLines) Ops::StreamFence();
}

}  // namespace
}  // namespace mirtolk::wavefront
