// Bytes of a record file read ahead: the store reads a file's records one after
// another, and a platform that reads them ahead in one system call answers every
// record from memory. A folder on a network share then costs one round trip for
// the records instead of one per record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vek {

class ReadAhead {
 public:
  // Read at a time at least: every record the store reads from a file (26 of
  // 315 bytes) and room to spare.
  static constexpr std::size_t kSize = 16 * 1024;

  // Copies the `size` bytes at `offset` when they are all held.
  bool Take(std::uint64_t offset, unsigned char* out, std::size_t size) const {
    if (offset < offset_ || offset - offset_ > bytes_.size()) return false;
    const std::size_t at = static_cast<std::size_t>(offset - offset_);
    if (bytes_.size() - at < size) return false;
    if (size != 0) std::memcpy(out, bytes_.data() + at, size);
    return true;
  }

  // Where to read the bytes from `offset` on, at least `size` of them; then
  // Got says how many were read.
  std::string& Refill(std::uint64_t offset, std::size_t size) {
    offset_ = offset;
    bytes_.assign(std::max(size, kSize), '\0');
    return bytes_;
  }
  void Got(std::size_t count) { bytes_.resize(std::min(count, bytes_.size())); }

  // The file has been written to, or a read failed: nothing held is known to
  // be the file's any more.
  void Drop() { bytes_.clear(); }

 private:
  std::uint64_t offset_ = 0;
  std::string bytes_;
};

}  // namespace vek
