/*
 * Copies each whole record, overwrites its number and, in LAN records, its address; the wide
 * overload only narrows the host name first.
 */
#include "Rewrite.h"

#include <cstdlib>

namespace vektest {

bool IsLanRecord(std::string_view record) {
  std::string_view type = record.substr(layout::kConnTypeAt, layout::kConnTypeWidth);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  // Inner spaces stay: " lan " trims to three characters and goes on, "LAN 2" keeps five and
  // fails.
  if (type.size() != 3) return false;
  std::string upper(type);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "LAN";
}

std::string Rewritten(std::string_view plaintext, std::string_view host) {
  using namespace layout;
  std::string address(host.substr(0, kAddressWidth));
  // Exactly the field's width, so the replace below never shifts later bytes.
  address.resize(kAddressWidth, ' ');
  std::string out;
  for (std::size_t i = 1; i <= plaintext.size() / kRecord; ++i) {
    std::string record(plaintext.substr((i - 1) * kRecord, kRecord));
    // Low byte first: record 300 (0x012C) gets 2C, then 01.
    record[kNumberAt] = static_cast<char>(i & 0xFF);
    record[kNumberAt + 1] = static_cast<char>(i >> 8);
    if (IsLanRecord(record)) record.replace(kAddressAt, kAddressWidth, address);
    out += record;
  }
  return out;
}

std::string Rewritten(std::string_view plaintext, std::wstring_view asciiHost) {
  std::string host;
  for (const wchar_t c : asciiHost) {
    // The unsigned cast makes a negative wchar_t large, so it aborts too.
    if (static_cast<unsigned long>(c) > 0x7F) std::abort();  // a test's own constant: no code page to choose
    host += static_cast<char>(c);
  }
  return Rewritten(plaintext, std::string_view(host));
}

}  // namespace vektest
