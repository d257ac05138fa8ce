/*
 * Tests the CPU-count helpers on fixed texts, with no files read. QuotaCpus turns a cgroup cpu.max
 * text into a CPU count. QuotaDirs turns /proc/self/cgroup and mountinfo texts into directories,
 * running from the process's own group up to the cgroup2 mount point. ThreadsFor takes the
 * smallest of the allowed CPUs, every quota and a cap. JobRateCpus reads a Windows job's CPU-rate
 * control. A last test narrows affinity to one CPU and checks that DefaultBuildThreads follows it.
 */
#include "granted_cpus.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.hpp"

namespace mirtolk::cpus {
namespace {

// A cpu.max text and the CPU count it should give; nullopt means the text bounds nothing.
struct QuotaCase {
  const char* cpu_max;
  std::optional<unsigned> cpus;
};

class Quota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(Quota, IsRoundedUpOrNone) { EXPECT_EQ(QuotaCpus(GetParam().cpu_max), GetParam().cpus); }

// "150000 100000" grants 1.5 periods of CPU time, rounded up to 2, and a quota under one period,
// such as 50000, still gives 1. The largest 64-bit quota over a period of 1 comes back as 1 << 20.
// "max", a missing field, a zero, a sign or an exponent all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    CpuMax, Quota,
    ::testing::Values(QuotaCase{"max 100000\n", std::nullopt}, QuotaCase{"100000 100000\n", 1u},
                      QuotaCase{"150000 100000\n", 2u}, QuotaCase{"50000 100000", 1u},
                      QuotaCase{"800000 100000\n", 8u}, QuotaCase{"100001 100000\n", 2u},
                      QuotaCase{"18446744073709551615 1\n", 1u << 20},
                      QuotaCase{"", std::nullopt}, QuotaCase{"100000", std::nullopt},
                      QuotaCase{"0 100000", std::nullopt}, QuotaCase{"100000 0", std::nullopt},
                      QuotaCase{"-1 100000", std::nullopt}, QuotaCase{"1e5 100000", std::nullopt}));

// A case name, the texts of /proc/self/cgroup and of mountinfo, and the directories expected,
// innermost first.
struct DirsCase {
  const char* name;
  const char* proc_cgroup;
  const char* mountinfo;
  std::vector<std::string> dirs;
};

class Dirs : public ::testing::TestWithParam<DirsCase> {};

TEST_P(Dirs, RunFromOwnGroupToMountPoint) {
  EXPECT_EQ(QuotaDirs(GetParam().proc_cgroup, GetParam().mountinfo), GetParam().dirs);
}

// The cgroup2 mount's root is "/", so a group's path is appended to /sys/fs/cgroup as it stands.
constexpr const char* kUnifiedMounts =
    "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "25 21 0:23 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// Only the "0::" line names the group. A mount of a subtree has its root stripped from the group
// path. A group outside the mount root, or one whose name merely starts with it, gives the mount
// point alone. \040 reads as a space, even at the end. No "0::" line, or no cgroup2 mount, gives
// no directories.
INSTANTIATE_TEST_SUITE_P(
    Hierarchies, Dirs,
    ::testing::Values(
        DirsCase{"systemd_session", "0::/user.slice/user-1000.slice/session-2.scope\n", kUnifiedMounts,
                 {"/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope",
                  "/sys/fs/cgroup/user.slice/user-1000.slice", "/sys/fs/cgroup/user.slice",
                  "/sys/fs/cgroup"}},
        DirsCase{"container_namespace", "0::/\n", kUnifiedMounts, {"/sys/fs/cgroup"}},
        DirsCase{"hybrid_v1_and_v2",
                 "4:memory:/a\n1:cpu:/\n0::/\n",
                 "30 25 0:26 / /sys/fs/cgroup/unified rw,nosuid - cgroup2 cgroup2 rw\n"
                 "31 25 0:27 / /sys/fs/cgroup/cpu rw,nosuid - cgroup cgroup rw,cpu\n",
                 {"/sys/fs/cgroup/unified"}},
        DirsCase{"mount_of_a_subtree", "0::/docker/abc/worker\n",
                 "40 30 0:30 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n",
                 {"/sys/fs/cgroup/worker", "/sys/fs/cgroup"}},
        DirsCase{"group_outside_the_mount", "0::/other\n",
                 "40 30 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup rw\n", {"/sys/fs/cgroup"}},
        // /docker/abcdef is no group under /docker/abc, though its name starts so.
        DirsCase{"group_sharing_a_prefix_with_the_root", "0::/docker/abcdef\n",
                 "40 30 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup rw\n", {"/sys/fs/cgroup"}},
        DirsCase{"escaped_mount_point", "0::/g\n",
                 "40 30 0:30 / /mnt/cg\\040two rw - cgroup2 cgroup2 rw\n", {"/mnt/cg two/g", "/mnt/cg two"}},
        DirsCase{"escape_ending_the_mount_point", "0::/g\n",
                 "40 30 0:30 / /mnt/cg\\040 rw - cgroup2 cgroup2 rw\n", {"/mnt/cg /g", "/mnt/cg "}},
        DirsCase{"v1_only", "4:memory:/a\n1:cpu,cpuacct:/\n", kUnifiedMounts, {}},
        DirsCase{"no_cgroup2_mount", "0::/a\n",
                 "22 1 0:21 / /proc rw - proc proc rw\n", {}}),
    [](const ::testing::TestParamInfo<DirsCase>& info) { return std::string(info.param.name); });

// The CPUs the affinity allows, the cpu.max texts found, and the thread count expected; every case
// runs with a cap of 8.
struct ThreadsCase {
  unsigned allowed;
  std::vector<std::string> cpu_max;
  unsigned threads;
};

class Threads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(Threads, TakeTheSmallestBound) {
  EXPECT_EQ(ThreadsFor(GetParam().allowed, GetParam().cpu_max, 8), GetParam().threads);
}

// With 64 allowed and the quotas "max", 2.5 CPUs and an empty text, only the 2.5 bounds, rounded
// up to 3. With nothing allowed, the count is still 1.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Threads,
    ::testing::Values(ThreadsCase{2, {}, 2}, ThreadsCase{64, {}, 8}, ThreadsCase{1, {}, 1},
                      ThreadsCase{0, {}, 1},  // nothing known of the CPUs: one thread
                      ThreadsCase{64, {"100000 100000\n"}, 1},
                      ThreadsCase{64, {"max 100000\n", "250000 100000\n", ""}, 3},
                      ThreadsCase{2, {"800000 100000\n"}, 2},
                      ThreadsCase{64, {"50000 100000\n", "max 100000\n"}, 1}));

