// The build's system services on Linux and other POSIX systems.
#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <thread>

#include "platform.hpp"

namespace mirtolk::platform {

// Anonymous pages arrive zero-filled, and only at first touch. The kernel backs
// a range with large pages only in whole large pages on large-page boundaries,
// and UseLargePages needs such boundaries too, so the block is mapped with one
// large page to spare and its unaligned ends are given back.
void* Reserve(std::size_t bytes) noexcept {
  const std::size_t mapped = LargePageRound(bytes);
  void* const raw = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  const std::uintptr_t end = start + mapped + kLargePage;
  if (aligned > start) munmap(raw, aligned - start);
  if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  return reinterpret_cast<void*>(aligned);
}

void Release(void* block, std::size_t bytes) noexcept { munmap(block, LargePageRound(bytes)); }

void UseLargePages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes,
                   [[maybe_unused]] bool large) noexcept {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  madvise(begin, bytes, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
}

// MADV_POPULATE_WRITE (Linux 5.14) maps the pages writable without writing to
// them, so it cannot race with the build's stores.
bool MakeResident([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
  return madvise(begin, bytes, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

bool EarlyReserveIsSafe(std::size_t) noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return false;
  // Mode 2 charges a writable private mapping in full when it is made.
  std::FILE* const overcommit = std::fopen("/proc/sys/vm/overcommit_memory", "r");
  if (overcommit == nullptr) return true;
  int mode = 0;
  const bool read = std::fscanf(overcommit, "%d", &mode) == 1;
  std::fclose(overcommit);
  return !read || mode != 2;
}

// A short sleep: it leaves the core for at least the timer's slack, and the
// waits it ends are that short.
void YieldCore() noexcept { std::this_thread::sleep_for(std::chrono::microseconds(20)); }

}  // namespace mirtolk::platform
