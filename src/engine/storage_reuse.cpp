#include "engine/storage_reuse.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace orv {

namespace {

// Smaller pictures come from the heap's free lists anyway.
constexpr size_t kWorthKeeping = size_t{1} << 20;

struct TSpare {
  int scopes = 0;  // live TStorageReuse objects on this thread
  uint8_t* block = nullptr;
  size_t size = 0;
};

thread_local TSpare spare;

void DropSpare() {
  std::free(spare.block);
  spare.block = nullptr;
  spare.size = 0;
}

}  // namespace

TStorageReuse::TStorageReuse() {
  ++spare.scopes;
}

TStorageReuse::~TStorageReuse() {
  if (--spare.scopes == 0) DropSpare();
}

uint8_t* AllocateZeroedStorage(size_t size) {
  // A kept block serves a picture that uses at least three quarters of it.
  if (spare.block != nullptr && size <= spare.size && spare.size - size <= spare.size / 4) {
    uint8_t* block = std::exchange(spare.block, nullptr);
    spare.size = 0;
    std::memset(block, 0, size);
    return block;
  }
  auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
  if (block == nullptr && spare.block != nullptr) {
    DropSpare();  // the kept block may be what stands in the way
    block = static_cast<uint8_t*>(std::calloc(size, 1));
  }
  return block;
}

void ReleaseStorageBlock(uint8_t* block, size_t size) {
  if (block == nullptr) return;
  if (spare.scopes > 0 && size >= kWorthKeeping) {
    DropSpare();
    spare.block = block;
    spare.size = size;
    return;
  }
  std::free(block);
}

}  // namespace orv
