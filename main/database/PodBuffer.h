#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace tovirel::db {

// A growable array of plain values kept in one block from malloc, grown and
// shrunk with realloc. The columns of a large result grow to megabytes: a
// block that large is mapped by glibc of its own, and realloc moves such a
// block by remapping its pages, where a std::vector would copy every byte
// into new pages and give the old ones back; a squeeze to the final size
// gives the tail's pages back the same way. Values that grow the array by
// extend() are not initialised: the caller writes them.
template <typename T> class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;

    PodBuffer() = default;
    PodBuffer(const PodBuffer &o) { append(o.m_data, o.m_size); }
    PodBuffer(PodBuffer &&o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)),
          m_capacity(std::exchange(o.m_capacity, 0)) {}
    PodBuffer &operator=(const PodBuffer &o) {
        if (this != &o) {
            clear();
            append(o.m_data, o.m_size);
        }
        return *this;
    }
    PodBuffer &operator=(PodBuffer &&o) noexcept {
        if (this != &o) {
            std::free(m_data);
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_capacity = std::exchange(o.m_capacity, 0);
        }
        return *this;
    }
    ~PodBuffer() { std::free(m_data); }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    T &back() { return m_data[m_size - 1]; }
    const T &back() const { return m_data[m_size - 1]; }

    void push_back(T v) {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = v;
    }
    // Room for n more values at the end, uninitialised; the size grows by n.
    T *extend(std::size_t n) {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        T *at = m_data + m_size;
        m_size += n;
        return at;
    }
    void append(const T *values, std::size_t n) {
        if (n)
            std::memcpy(extend(n), values, n * sizeof(T));
    }
    // Down to n values (no more than the size).
    void truncate(std::size_t n) { m_size = std::min(n, m_size); }
    // To n values, new ones zero as a vector's are.
    void resize(std::size_t n) {
        if (n > m_size) {
            const std::size_t more = n - m_size;
            std::memset(static_cast<void *>(extend(more)), 0, more * sizeof(T));
        } else {
            m_size = n;
        }
    }
    void assign(std::size_t n, T v) {
        m_size = 0;
        T *at = extend(n);
        std::fill(at, at + n, v);
    }
    template <std::input_iterator It> void assign(It first, It last) {
        m_size = 0;
        const std::size_t n = std::size_t(std::distance(first, last));
        T *at = extend(n);
        for (std::size_t i = 0; i < n; ++i, ++first)
            at[i] = T(*first);
    }
    void clear() { m_size = 0; }
    void reserve(std::size_t n) {
        if (n > m_capacity)
            reallocate(n);
    }
    void shrink_to_fit() {
        if (m_capacity > m_size)
            reallocate(m_size);
    }
    // Gives the block back.
    void release() {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    void grow(std::size_t atLeast) {
        reallocate(std::max(atLeast, m_capacity ? m_capacity * 2 : std::size_t(64 / sizeof(T))));
    }
    void reallocate(std::size_t n) {
        if (n == 0) {
            release();
            return;
        }
        void *p = std::realloc(m_data, n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = n;
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace tovirel::db
