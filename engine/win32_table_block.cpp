// The table's block on Windows: VirtualAlloc, committed at once and
// zero-filled by the system.
#include <windows.h>

#include "table_block.hpp"

namespace mirtolk::os {

// Committed pages read as zero until first written, exactly the +0.0 the
// build expects. Large pages would need a privilege that a program run by a
// user does not hold, so the block is on the system's small pages.
double* AllocateZeroedBlock(std::size_t bytes) {
  return static_cast<double*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeBlock(double* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

// Windows has no way to make fresh anonymous pages resident without touching
// them (PrefetchVirtualMemory reads in what is paged out, and writing would
// race with the strips): the strips fault their own pages in.
bool PrefaultBlock(void*, std::size_t) { return false; }

// sleep_for of a few microseconds returns at once with this C++ runtime (its
// timer cannot sleep below a tick), so the waiting loop would never let go of
// the core. SwitchToThread hands the rest of the time slice to a thread that
// is ready to run on this processor, such as the one being waited for, and
// returns at once when none is.
void YieldCore() { SwitchToThread(); }

}  // namespace mirtolk::os
