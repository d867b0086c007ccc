#pragma once
// Picture storage for batch workers. A worker that reads one large picture after another would
// otherwise get fresh zero pages from the system for every file and give them back after it:
// while a TStorageReuse lives on a thread, the storage of the last large picture released there
// is kept and handed, cleared, to the next picture of about its size.
#include <cstddef>
#include <cstdint>

namespace orv {

class TStorageReuse {
 public:
  TStorageReuse();
  ~TStorageReuse();  // the last one on a thread frees the kept block
  TStorageReuse(const TStorageReuse&) = delete;
  TStorageReuse& operator=(const TStorageReuse&) = delete;
};

// `size` zero bytes from the thread's kept block when it fits, else from calloc; null when there
// is no memory.
uint8_t* AllocateZeroedStorage(size_t size);
// Frees storage from AllocateZeroedStorage, or keeps it for the thread's next picture.
void ReleaseStorageBlock(uint8_t* block, size_t size);

}  // namespace orv
