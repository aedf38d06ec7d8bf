// The program's record of what it wrote (WriteLedger.h), kept in memory for
// the tests: what each folder's record holds, for the test to read or to
// spoil, and an account without the right to write it. Its sum is a 64-bit
// FNV-1a in hexadecimal, not a SHA-256: what the store does with a sum is the
// same whatever the sum is. Copies are read from the real file, never through
// a link.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"
#include "WriteLedger.h"

namespace vektest {

class MemoryLedger final : public vek::Ledger {
 public:
  struct FileRecord {
    std::string file, sum, operation;
    std::uint64_t size = 0;
    std::wstring lanHost;
    std::uint64_t lastWrite = 0;  // none: the test sets it where it needs one
  };
  struct Folder {
    std::vector<FileRecord> files;           // every record of the connection file, the last one last
    std::vector<vek::RecordedCopy> copies;   // the oldest first, at most kLedgerCopies
  };

  static std::string Sum(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kDigits[hash & 15];
    return text;
  }

  std::wstring RecordConnectionFile(const std::string& folder, const std::string& file, const std::string& bytes,
                                    std::string_view operation, const std::wstring& lanHost) override {
    if (!writable) return kDenied;
    folders[folder].files.push_back({file, Sum(bytes), std::string(operation), bytes.size(), lanHost});
    return L"";
  }

  std::wstring RecordCopy(const std::string& folder, const std::string& name, const std::string& bytes,
                          vek::CopyOf of) override {
    if (!writable) return kDenied;
    std::vector<vek::RecordedCopy>& copies = folders[folder].copies;
    copies.push_back({name, Sum(bytes), bytes.size(), of});
    if (copies.size() > vek::kLedgerCopies) copies.erase(copies.begin());
    return L"";
  }

  std::vector<vek::RecordedCopy> Copies(const std::string& folder) override {
    const auto found = folders.find(folder);
    if (found == folders.end()) return {};
    return {found->second.copies.rbegin(), found->second.copies.rend()};
  }

  std::optional<vek::RecordedFile> LastFile(const std::string& folder) override {
    const auto found = folders.find(folder);
    if (found == folders.end() || found->second.files.empty()) return std::nullopt;
    const FileRecord& last = found->second.files.back();
    vek::RecordedFile file;
    file.file = last.file;
    file.sha256 = last.sum;
    file.size = last.size;
    file.operation = last.operation;
    file.lanHost = last.lanHost;
    file.lastWrite = last.lastWrite;
    return file;
  }

  vek::CopyRead ReadCopy(const std::string& folder, const vek::RecordedCopy& copy) override {
    vek::CopyRead read;
    std::string path = folder + "\\" + copy.name;
    std::replace(path.begin(), path.end(), '\\', static_cast<char>(std::filesystem::path::preferred_separator));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (!std::filesystem::exists(status)) return read;  // Missing
    if (!std::filesystem::is_regular_file(status)) {
      read.result = vek::CopyRead::Result::NotTheFile;
      return read;
    }
    std::ifstream in(path, std::ios::binary);
    read.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      read.result = vek::CopyRead::Result::Unreadable;
      read.why = L"no se puede leer";
    } else {
      read.result = Sum(read.bytes) == copy.sha256 ? vek::CopyRead::Result::Vouched : vek::CopyRead::Result::SumDiffers;
    }
    return read;
  }

  // What Windows says to an account that may not write the record.
  static constexpr const wchar_t* kDenied = L"acceso denegado (código 5)";
  bool writable = true;
  std::map<std::string, Folder> folders;
};

}  // namespace vektest
