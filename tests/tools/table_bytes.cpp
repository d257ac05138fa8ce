// Builds the table along one path and writes its 200,160,032 bytes, cell by
// cell as the look-up reads them, white count fastest, to standard output:
// `make cross-check` hashes them on each CPU and holds every path against the
// plain build on x86-64.
//   table_bytes --paths          the paths this CPU runs, one a line
//   table_bytes PATH [THREADS]   the table built along PATH (default threads:
//                                what the program would use)
//   table_bytes --time [ROUNDS [PATH THREADS]]
//                                the program's own build (its path, its
//                                threads, unless given), each round into a
//                                fresh block: the path, the threads and the
//                                median in ms
#include <unistd.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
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

#if defined(__EMSCRIPTEN__)
constexpr bool kUnderNode = true;
// Under node, straight from the program's memory to node's standard output:
// Emscripten 3.1.6's file layer copies the whole heap at every write.
EM_JS(int, WriteOut, (const void* bytes, std::size_t size), {
  var view = HEAPU8.subarray(bytes, bytes + size);
  for (var done = 0; done < size;) done += require('fs').writeSync(1, view, done, size - done);
  return size;
});
#else
constexpr bool kUnderNode = false;
std::size_t WriteOut(const void* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0 ? size : 0;
}
#endif

std::optional<mirtolk::BuildPath> PathNamed(std::string_view name) {
  for (mirtolk::BuildPath p : mirtolk::AvailableBuildPaths()) {
    if (mirtolk::BuildPathName(p) == name) return p;
  }
  return std::nullopt;
}

int Usage() {
  std::fputs("usage: table_bytes --paths | table_bytes PATH [THREADS] > FILE |"
             " table_bytes --time [ROUNDS [PATH THREADS]]\n",
             stderr);
  return 2;
}

int NoPath(const char* name) {
  std::fprintf(stderr, "table_bytes: no path %s on this CPU\n", name);
  return 2;
}

// A whole number above 0, the whole argument.
template <class T>
bool Positive(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// Allocation and build, as the program's Form_Load meets them; giving the
// block back is left out of the time, as the program does it at its end.
int Time(int rounds, mirtolk::BuildPath path, unsigned threads) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<mirtolk::GameValueTable> table(std::in_place);
    mirtolk::BuildGameValue(*table, path, threads);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    table.reset();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s, %u threads: median %.1f ms of %d builds\n",
              std::string(mirtolk::BuildPathName(path)).c_str(), threads, ms[ms.size() / 2], rounds);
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
  if (argc >= 2 && std::string_view(argv[1]) == "--time") {
    int rounds = 9;
    if (argc != 2 && argc != 3 && argc != 5) return Usage();
    if (argc >= 3 && (!Positive(argv[2], rounds))) return Usage();
    if (argc == 5) {
      const auto path = PathNamed(argv[3]);
      if (!path) return NoPath(argv[3]);
      unsigned threads = 0;
      if (!Positive(argv[4], threads)) return Usage();
      return Time(rounds, *path, threads);
    }
    return Time(rounds, mirtolk::FastestBuildPath(), mirtolk::DefaultBuildThreads());
  }
  if (argc < 2 || argc > 3) return Usage();
  const auto path = PathNamed(argv[1]);
  if (!path) return NoPath(argv[1]);
  unsigned threads = mirtolk::DefaultBuildThreads();
  if (argc == 3 && !Positive(argv[2], threads)) return Usage();
  // Under node (Emscripten) every standard stream reads as a terminal.
  if (!kUnderNode && isatty(STDOUT_FILENO)) {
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
  bool written = true;
  for (int b = -1; b <= mirtolk::MaxCount && written; ++b) {
    for (int w = -1; w <= mirtolk::MaxCount; ++w) column[static_cast<std::size_t>(w + 1)] = table(w, b);
    const std::size_t bytes = column.size() * sizeof(double);
    written = static_cast<std::size_t>(WriteOut(column.data(), bytes)) == bytes;
  }
  if (!written) {
    std::perror("table_bytes: writing the table");
    return 1;
  }
  return 0;
}
