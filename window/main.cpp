#include "build_paths.hpp"
#include "start_data.hpp"

// The table's build may begin here, on threads of its own, overlapping the
// toolkit's start; the window's Load completes it before the window shows.
// Everything else is the runtime's: it reads no argument.
int main() {
  mirtolk::BeginGameValueBuild();
  return mirtolk::rt::StartRuntime(mirtolk::ProgramStart);
}
