// The table's block on Windows: VirtualAlloc, committed at once and
// zero-filled by the system.
#include <windows.h>

#include "table_block.hpp"

namespace mirtolk::os {

namespace {

// The most PrefaultBlock locks at once, with room to spare: the build's helper
// prefaults one 2 MiB piece at a time.
constexpr SIZE_T kLockRoom = SIZE_T{8} << 20;

}  // namespace

// Committed pages read as zero until first written, exactly the +0.0 the
// build expects. Large pages would need a privilege that a program run by a
// user does not hold, so the block is on the system's small pages.
double* AllocateZeroedBlock(std::size_t bytes) {
  void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) return nullptr;
  // A process may lock no more pages than its minimum working set holds
  // (200 KiB by default): room for PrefaultBlock's pieces. Without it the
  // prefault fails and the strips fault their own pages in.
  SIZE_T min_set = 0, max_set = 0;
  if (GetProcessWorkingSetSize(GetCurrentProcess(), &min_set, &max_set)) {
    SetProcessWorkingSetSize(GetCurrentProcess(), min_set + kLockRoom, max_set + kLockRoom);
  }
  return static_cast<double*>(block);
}

void FreeBlock(double* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

// Locking pages makes them resident, zero-filled, without writing to them, so
// it cannot race with the strips' stores; unlocked at once, they stay in the
// working set for the strips. (PrefetchVirtualMemory only reads in what was
// paged out.) Fails past the working set's room, and the strips then fault
// their own pages in.
bool PrefaultBlock(void* at, std::size_t bytes) {
  if (bytes > kLockRoom / 2 || !VirtualLock(at, bytes)) return false;
  VirtualUnlock(at, bytes);
  return true;
}

// sleep_for of a few microseconds returns at once with this C++ runtime (its
// timer cannot sleep below a tick), so the waiting loop would never let go of
// the core. SwitchToThread hands the rest of the time slice to a thread that
// is ready to run on this processor, such as the one being waited for, and
// returns at once when none is.
void YieldCore() { SwitchToThread(); }

}  // namespace mirtolk::os
