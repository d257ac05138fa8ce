// The ways the table can be built, and the build itself. Every path yields the
// same table to the last bit; they differ only in the order in which
// independent cells are evaluated and in how many cores take part. The paths
// are listed once, in build_game_value.cpp: a new one is an enumerator here, a
// row there and its kernel.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "game_value.hpp"

namespace mirtolk {

enum class BuildPath {
  Plain,     // the loop in build order, one cell after the other, one thread
  Portable,  // skewed wavefront over several columns, plain C++
  Avx2,      // the same wavefront in 4-lane vectors
  Avx512,    // the same wavefront in 8-lane vectors
};

std::string_view BuildPathName(BuildPath path);

// The paths this CPU can run, Plain first and the widest last.
std::vector<BuildPath> AvailableBuildPaths();

// The path BuildGameValue(table) takes: the widest this CPU runs.
BuildPath FastestBuildPath();

// How many threads BuildGameValue(table) uses: one per CPU that the calling
// thread may run on (its affinity) and that its cgroup's CPU quota pays for,
// a few at most.
unsigned DefaultBuildThreads();

// Fills a table that is still all +0.0, along the fastest path this CPU runs
// and on all its cores; every thread has finished when it returns. Runs once
// per table: each cell adds to its previous content, so a second run would
// give wrong values. For the table that BeginGameValueBuild began, it takes
// part in what is left of that build and waits for it to end.
void BuildGameValue(GameValueTable& table);

// At program entry: begins the build of the program's table on threads of
// its own, so that it overlaps the toolkit's start, and keeps the table for
// TakeBegunTable. Begins nothing on one core, where the build could only slow
// that start, nor where reserving memory early is not free of cost
// (platform::EarlyReserveIsSafe), nor when the table or a thread cannot be
// had: the window's table is then made, and built, as usual.
void BeginGameValueBuild() noexcept;

// The table BeginGameValueBuild began, once; otherwise a fresh one, every
// cell +0.0. Throws TableAllocationError as GameValueTable's constructor does.
std::unique_ptr<GameValueTable> TakeBegunTable();

// The same along the given path, which must be one of AvailableBuildPaths()
// (else std::invalid_argument). `threads` counts the calling thread. Plain
// always runs on the calling thread alone.
void BuildGameValue(GameValueTable& table, BuildPath path, unsigned threads = DefaultBuildThreads());

}  // namespace mirtolk
