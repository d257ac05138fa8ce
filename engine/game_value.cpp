#include "game_value.hpp"

#include "table_block.hpp"

namespace mirtolk {

TableAllocationError::TableAllocationError(std::size_t bytes_needed)
    : bytes_needed_(bytes_needed),
      message_("not enough memory to build the table of game values: it needs " +
               std::to_string(bytes_needed) + " bytes (" +
               std::to_string((bytes_needed + (1u << 20) - 1) >> 20) + " MiB)") {}

// The block's memory is the system's: table_block.hpp. It arrives zero-filled,
// which is exactly the +0.0 the build expects, without a separate pass over
// 191 MiB.
GameValueTable::GameValueTable() : cells_(os::AllocateZeroedBlock(TableBytes)) {
  if (cells_ == nullptr) throw TableAllocationError(TableBytes);
}

GameValueTable::~GameValueTable() { os::FreeBlock(cells_, TableBytes); }

}  // namespace mirtolk
