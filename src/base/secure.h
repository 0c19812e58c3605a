// Buffers for secrets (phrases, passwords, keys): they own their memory, wipe the whole
// capacity when they drop it or grow, and are never copied by accident.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace tarnovell {

// Overwrites n bytes at p with zeros in a way the compiler may not optimise away.
void secure_wipe(void* p, std::size_t n);

// Keeps the pages under p..p+n out of swap where the locked-memory limit allows; a failure is
// ignored. Pages stay locked after the buffer is freed: a page can hold two secrets, and
// unlocking it for one would expose the other.
void secure_lock(const void* p, std::size_t n);

template <class Ch>
class SecureBuffer {
 public:
  SecureBuffer() = default;
  explicit SecureBuffer(std::size_t n) { resize(n); }
  SecureBuffer(const Ch* p, std::size_t n) { assign(p, n); }
  explicit SecureBuffer(std::span<const Ch> s) { assign(s.data(), s.size()); }
  explicit SecureBuffer(std::basic_string_view<Ch> s) requires(!std::is_same_v<Ch, std::uint8_t>) {
    assign(s.data(), s.size());
  }
  ~SecureBuffer() { release(); }

  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  SecureBuffer(SecureBuffer&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.n_ = o.cap_ = 0;
  }
  SecureBuffer& operator=(SecureBuffer&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_;
      n_ = o.n_;
      cap_ = o.cap_;
      o.p_ = nullptr;
      o.n_ = o.cap_ = 0;
    }
    return *this;
  }

  // An explicit copy, so that every duplicate of a secret is visible in the code.
  SecureBuffer clone() const { return SecureBuffer(p_, n_); }

  Ch* data() { return p_; }
  const Ch* data() const { return p_; }
  std::size_t size() const { return n_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return n_ == 0; }
  Ch& operator[](std::size_t i) { return p_[i]; }
  const Ch& operator[](std::size_t i) const { return p_[i]; }
  Ch* begin() { return p_; }
  Ch* end() { return p_ + n_; }
  const Ch* begin() const { return p_; }
  const Ch* end() const { return p_ + n_; }
  std::span<const Ch> span() const { return {p_, n_}; }
  std::span<Ch> span() { return {p_, n_}; }
  std::basic_string_view<Ch> view() const { return {p_, n_}; }

  void reserve(std::size_t cap) {
    if (cap <= cap_) return;
    Ch* np = new Ch[cap]();
    secure_lock(np, cap * sizeof(Ch));
    if (n_) std::memcpy(np, p_, n_ * sizeof(Ch));
    std::size_t n = n_;
    release();
    p_ = np;
    n_ = n;
    cap_ = cap;
  }
  void resize(std::size_t n) {
    if (n > cap_) reserve(n);
    if (n > n_) std::memset(p_ + n_, 0, (n - n_) * sizeof(Ch));
    if (n < n_) secure_wipe(p_ + n, (n_ - n) * sizeof(Ch));
    n_ = n;
  }
  void append(const Ch* p, std::size_t n) {
    if (n == 0) return;
    if (n_ + n > cap_) reserve(std::max(n_ + n, cap_ * 2));
    std::memcpy(p_ + n_, p, n * sizeof(Ch));
    n_ += n;
  }
  void append(std::basic_string_view<Ch> s) { append(s.data(), s.size()); }
  void push_back(Ch c) { append(&c, 1); }
  void assign(const Ch* p, std::size_t n) {
    clear();
    append(p, n);
  }
  void clear() {
    if (p_) secure_wipe(p_, cap_ * sizeof(Ch));
    n_ = 0;
  }

  friend bool operator==(const SecureBuffer& a, const SecureBuffer& b) {
    return a.n_ == b.n_ && (a.n_ == 0 || std::memcmp(a.p_, b.p_, a.n_ * sizeof(Ch)) == 0);
  }

 private:
  void release() {
    if (p_) {
      secure_wipe(p_, cap_ * sizeof(Ch));
      delete[] p_;
    }
    p_ = nullptr;
    n_ = cap_ = 0;
  }
  Ch* p_ = nullptr;
  std::size_t n_ = 0;
  std::size_t cap_ = 0;
};

using SecureBytes = SecureBuffer<std::uint8_t>;
using SecureString = SecureBuffer<char>;

}  // namespace tarnovell
