// Internal: what the table's memory and the build's waiting ask of the
// operating system, behind one small interface with one file per system
// (posix_table_block.cpp, win32_table_block.cpp), chosen by CMake.
#pragma once

#include <cstddef>

namespace mirtolk::os {

// A block of at least `bytes`, readable and writable, every byte zero as the
// system hands out fresh memory; null when it cannot be had.
double* AllocateZeroedBlock(std::size_t bytes);

// Gives back a block from AllocateZeroedBlock(bytes).
void FreeBlock(double* block, std::size_t bytes);

// Makes [at, at + bytes) of a block resident without writing to it, so that
// it cannot race with the threads storing into it; false when the system
// cannot, and the stores then fault the pages in themselves.
bool PrefaultBlock(void* at, std::size_t bytes);

// Gives up the core for a moment, to whichever thread is ready to run on it:
// a waiter must not keep holding a core that the thread it waits for needs.
void YieldCore();

}  // namespace mirtolk::os
