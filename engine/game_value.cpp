#include "game_value.hpp"

#include <algorithm>
#include <memory>

#include "platform.hpp"
#include "table_block.hpp"

namespace mirtolk {
namespace {

constexpr std::size_t kMappedBytes = platform::LargePageRound(StoredBytes);
static_assert(TableBlock::kPieces * platform::kLargePage == kMappedBytes);

// The smallest page of the systems the program runs on. A larger one takes a
// few needless stores.
constexpr std::size_t kSmallPage = 4096;

}  // namespace

TableAllocationError::TableAllocationError(std::size_t bytes_needed)
    : bytes_needed_(bytes_needed),
      message_("not enough memory to build the table of game values: it needs " +
               std::to_string(bytes_needed) + " bytes (" +
               std::to_string((bytes_needed + (1u << 20) - 1) >> 20) + " MiB)") {}

// Anonymous memory arrives zero-filled, the +0.0 the build expects, and
// becomes resident only as the build goes; on the system's large pages where
// it gives them (table_block.hpp).
TableBlock::TableBlock() {
  void* const block = platform::Reserve(StoredBytes);
  if (block == nullptr) throw TableAllocationError(StoredBytes);
  platform::UseLargePages(block, kMappedBytes, true);
  cells_ = static_cast<double*>(block);
}

TableBlock::~TableBlock() {
  begun.reset();  // its threads store into the block
  platform::Release(cells_, StoredBytes);
}

bool TableBlock::FaultIn() noexcept { return platform::MakeResident(cells_, kMappedBytes); }

void TableBlock::TouchPiece(std::size_t piece, std::size_t from) noexcept {
  char* const block = reinterpret_cast<char*>(cells_);
  // Past the stored cells the block may not be there at all (Windows commits
  // exactly them); up to them, every small page that holds one is touched.
  const std::size_t end = std::min((piece + 1) * platform::kLargePage, StoredBytes);
  std::size_t at = std::max(piece * platform::kLargePage, (from + kSmallPage - 1) / kSmallPage * kSmallPage);
  for (; at < end; at += kSmallPage) block[at] = 0;
}

GameValueTable::GameValueTable()
    : block_(std::make_unique<TableBlock>()),
      cells_(block_->cells()),
      places_(std::make_unique<ColumnPlace[]>(TableSide)) {
  places_[0] = kBorderColumn;
}

GameValueTable::~GameValueTable() = default;

}  // namespace mirtolk
