/*
 * Hands out and takes back the blocks of one script heap, counting each block's cost against the
 * limit. Allocate sends requests up to kSmallMax to AllocateSmall, which reuses a block from its
 * class's free list or cuts one from the current chunk, and larger ones to AllocateLarge, which
 * mallocs each with its own header on a doubly linked list. Both header kinds end with the
 * requested size, so Free and Reallocate tell a block's kind from the word before it. Small blocks
 * reach the system again only through ReleaseAll.
 */
#include "json/heap_budget.h"

#include <cstdlib>
#include <cstring>

namespace tplpush::json {

// A fresh chunk loses kAlign bytes to its link, and a small block costs at most one header plus
// 512 bytes, so one new chunk always holds the largest small block.
static_assert(HeapBudget::kChunkSize > 2 * HeapBudget::kSmallMax);

void* HeapBudget::Allocate(std::size_t size) {
  void* block = size <= kSmallMax ? AllocateSmall(size) : AllocateLarge(size);
  if (block) {
    ++blocks_;
  } else {
    refused_ = true;
  }
  return block;
}

void* HeapBudget::AllocateSmall(std::size_t size) {
  // Header plus the size rounded up to its class: for 20 bytes, class 1 and a cost of 16 + 32 = 48
  // where the header is 16 bytes.
  const std::size_t bytes = SmallCost(size);
  if (!Fits(bytes)) return nullptr;
  const std::size_t cls = ClassOf(size);
  void* block;
  if (FreeBlock* f = free_[cls]) {
    free_[cls] = f->next;
    block = f;
  } else {
    if (static_cast<std::size_t>(end_ - cursor_) < bytes) {
      // The rest of the current chunk is left unused.
      if (!CanHold(kChunkSize)) return nullptr;
      auto* chunk = static_cast<unsigned char*>(std::malloc(kChunkSize));
      if (!chunk) return nullptr;
      held_ += kChunkSize;
      reinterpret_cast<Chunk*>(chunk)->next = chunks_;
      chunks_ = reinterpret_cast<Chunk*>(chunk);
      // The first kAlign bytes keep the chunk's list link, so blocks stay aligned.
      cursor_ = chunk + kAlign;
      end_ = chunk + kChunkSize;
    }
    block = cursor_ + sizeof(SmallHeader);
    cursor_ += bytes;
  }
  // Also rewritten on reuse, since a class spans sizes that differ by up to 15 bytes.
  static_cast<std::size_t*>(block)[-1] = size;
  inUse_ += bytes;
  return block;
}

void* HeapBudget::AllocateLarge(std::size_t size) {
  // Checked first: limit_ is at most a quarter of size_t's range, so LargeCost, and twice the
  // limit in CanHold, cannot wrap.
  if (size > limit_) return nullptr;
  const std::size_t bytes = LargeCost(size);
  if (!Fits(bytes) || !CanHold(bytes)) return nullptr;
  auto* h = static_cast<LargeHeader*>(std::malloc(bytes));
  if (!h) return nullptr;
  h->size = size;
  inUse_ += bytes;
  held_ += bytes;
  Link(h);
  return h + 1;
}

void* HeapBudget::Reallocate(void* block, std::size_t size) {
  if (!block) return Allocate(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  const std::size_t old = SizeOf(block);
  // Same class, same cost: 20 to 30 bytes stays in place with only the size word changed.
  if (old <= kSmallMax && size <= kSmallMax && ClassOf(old) == ClassOf(size)) {
    static_cast<std::size_t*>(block)[-1] = size;
    return block;
  }
  if (old > kSmallMax && size > kSmallMax) {
    if (size > limit_ || (size > old && (!Fits(size - old) || !CanHold(size - old)))) {
      refused_ = true;
      return nullptr;
    }
    LargeHeader* h = static_cast<LargeHeader*>(block) - 1;
    // Unlinked before realloc, which may move or free the header the neighbours point to; on
    // failure the old header is still valid and goes back on the list.
    Unlink(h);
    auto* moved = static_cast<LargeHeader*>(std::realloc(h, sizeof(LargeHeader) + size));
    if (!moved) {
      Link(h);
      refused_ = true;
      return nullptr;
    }
    moved->size = size;
    inUse_ = inUse_ - old + size;  // header and all else alike
    held_ = held_ - old + size;
    Link(moved);
    return moved + 1;
  }
  // A move between small and large or between classes: on failure the old block stays as it was.
  void* fresh = Allocate(size);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, old < size ? old : size);
  Free(block);
  return fresh;
}

void HeapBudget::Free(void* block) {
  if (!block) return;
  --blocks_;
  // The size word sits right before the block under either header, so it tells which path frees
  // it.
  const std::size_t size = SizeOf(block);
  if (size > kSmallMax) {
    FreeLarge(block);
    return;
  }
  inUse_ -= SmallCost(size);
  auto* f = static_cast<FreeBlock*>(block);
  const std::size_t cls = ClassOf(size);
  f->next = free_[cls];
  free_[cls] = f;
}

void HeapBudget::FreeLarge(void* block) {
  LargeHeader* h = static_cast<LargeHeader*>(block) - 1;
  inUse_ -= LargeCost(h->size);
  held_ -= LargeCost(h->size);
  Unlink(h);
  std::free(h);
}

void HeapBudget::Link(LargeHeader* h) {
  h->prev = nullptr;
  h->next = large_;
  if (large_) large_->prev = h;
  large_ = h;
}

void HeapBudget::Unlink(LargeHeader* h) {
  if (h->prev)
    h->prev->next = h->next;
  else
    large_ = h->next;
  if (h->next) h->next->prev = h->prev;
}

// Frees without regard to blocks still handed out; afterwards every count starts again from zero.
void HeapBudget::ReleaseAll() {
  while (large_) {
    LargeHeader* h = large_;
    large_ = h->next;
    std::free(h);
  }
  while (chunks_) {
    Chunk* c = chunks_;
    chunks_ = c->next;
    std::free(c);
  }
  for (auto& f : free_) f = nullptr;
  cursor_ = end_ = nullptr;
  refused_ = false;
  inUse_ = 0;
  held_ = 0;
  blocks_ = 0;
}

}  // namespace tplpush::json
