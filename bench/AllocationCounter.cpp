// The replaced global allocation functions of the benchmark program: they
// count, then allocate from the C heap like the library's own do.
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace fwu::bench {
namespace {

// The replaced forms of operator new all add to this one counter before they call malloc, so a
// failed request counts too. Deletes never lower it: a benchmark reads it before and after its
// work and takes the difference. Relaxed order is enough, since the counter guards no other data.
std::atomic<std::uint64_t> allocations{0};

void* Allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for one byte.
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* AllocateNoThrow(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

std::uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace fwu::bench

void* operator new(std::size_t size) { return fwu::bench::Allocate(size); }
void* operator new[](std::size_t size) { return fwu::bench::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return fwu::bench::AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return fwu::bench::AllocateNoThrow(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
// The size is ignored, because free needs only the pointer malloc gave.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
