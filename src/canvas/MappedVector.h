#pragma once
// A growable array of plain values. A large one lives in its own memory mapping:
// growing moves the mapping's pages instead of copying them, so a list of
// millions of entries grows without a pause, and memory it gives up goes back to
// the system at once rather than staying in the heap as a freed block. A small
// one lives on the heap, so that short lists made and dropped often cost no
// system call. Under the address sanitizer every list lives on the heap in a
// block of exactly its capacity, and the entries past its size are marked out
// of bounds, so that the sanitizer reports a read past the list's end.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/LargePages.h"
#include "platform/Sanitizer.h"

template <class T>
class TKMappedVector {
    static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

public:
    TKMappedVector() = default;
    ~TKMappedVector() { Release(); }
    TKMappedVector(const TKMappedVector&) = delete;
    TKMappedVector& operator=(const TKMappedVector&) = delete;
    TKMappedVector(TKMappedVector&& o) noexcept { swap(o); }
    TKMappedVector& operator=(TKMappedVector&& o) noexcept {
        if (this != &o) {
            Release();
            swap(o);
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return bytes_ / sizeof(T); }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& back() { return data_[size_ - 1]; }

    void reserve(size_t n) {
        if (n > capacity()) Grow(n);
    }
    void push_back(const T& v) {
        if (size_ == capacity()) Grow(size_ + size_ / 2 + 1);
        SetSize(size_ + 1);
        data_[size_ - 1] = v;
    }
    // Shrinking keeps the mapping; growing fills with value-initialised entries.
    void resize(size_t n) {
        reserve(n);
        const size_t was = size_;
        SetSize(n);
        if (n > was) std::fill(data_ + was, data_ + n, T{});
    }
    void clear() { SetSize(0); }
    // Gives the whole mapping back.
    void release() { Release(); }
    void swap(TKMappedVector& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(bytes_, o.bytes_);
        std::swap(mapped_, o.mapped_);
    }

private:
    static constexpr size_t kMapFrom = 256 * 1024; // bytes

    // Moves the end of the entries in use, and with it the sanitizer's bound.
    void SetSize(size_t n) {
        platform::MarkListEnd(data_, data_ + capacity(), data_ + size_, data_ + n);
        size_ = n;
    }
    void Grow(size_t n) {
        const size_t want = std::max(n, size_t(16)) * sizeof(T);
        void* p;
        size_t bytes;
        if (platform::kAddressSanitizer) {
            // A mapping is valid to the end of its last page: the sanitizer sees
            // a heap block's bounds only. The new block is in bounds as a whole
            // until it is bounded at the size.
            p = std::realloc(data_, want);
            if (!p) throw std::bad_alloc();
            data_ = static_cast<T*>(p);
            bytes_ = want;
            platform::MarkListEnd(data_, data_ + capacity(), data_ + capacity(), data_ + size_);
            return;
        }
        if (want < kMapFrom) {
            bytes = want;
            p = mapped_ ? nullptr : std::realloc(data_, bytes);
            if (!p) throw std::bad_alloc();
        } else {
            // A list of millions of entries is first written in one import: in
            // large pages that costs a few faults instead of thousands, and a
            // scroll that reads entries far apart few page-table walks. Whole
            // large pages, as only those can be backed so.
            bytes = (want + platform::kLargePageBytes - 1) / platform::kLargePageBytes * platform::kLargePageBytes;
            p = platform::MapForLargePages(bytes, mapped_ ? data_ : nullptr, bytes_);
            if (p == MAP_FAILED) throw std::bad_alloc();
            if (!mapped_ && data_) {
                std::memcpy(p, data_, size_ * sizeof(T));
                std::free(data_);
            }
            mapped_ = true;
        }
        data_ = static_cast<T*>(p);
        bytes_ = bytes;
    }
    void Release() {
        platform::MarkListEnd(data_, data_ + capacity(), data_ + size_, data_ + capacity());
        if (data_) {
            if (mapped_)
                munmap(data_, bytes_);
            else
                std::free(data_);
        }
        data_ = nullptr;
        size_ = 0; // a list moved from by assignment is left empty, not sized over nothing
        bytes_ = 0;
        mapped_ = false;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t bytes_ = 0;
    bool mapped_ = false;
};
