#include "canvas/ShapeMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

#include "platform/LargePages.h"
#include "platform/Sanitizer.h"

// Under the address sanitizer the shapes come from the ordinary heap: it bounds
// each block exactly (a pool block may be larger than asked for), holds freed
// blocks back in quarantine, where a pool hands the last freed block straight to
// the next shape and a stale write lands in a live one, and checks the size a
// block is freed with, where a pool would take the block into the pool of that
// size.

namespace {

constexpr std::size_t kClassBytes = kShapeMemoryAlign;
constexpr std::size_t kClasses = kShapeMemoryLargest / kClassBytes;

// Memory for slabs, handed out from mappings of kSlabChunk bytes that start on a
// large page; never given back, like the pools.
void* SlabMemory(std::size_t bytes) {
    constexpr std::size_t kSlabChunk = std::size_t(32) << 20;
    static std::mutex* lock = new std::mutex;
    static char* next = nullptr;
    static std::size_t left = 0;
    bytes = (bytes + 63) & ~std::size_t(63);
    std::lock_guard<std::mutex> g(*lock);
    if (bytes > left) {
        // One large page more than the chunk, so that the chunk can start on one;
        // the untouched ends cost address space only.
        const std::size_t span = kSlabChunk + platform::kLargePageBytes;
        void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(p) + platform::kLargePageBytes - 1) &
                                  ~std::uintptr_t(platform::kLargePageBytes - 1);
        platform::AdviseLargePagesMapping(p, span);
        next = reinterpret_cast<char*>(at);
        left = kSlabChunk;
    }
    void* out = next;
    next += bytes;
    left -= bytes;
    return out;
}

// Blocks of one size from slabs of 256 KiB, with no per-block header; shapes may
// be made and freed on a reader's thread, hence the lock.
class SlabPool {
public:
    explicit SlabPool(std::size_t size) : size_(size) {}
    void* Alloc() {
        Lock();
        if (!free_) {
            try {
                Grow();
            } catch (...) {
                Unlock();
                throw;
            }
        }
        Node* n = free_;
        free_ = n->next;
        Unlock();
        return n;
    }
    void Free(void* p) {
        Lock();
        Node* n = static_cast<Node*>(p);
        n->next = free_;
        free_ = n;
        Unlock();
    }

private:
    struct Node {
        Node* next;
    };
    void Grow() {
        constexpr std::size_t kSlabBytes = std::size_t(256) << 10;
        const std::size_t count = kSlabBytes / size_;
        char* slab = static_cast<char*>(SlabMemory(size_ * count));
        for (std::size_t i = count; i-- > 0;) {
            Node* n = reinterpret_cast<Node*>(slab + i * size_);
            n->next = free_;
            free_ = n;
        }
    }
    void Lock() {
        while (lock_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() { lock_.clear(std::memory_order_release); }
    std::size_t size_;
    Node* free_ = nullptr;
    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

// The pool of a size class, made at its first use and never destroyed, so that a
// canvas destroyed late at exit still has somewhere to return its shapes.
SlabPool& PoolOf(std::size_t cls) {
    static std::atomic<SlabPool*> pools[kClasses];
    SlabPool* p = pools[cls].load(std::memory_order_acquire);
    if (p) return *p;
    auto* made = new SlabPool((cls + 1) * kClassBytes);
    SlabPool* expected = nullptr;
    if (pools[cls].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
    delete made; // another thread made it first
    return *expected;
}

} // namespace

void* ShapeMemoryAlloc(std::size_t bytes) {
    if (!platform::kAddressSanitizer && bytes > 0 && bytes <= kShapeMemoryLargest)
        return PoolOf((bytes - 1) / kClassBytes).Alloc();
    return ::operator new(bytes);
}

void ShapeMemoryFree(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!platform::kAddressSanitizer && bytes > 0 && bytes <= kShapeMemoryLargest) {
        PoolOf((bytes - 1) / kClassBytes).Free(p);
        return;
    }
    ::operator delete(p, bytes);
}
