// The CPUs granted, asked of Windows: the process's affinity mask and the
// CPU-rate limit of the job object it runs in.
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "granted_cpus.hpp"

namespace mirtolk::cpus {

// One processor group's CPUs (at most 64): a process runs in one group unless
// it asks for more, which this one never does.
unsigned AffinityCpus() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  return std::thread::hardware_concurrency();
}

std::vector<std::string> ProcessQuotaTexts() { return {}; }

// The innermost job's limit: Windows keeps a nested job within its parents'.
std::optional<unsigned> JobQuotaCpus() {
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
  if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                 nullptr)) {
    return std::nullopt;  // in no job, or no rate control asked of it
  }
  // MinRate and MaxRate share CpuRate's place, MaxRate in its high half
  // (MinGW's header has neither them nor the flag).
  constexpr DWORD MinMaxRate = 0x10;
  const bool min_max = (rate.ControlFlags & MinMaxRate) != 0;
  return JobRateCpus(rate.ControlFlags, min_max ? HIWORD(rate.CpuRate) : rate.CpuRate,
                     GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

unsigned ProcessThreads(unsigned cap) {
  unsigned threads = ThreadsFor(AffinityCpus(), {}, cap);
  if (const auto job = JobQuotaCpus()) threads = std::min(threads, std::max(*job, 1u));
  return threads;
}

}  // namespace mirtolk::cpus
