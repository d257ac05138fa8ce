// The program's window with nothing behind it: the same six controls, title
// and icon, no table and no Load handler. Start-up benchmarks launch it beside
// mirtolk to see what the table adds to the time until the window shows.
#include <memory>

#include "start_data.hpp"

namespace {

class EmptyWindow final : public mirtolk::rt::Form {
 public:
  using Form::Form;
};

std::unique_ptr<mirtolk::rt::Form> Create(const mirtolk::rt::WindowDesc& layout) {
  return std::make_unique<EmptyWindow>(layout);
}

}  // namespace

int main() {
  const mirtolk::rt::StartData& program = mirtolk::ProgramStart;
  const mirtolk::rt::StartData empty{program.program_name, program.startup_window, &Create, {},
                                     program.app_id,       program.version,        program.icon_files};
  return mirtolk::rt::StartRuntime(empty);
}
