// What the build asks of the operating system: the table's block of memory and
// a way for a waiting thread to give up its core. One implementation per
// system, chosen by CMake: posix_platform.cpp, win32_platform.cpp.
#pragma once

#include <cstddef>

namespace mirtolk::platform {

// The large page of x86-64 and of 64-bit ARM with 4 KiB pages.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// `bytes` rounded up to whole large pages: the span a block's large-page hint
// and its mapping cover.
constexpr std::size_t LargePageRound(std::size_t bytes) noexcept {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// At least `bytes` of fresh memory, readable and writable, every byte zero,
// with nothing resident yet: a page comes into being at its first store, or
// through MakeResident. Aligned to kLargePage where the system backs anonymous
// memory with large pages, else at least to a small page. Null when it cannot be
// had.
void* Reserve(std::size_t bytes) noexcept;

// Gives back a block from Reserve, with the same `bytes`.
void Release(void* block, std::size_t bytes) noexcept;

// A hint for [begin, begin + bytes) of a reserved block, both ends on
// kLargePage boundaries: back it with large pages (`large`), or only ever with
// small ones, so that a store makes one small page resident and not the large
// page around it. A system without large pages ignores it.
void UseLargePages(void* begin, std::size_t bytes, bool large) noexcept;

// Makes the pages of [begin, begin + bytes) resident without changing a byte,
// so that the build's first stores there cost no fault. It runs while other
// threads store into the block, even into those pages, so it must not write.
// False when the system cannot: the pages then come in at their first store.
bool MakeResident(void* begin, std::size_t bytes) noexcept;

// Whether `bytes` reserved at program entry are free of cost to whatever comes
// after it: false where a reservation counts against a limit that a table
// taken early could leave the toolkit short of, so that the shortfall would
// no longer be the table's to report: an address-space limit or strict
// overcommit (Linux); a job's memory limit, or a commit limit without ample
// room for the block (Windows, which charges a reservation at once).
bool EarlyReserveIsSafe(std::size_t bytes) noexcept;

// Gives the core away for a moment, so that the thread a waiter waits for can
// run on a machine with fewer cores than threads. It must really leave the
// core: returning at once would keep the waiter spinning on it.
void YieldCore() noexcept;

}  // namespace mirtolk::platform
