// Internal: how many CPUs this process may really use, from its CPU affinity
// and its CPU quota: a cgroup's cpu.max on Linux, a job object's CPU-rate
// limit on Windows. hardware_concurrency() counts the machine's CPUs, which in
// a container, a job or under taskset may be far more than it gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolk::cpus {

// The CPUs a cgroup v2 `cpu.max` text ("QUOTA PERIOD") allows, rounded up;
// none for "max" (no quota) or a text that is not a quota.
std::optional<unsigned> QuotaCpus(std::string_view cpu_max);

// The cgroup v2 directories whose `cpu.max` bound this process, its own group
// first and then each parent up to the hierarchy's mount point, from the texts
// of /proc/self/cgroup and /proc/self/mountinfo. Empty without cgroup v2.
std::vector<std::string> QuotaDirs(std::string_view proc_cgroup, std::string_view mountinfo);

// Threads for `allowed` CPUs under the quotas in `cpu_max_texts` (any may be
// empty or "max"): the smallest bound, at least 1 and at most `cap`. With
// nothing known (allowed 0), one thread: the safe guess.
unsigned ThreadsFor(unsigned allowed, const std::vector<std::string>& cpu_max_texts, unsigned cap);

// The CPUs a Windows job object's CPU-rate control allows, rounded up: its
// rate is in hundredths of a percent of all `processors` together (10000 is
// all of them). A hard cap (HARD_CAP) bounds with CpuRate, a MIN_MAX_RATE
// control with MaxRate; a weighted or soft rate is no bound (none).
std::optional<unsigned> JobRateCpus(std::uint32_t control_flags, std::uint32_t rate,
                                    unsigned processors);

// Asked of the system (posix_granted_cpus.cpp, win32_granted_cpus.cpp):

// The CPUs the calling thread may run on (Linux) or the process may run on
// (Windows); 0 when that cannot be told.
unsigned AffinityCpus();

// The cpu.max texts of QuotaDirs for this process, as they read now; none off
// Linux.
std::vector<std::string> ProcessQuotaTexts();

// The CPUs that the quota of the job object this process runs in allows (by
// JobRateCpus); none off Windows, outside a job, or without a cap.
std::optional<unsigned> JobQuotaCpus();

// Threads for this process: its affinity under its quotas, at least 1 and at
// most `cap`.
unsigned ProcessThreads(unsigned cap);

}  // namespace mirtolk::cpus
