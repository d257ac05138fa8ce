// Builds the table along one path and writes its 200,160,032 bytes, cell by
// cell as the look-up reads them, white count fastest, to standard output:
// `make cross-check` hashes them on each CPU and holds every path against the
// plain build on x86-64.
//   table_bytes --paths          the paths this CPU runs, one a line
//   table_bytes PATH [THREADS]   the table built along PATH (default threads:
//                                what the program would use)
//   table_bytes --time [ROUNDS]  the program's own build (its path, its
//                                threads), each round into a fresh block: the
//                                path, the threads and the median in ms
#include <unistd.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <string_view>

#include "build_paths.hpp"
#include "game_value.hpp"

namespace {

std::optional<mirtolk::BuildPath> PathNamed(std::string_view name) {
  for (mirtolk::BuildPath p : mirtolk::AvailableBuildPaths()) {
    if (mirtolk::BuildPathName(p) == name) return p;
  }
  return std::nullopt;
}

int Usage() {
  std::fputs("usage: table_bytes --paths | table_bytes PATH [THREADS] > FILE | table_bytes --time [ROUNDS]\n",
             stderr);
  return 2;
}

// Allocation and build, as the program's Form_Load meets them; giving the
// block back is left out of the time, as the program does it at its end.
int Time(int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<mirtolk::GameValueTable> table(std::in_place);
    mirtolk::BuildGameValue(*table);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    table.reset();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s, %u threads: median %.1f ms of %d builds\n",
              std::string(mirtolk::BuildPathName(mirtolk::FastestBuildPath())).c_str(),
              mirtolk::DefaultBuildThreads(), ms[ms.size() / 2], rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--paths") {
    for (mirtolk::BuildPath p : mirtolk::AvailableBuildPaths()) {
      std::printf("%s\n", std::string(mirtolk::BuildPathName(p)).c_str());
    }
    return 0;
  }
  if (argc >= 2 && argc <= 3 && std::string_view(argv[1]) == "--time") {
    int rounds = 9;
    if (argc == 3) {
      const std::string_view text = argv[2];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounds);
      if (error != std::errc() || end != text.data() + text.size() || rounds <= 0) return Usage();
    }
    return Time(rounds);
  }
  if (argc < 2 || argc > 3) return Usage();
  const auto path = PathNamed(argv[1]);
  if (!path) {
    std::fprintf(stderr, "table_bytes: no path %s on this CPU\n", argv[1]);
    return 2;
  }
  unsigned threads = mirtolk::DefaultBuildThreads();
  if (argc == 3) {
    const std::string_view text = argv[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads == 0) return Usage();
  }
  if (isatty(STDOUT_FILENO)) {
    std::fputs("table_bytes: 191 MiB of binary; send them to a file or a pipe\n", stderr);
    return 2;
  }

#if defined(_WIN32)
  // Text mode would write every LF byte of the table as CR LF.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) {
    std::perror("table_bytes: binary standard output");
    return 1;
  }
#endif

  mirtolk::GameValueTable table;
  mirtolk::BuildGameValue(table, *path, threads);
  // As the look-up reads it, cell by cell, one column at a time.
  std::vector<double> column(mirtolk::TableSide);
  for (int b = -1; b <= mirtolk::MaxCount; ++b) {
    for (int w = -1; w <= mirtolk::MaxCount; ++w) column[static_cast<std::size_t>(w + 1)] = table(w, b);
    if (std::fwrite(column.data(), sizeof(double), column.size(), stdout) != column.size()) break;
  }
  if (std::ferror(stdout) || std::fflush(stdout) != 0) {
    std::perror("table_bytes: writing the table");
    return 1;
  }
  return 0;
}
