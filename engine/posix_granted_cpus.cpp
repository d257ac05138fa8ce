// The CPUs granted, asked of Linux (and other POSIX systems): the affinity
// mask and the cgroup v2 cpu.max quotas of the process's group and its
// parents.
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "granted_cpus.hpp"

namespace mirtolk::cpus {
namespace {

#if defined(__linux__)
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

}  // namespace

unsigned AffinityCpus() {
#if defined(__linux__) && defined(CPU_ALLOC)
  // A fixed cpu_set_t holds 1024 CPUs; larger machines need a larger mask,
  // and the kernel says EINVAL until it is large enough.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* const set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return static_cast<unsigned>(count);
    if (errno != EINVAL) break;
  }
#endif
  return std::thread::hardware_concurrency();
}

std::vector<std::string> ProcessQuotaTexts() {
  std::vector<std::string> texts;
#if defined(__linux__)
  for (const std::string& dir : QuotaDirs(ReadFile("/proc/self/cgroup"), ReadFile("/proc/self/mountinfo"))) {
    texts.push_back(ReadFile(dir + "/cpu.max"));
  }
#endif
  return texts;
}

std::optional<unsigned> JobQuotaCpus() { return std::nullopt; }

unsigned ProcessThreads(unsigned cap) { return ThreadsFor(AffinityCpus(), ProcessQuotaTexts(), cap); }

}  // namespace mirtolk::cpus
