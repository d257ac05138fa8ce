#include "game_value.hpp"
#include "start_data.hpp"

int main() {
  // The table's memory comes in while the toolkit starts; Form_Load builds it.
  mirtolk::PrepareGameValueTable();
  // Everything from here on is the runtime's: it reads no argument.
  return mirtolk::rt::StartRuntime(mirtolk::ProgramStart);
}