// A Windows job's CPU-rate control, in hundredths of a percent of all the
// machine's processors: flags, rate, processors, and the CPUs it allows.
struct JobRateCase {
  std::uint32_t flags;
  std::uint32_t rate;
  unsigned processors;
  std::optional<unsigned> cpus;
};

class JobRate : public ::testing::TestWithParam<JobRateCase> {};

// A rate of 1250 is 12.5% of 8 processors, one CPU; 1251 rounds up to 2. A rate of 0, a rate above
// 10000, or zero processors gives nullopt.
TEST_P(JobRate, IsRoundedUpOrNone) {
  EXPECT_EQ(JobRateCpus(GetParam().flags, GetParam().rate, GetParam().processors), GetParam().cpus);
}

// ENABLE 0x1, WEIGHT_BASED 0x2, HARD_CAP 0x4, MIN_MAX_RATE 0x10.
INSTANTIATE_TEST_SUITE_P(
    Controls, JobRate,
    ::testing::Values(JobRateCase{0x5, 10000, 8, 8}, JobRateCase{0x5, 1250, 8, 1},
                      JobRateCase{0x5, 1251, 8, 2}, JobRateCase{0x5, 1, 64, 1},
                      JobRateCase{0x5, 5000, 2, 1},   // half of two processors
                      JobRateCase{0x11, 2500, 8, 2},  // MaxRate of a min-max control
                      JobRateCase{0x1, 1250, 8, std::nullopt},   // a soft rate bounds nothing
                      JobRateCase{0x3, 5, 8, std::nullopt},      // nor a weight
                      JobRateCase{0x4, 1250, 8, std::nullopt},   // not enabled
                      JobRateCase{0x5, 0, 8, std::nullopt}, JobRateCase{0x5, 10001, 8, std::nullopt},
                      JobRateCase{0x5, 5000, 0, std::nullopt}));

#if defined(_WIN32)
// The count follows the process's affinity as it is now: on one CPU, as after
// `start /affinity 1`, the build runs one thread.
TEST(DefaultBuildThreads, FollowsARestrictedAffinity) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  ASSERT_NE(process, 0u);
  // Two's complement keeps only the lowest set bit, the first CPU the process may use.
  const DWORD_PTR first = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), first));
  const unsigned on_one_cpu = DefaultBuildThreads();
  // The full mask goes back before the check, so later tests keep all their CPUs even when the
  // count is wrong.
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(on_one_cpu, 1u);
}
#else
// The count follows the calling thread's affinity as it is now: on one CPU, as
// under `taskset -c 0`, the build runs one thread.
TEST(DefaultBuildThreads, FollowsARestrictedAffinity) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Runs to the first allowed CPU; the set returned for the running thread holds at least one.
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;

  unsigned on_one_cpu = 0;
  // With pid 0, sched_setaffinity narrows only the calling thread, so a thread of its own takes
  // the narrowing and the test thread keeps its CPUs.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    on_one_cpu = DefaultBuildThreads();
  }).join();
  // Read only after join, so the thread's store is complete.
  EXPECT_EQ(on_one_cpu, 1u);
}
#endif

}  // namespace
}  // namespace mirtolk::cpus
