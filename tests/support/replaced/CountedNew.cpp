// Every unaligned form of the global operator new and delete, over malloc and
// free, so what one allocates another frees; counted per thread while a
// testsupport::CountedAllocations lives on it. Kept out of the support
// library: a program that links it has no other operator new.
#include "support/CountedNew.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool count_allocations = false;
thread_local long allocation_count = 0;

void* CountedAlloc(std::size_t size) noexcept {
  if (count_allocations) ++allocation_count;
  return std::malloc(size ? size : 1);
}
}  // namespace

namespace testsupport {

CountedAllocations::CountedAllocations() { allocation_count = 0; }

void CountedAllocations::Start() { count_allocations = true; }

void CountedAllocations::Stop() { count_allocations = false; }

long CountedAllocations::Count() const { return allocation_count; }

}  // namespace testsupport

void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
