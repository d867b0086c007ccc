#include "engine/storage_reuse.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#endif

// AddressSanitizer does not watch mappings of our own: the part of a mapping past its picture is
// marked unaddressable for it, so a read past a picture is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORV_ASAN)
#include <sanitizer/asan_interface.h>
#define ORV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ORV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ORV_POISON(p, n) ((void)(p), (void)(n))
#define ORV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orv {

namespace {

// Smaller pictures come from the heap's free lists anyway.
constexpr size_t kWorthKeeping = size_t{1} << 20;

#if defined(__linux__)
// Large pictures are mapped on their own, aligned to the 2 MB pages the kernel may back them
// with: a 36 MB photo then costs 18 page faults instead of 9,000, which dominated whole
// conversions. Fresh mappings are zero, as calloc's blocks are.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMapFrom = size_t{4} << 20;

size_t MappedLength(size_t size) {
  return (size + kHugePage - 1) / kHugePage * kHugePage;
}

bool Mapped(size_t size) {
  return size >= kMapFrom;
}

uint8_t* MapZeroed(size_t size) {
  const size_t length = MappedLength(size);
  if (length < size || length > SIZE_MAX - kHugePage) return nullptr;
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Keep the aligned part; give back what lies before and after it.
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  auto* block = reinterpret_cast<uint8_t*>(aligned);
  madvise(block, length, MADV_HUGEPAGE);  // a hint: without it the block works all the same
  ORV_POISON(block + size, length - size);
  return block;
}

void FreeBlock(uint8_t* block, size_t size) {
  if (Mapped(size)) {
    ORV_UNPOISON(block, MappedLength(size));
    munmap(block, MappedLength(size));
  } else {
    std::free(block);
  }
}

// A kept mapping taken for a picture of `size`: only that much of it is the picture's.
void FitMapping(uint8_t* block, size_t size) {
  if (!Mapped(size)) return;
  ORV_UNPOISON(block, MappedLength(size));
  ORV_POISON(block + size, MappedLength(size) - size);
}

// A kept block may serve a picture of another size only where both are held alike.
bool Interchangeable(size_t kept, size_t wanted) {
  return Mapped(kept) ? Mapped(wanted) && MappedLength(kept) == MappedLength(wanted)
                      : !Mapped(wanted);
}

uint8_t* NewZeroed(size_t size) {
  return Mapped(size) ? MapZeroed(size) : static_cast<uint8_t*>(std::calloc(size, 1));
}

// What a block given back with `size` can hold.
size_t Capacity(size_t size) {
  return Mapped(size) ? MappedLength(size) : size;
}
#else
void FreeBlock(uint8_t* block, size_t) {
  std::free(block);
}

bool Interchangeable(size_t, size_t) {
  return true;
}

uint8_t* NewZeroed(size_t size) {
  return static_cast<uint8_t*>(std::calloc(size, 1));
}

size_t Capacity(size_t size) {
  return size;
}

void FitMapping(uint8_t*, size_t) {}
#endif

struct TSpare {
  int scopes = 0;  // live TStorageReuse objects on this thread
  uint8_t* block = nullptr;
  size_t size = 0;
};

thread_local TSpare spare;

void DropSpare() {
  if (spare.block != nullptr) FreeBlock(spare.block, spare.size);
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
  // A kept block serves a picture that uses at least three quarters of it and is held alike, so
  // that the block still goes back as it was made.
  const size_t capacity = Capacity(spare.size);
  if (spare.block != nullptr && size <= capacity && capacity - size <= capacity / 4 &&
      Interchangeable(spare.size, size)) {
    uint8_t* block = std::exchange(spare.block, nullptr);
    spare.size = 0;
    FitMapping(block, size);
    std::memset(block, 0, size);
    return block;
  }
  uint8_t* block = NewZeroed(size);
  if (block == nullptr && spare.block != nullptr) {
    DropSpare();  // the kept block may be what stands in the way
    block = NewZeroed(size);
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
  FreeBlock(block, size);
}

}  // namespace orv
