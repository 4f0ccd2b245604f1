// SPDX-License-Identifier: GPL-3.0-or-later
// Allocator of pixel blocks. Blocks of 4 MiB and more are aligned to 2 MiB
// and marked for transparent huge pages before they are first touched: a
// 4K screenshot then takes a dozen page faults instead of six thousand.
// Smaller blocks come from the ordinary heap. A resize leaves new bytes
// as they come (default-initialised, not zeroed), so the owner can fill a
// large block on every core instead of having it zeroed on one.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace snapvane {

template <class T>
struct TPixelAllocator {
  using value_type = T;
  static constexpr std::size_t kLarge = std::size_t{4} << 20;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  TPixelAllocator() = default;
  template <class U>
  TPixelAllocator(const TPixelAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
#endif
    return static_cast<T*>(p);
  }
  // Value-initialisation (what resize and the sized constructor ask for)
  // becomes default-initialisation: plain bytes are left unwritten.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLarge)
      ::operator delete(p);
    else
      std::free(p);
  }
  template <class U>
  bool operator==(const TPixelAllocator<U>&) const {
    return true;
  }
};

}  // namespace snapvane
