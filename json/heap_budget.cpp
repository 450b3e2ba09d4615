#include "json/heap_budget.h"

#include <cstdlib>

namespace tplpush::json {

void HeapBudget::Link(Header* h) {
  h->prev = nullptr;
  h->next = head_;
  if (head_) head_->prev = h;
  head_ = h;
  ++blocks_;
}

void HeapBudget::Unlink(Header* h) {
  if (h->prev) h->prev->next = h->next;
  else head_ = h->next;
  if (h->next) h->next->prev = h->prev;
  --blocks_;
}

void* HeapBudget::Allocate(std::size_t size) {
  if (!Fits(size)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) return nullptr;
  h->size = size;
  inUse_ += size;
  Link(h);
  return h + 1;
}

void* HeapBudget::Reallocate(void* block, std::size_t size) {
  if (!block) return Allocate(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  Header* h = static_cast<Header*>(block) - 1;
  const std::size_t old = h->size;
  if (size > old && !Fits(size - old)) return nullptr;
  Unlink(h);
  auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
  if (!moved) {
    Link(h);
    return nullptr;
  }
  moved->size = size;
  inUse_ = inUse_ - old + size;
  Link(moved);
  return moved + 1;
}

void HeapBudget::Free(void* block) {
  if (!block) return;
  Header* h = static_cast<Header*>(block) - 1;
  inUse_ -= h->size;
  Unlink(h);
  std::free(h);
}

void HeapBudget::ReleaseAll() {
  while (head_) {
    Header* h = head_;
    head_ = h->next;
    std::free(h);
  }
  inUse_ = 0;
  blocks_ = 0;
}

}  // namespace tplpush::json
