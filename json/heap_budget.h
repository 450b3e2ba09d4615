#pragma once
// The memory of one script heap. Every block is counted against a byte limit
// (a request past it fails, which the engine turns into a catchable error)
// and kept on a list, so the whole heap can be given back even when the
// engine can no longer be trusted to tear itself down.
#include <cstddef>

namespace tplpush::json {

class HeapBudget {
 public:
  explicit HeapBudget(std::size_t limit) : limit_(limit) {}
  ~HeapBudget() { ReleaseAll(); }
  HeapBudget(const HeapBudget&) = delete;
  HeapBudget& operator=(const HeapBudget&) = delete;

  // malloc/realloc/free as the engine expects them: Reallocate with a null
  // block allocates, with size 0 frees and returns null.
  void* Allocate(std::size_t size);
  void* Reallocate(void* block, std::size_t size);
  void Free(void* block);

  // Frees every block still held.
  void ReleaseAll();

  std::size_t InUse() const { return inUse_; }
  std::size_t Limit() const { return limit_; }
  std::size_t Blocks() const { return blocks_; }

 private:
  struct alignas(std::max_align_t) Header {
    Header* prev;
    Header* next;
    std::size_t size;
  };

  bool Fits(std::size_t more) const { return more <= limit_ - inUse_; }
  void Link(Header* h);
  void Unlink(Header* h);

  std::size_t limit_;
  std::size_t inUse_ = 0;
  std::size_t blocks_ = 0;
  Header* head_ = nullptr;
};

}  // namespace tplpush::json
