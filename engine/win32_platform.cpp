// The build's system services on Windows.
#include <windows.h>

#include <algorithm>

#include "platform.hpp"

namespace mirtolk::platform {
namespace {

// MakeResident locks at most this much at once, a piece at a time; the
// process's working set gets room for a few such pieces locked together.
constexpr SIZE_T kLockPiece = SIZE_T{1} << 20;
constexpr SIZE_T kLockRoom = SIZE_T{8} << 20;

}  // namespace

// Committed pages read as zero and come into being at their first touch,
// exactly the fresh +0.0 the build expects. VirtualAlloc aligns to 64 KiB.
// Large pages would need a privilege that a program run by a user does not
// hold, so the block is on small pages throughout.
void* Reserve(std::size_t bytes) noexcept {
  void* const block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) return nullptr;
  // A process may lock no more pages than its minimum working set holds
  // (200 KiB by default): room for MakeResident's pieces, made once, as every
  // block locks the same few pieces at a time. Without it the pages come in
  // at their first store.
  static const bool room = [] {
    SIZE_T min_set = 0, max_set = 0;
    return GetProcessWorkingSetSize(GetCurrentProcess(), &min_set, &max_set) &&
           SetProcessWorkingSetSize(GetCurrentProcess(), min_set + kLockRoom, max_set + kLockRoom);
  }();
  static_cast<void>(room);
  return block;
}

void Release(void* block, std::size_t) noexcept { VirtualFree(block, 0, MEM_RELEASE); }

void UseLargePages(void*, std::size_t, bool) noexcept {}

// Locking pages makes them resident, zero-filled, without writing to them, so
// it cannot race with the build's stores; unlocked at once, they stay in the
// working set for the stores. (PrefetchVirtualMemory only reads back what was
// paged out.) False when the working set has no room left to lock in.
bool MakeResident(void* begin, std::size_t bytes) noexcept {
  char* at = static_cast<char*>(begin);
  for (std::size_t left = bytes; left > 0;) {
    const SIZE_T piece = std::min<SIZE_T>(left, kLockPiece);
    if (!VirtualLock(at, piece)) return false;
    VirtualUnlock(at, piece);
    at += piece;
    left -= piece;
  }
  return true;
}

// The block is committed, and charged against the system's commit limit,
// when it is reserved. Taken early, it is charged a few tens of milliseconds
// before the window would take it, while the toolkit starts; that is free of
// cost only when the limit leaves room for the block and much more. A job's
// memory limit counts like an address-space limit.
bool EarlyReserveIsSafe(std::size_t bytes) noexcept {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr) &&
      (job.BasicLimitInformation.LimitFlags & (JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY)) != 0) {
    return false;
  }
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (!GlobalMemoryStatusEx(&memory)) return false;
  constexpr DWORDLONG kRoom = DWORDLONG{512} << 20;  // for the toolkit and whatever else starts meanwhile
  return memory.ullAvailPageFile >= bytes + kRoom;
}

// sleep_for of a few microseconds returns at once with MinGW's C++ runtime
// (its timer cannot sleep below a tick), so a waiter would never leave the
// core. SwitchToThread hands the rest of the time slice to a thread that is
// ready to run on this processor, such as the one being waited for, and
// returns at once when none is.
void YieldCore() noexcept { SwitchToThread(); }

}  // namespace mirtolk::platform
