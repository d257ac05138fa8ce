// A test build of the page's engine: the table built along each path this
// WebAssembly has, in the browser's own compiler (V8, SpiderMonkey or
// JavaScriptCore), its 200,160,032 bytes in table_bytes' order hashed by the
// browser's SHA-256. The page shows "PATH HASH" lines in #sha256 when done,
// or "failed: REASON".
#include <emscripten.h>

#include <cstddef>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "game_value.hpp"

namespace {

// Copies the bytes out of the program's memory (digest runs later, and the
// memory may grow meanwhile), then appends the line once the hash is in.
EM_JS(void, HashInPage, (const char* path, const void* bytes, std::size_t size, int last), {
  var name = UTF8ToString(path);
  var copy = HEAPU8.slice(bytes, bytes + size);
  var out = document.getElementById("sha256");
  var chain = globalThis.mirtolkHashes || Promise.resolve();
  globalThis.mirtolkHashes = chain.then(function() {
    return crypto.subtle.digest("SHA-256", copy);
  }).then(function(digest) {
    var hex = Array.from(new Uint8Array(digest), function(b) { return b.toString(16).padStart(2, "0"); }).join("");
    out.textContent += name + " " + hex + "\n";
    if (last) out.dataset.done = "1";
  }).catch(function(e) {
    out.textContent = "failed: " + e;
    out.dataset.done = "1";
  });
});

}  // namespace

int main() {
  const auto paths = mirtolk::AvailableBuildPaths();
  std::vector<double> bytes(mirtolk::TableCells);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    mirtolk::GameValueTable table;
    mirtolk::BuildGameValue(table, paths[i], 1);
    // As the look-up reads it, cell by cell, one column at a time.
    std::size_t at = 0;
    for (int b = -1; b <= mirtolk::MaxCount; ++b) {
      for (int w = -1; w <= mirtolk::MaxCount; ++w) bytes[at++] = table(w, b);
    }
    HashInPage(std::string(mirtolk::BuildPathName(paths[i])).c_str(), bytes.data(),
               bytes.size() * sizeof(double), i + 1 == paths.size());
  }
  return 0;
}
