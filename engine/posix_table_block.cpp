// The table's block on Linux and other POSIX systems: anonymous mmap, on
// huge pages where the kernel has them.
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "table_block.hpp"

namespace mirtolk::os {
namespace {

// The kernel backs a range with huge pages only in whole 2 MiB pages on 2 MiB
// boundaries. A plain mmap of 191 MiB starts on any 4 KiB page, which leaves up
// to 4 MiB at its two ends on small pages that fault in one at a time (about a
// thousand faults, several milliseconds). So the block is mapped on a huge-page
// boundary and rounded up to whole huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

constexpr std::size_t Mapped(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

// Anonymous pages arrive zero-filled, which is exactly the +0.0 the build
// expects, without a separate pass over 191 MiB.
double* AllocateZeroedBlock(std::size_t bytes) {
  const std::size_t mapped = Mapped(bytes);
  // Map one huge page more than needed, then give back the unaligned ends.
  void* const raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = start + mapped + kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  if (end > aligned + mapped) {
    munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  }
  // Huge pages cut the cost of first touching the block several times over;
  // where the system has none, small pages serve as well, only slower.
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<double*>(aligned);
}

void FreeBlock(double* block, std::size_t bytes) { munmap(block, Mapped(bytes)); }

// MADV_POPULATE_WRITE maps pages without writing to them; where the kernel
// lacks it, the strips fault their own pages in.
bool PrefaultBlock([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  return madvise(at, bytes, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

void YieldCore() { std::this_thread::sleep_for(std::chrono::microseconds(20)); }

}  // namespace mirtolk::os
