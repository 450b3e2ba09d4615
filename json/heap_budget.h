#pragma once
// The memory of one script heap.
//
// Small blocks (up to 512 bytes, the bulk of a script heap: strings, objects,
// property tables) come from 64 KB chunks, sorted into size classes of 16
// bytes, and go back onto a free list of their class; larger blocks come from
// malloc. The bytes of the blocks in use, with their bookkeeping, are
// counted against a limit, and
// what is held in all (chunks, free small blocks included, and large blocks)
// may not pass twice the limit: a request past either fails, which the
// engine turns into a catchable error. Chunks and large blocks are kept on
// lists, so the whole heap can be given back at once, even when the engine
// can no longer be trusted to tear itself down.
#include <cstddef>

namespace tplpush::json {

class HeapBudget {
 public:
  explicit HeapBudget(std::size_t limit) : limit_(limit < kMaxLimit ? limit : kMaxLimit) {}
  ~HeapBudget() { ReleaseAll(); }
  HeapBudget(const HeapBudget&) = delete;
  HeapBudget& operator=(const HeapBudget&) = delete;

  // malloc/realloc/free as the engine expects them: Reallocate with a null
  // block allocates, with size 0 frees and returns null. Blocks are aligned
  // for any type.
  void* Allocate(std::size_t size);
  void* Reallocate(void* block, std::size_t size);
  void Free(void* block);

  // Frees every chunk and block still held.
  void ReleaseAll();

  // Bytes of the blocks in use, with their headers and rounding.
  std::size_t InUse() const { return inUse_; }
  std::size_t Limit() const { return limit_; }
  // Bytes taken from the system: chunks plus large blocks.
  std::size_t Held() const { return held_; }
  // Blocks handed out and not yet freed.
  std::size_t Blocks() const { return blocks_; }
  // Whether a request was ever refused (by the limit or by the system).
  bool Refused() const { return refused_; }

  static constexpr std::size_t kSmallMax = 512;
  static constexpr std::size_t kChunkSize = 64 * 1024;
  static constexpr std::size_t kMaxLimit = ~std::size_t{0} / 4;

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kClassStep = 16;
  static constexpr std::size_t kClasses = kSmallMax / kClassStep;

  // In front of every block handed out; `size` sits right before the block.
  struct alignas(kAlign) SmallHeader {
    unsigned char pad[kAlign - sizeof(std::size_t)];
    std::size_t size;
  };
  struct alignas(kAlign) LargeHeader {
    LargeHeader* prev;
    LargeHeader* next;
    unsigned char pad[2 * kAlign - 2 * sizeof(void*) - sizeof(std::size_t)];
    std::size_t size;
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk {
    Chunk* next;
  };

  static std::size_t SizeOf(const void* block) { return static_cast<const std::size_t*>(block)[-1]; }
  static std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kClassStep; }
  static std::size_t SmallCost(std::size_t size) {
    return sizeof(SmallHeader) + (ClassOf(size) + 1) * kClassStep;
  }
  static std::size_t LargeCost(std::size_t size) { return sizeof(LargeHeader) + size; }
  bool Fits(std::size_t more) const { return more <= limit_ - inUse_; }
  bool CanHold(std::size_t more) const { return more <= 2 * limit_ - held_; }

  void* AllocateSmall(std::size_t size);
  void* AllocateLarge(std::size_t size);
  void FreeLarge(void* block);
  void Link(LargeHeader* h);
  void Unlink(LargeHeader* h);

  std::size_t limit_;
  std::size_t inUse_ = 0;
  std::size_t held_ = 0;
  std::size_t blocks_ = 0;
  bool refused_ = false;
  FreeBlock* free_[kClasses] = {};
  Chunk* chunks_ = nullptr;
  unsigned char* cursor_ = nullptr;
  unsigned char* end_ = nullptr;
  LargeHeader* large_ = nullptr;
};

}  // namespace tplpush::json
