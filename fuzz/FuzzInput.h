// The fuzz input read as a stream: bytes, small numbers and byte runs taken
// from the front, zeros once it is used up, so that every input, however
// short, drives a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fwu::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return used_ >= size_; }
  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t Dword() { return static_cast<std::uint32_t>(Word()) | (static_cast<std::uint32_t>(Word()) << 16); }
  // Up to n bytes into out; the rest of out is left as it was. Returns how many.
  std::size_t Bytes(std::uint8_t* out, std::size_t n) {
    const std::size_t left = used_ < size_ ? size_ - used_ : 0;
    const std::size_t take = n < left ? n : left;
    if (take > 0) std::memcpy(out, data_ + used_, take);
    used_ += take;
    return take;
  }
  // A text of at most max bytes, its length from the input.
  std::string Text(std::size_t max) {
    std::size_t n = Byte();
    if (n > max) n = max;
    std::string text(n, '\0');
    n = Bytes(reinterpret_cast<std::uint8_t*>(text.data()), n);
    text.resize(n);
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace fwu::fuzz
