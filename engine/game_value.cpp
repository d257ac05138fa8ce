#include "game_value.hpp"

#include "platform.hpp"

namespace mirtolk {
namespace {

constexpr std::size_t kMappedBytes =
    (TableBytes + platform::kLargePage - 1) / platform::kLargePage * platform::kLargePage;

}  // namespace

TableAllocationError::TableAllocationError(std::size_t bytes_needed)
    : bytes_needed_(bytes_needed),
      message_("not enough memory to build the table of game values: it needs " +
               std::to_string(bytes_needed) + " bytes (" +
               std::to_string((bytes_needed + (1u << 20) - 1) >> 20) + " MiB)") {}

// Anonymous memory arrives zero-filled, which is exactly the +0.0 the build
// expects, without a separate pass over 191 MiB.
GameValueTable::GameValueTable() {
  void* const block = platform::Reserve(TableBytes);
  if (block == nullptr) throw TableAllocationError(TableBytes);
  // Large pages cut the cost of first touching the block several times over;
  // where the system has none, small pages serve as well, only slower.
  platform::UseLargePages(block, kMappedBytes, true);
  cells_ = static_cast<double*>(block);
}

GameValueTable::~GameValueTable() { platform::Release(cells_, TableBytes); }

}  // namespace mirtolk
