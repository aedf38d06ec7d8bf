#include "RecordingPlatform.h"

#include <stdexcept>

#include "StoreFailure.h"

namespace vektest {

namespace {

std::string NameOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

class RecordingFile final : public vek::RecordFile {
 public:
  RecordingFile(RecordingPlatform& owner, std::unique_ptr<vek::RecordFile> real, std::string path)
      : owner_(owner), real_(std::move(real)), path_(std::move(path)) {
    ++owner_.openFiles;
  }
  ~RecordingFile() override {
    if (open_) --owner_.openFiles;
  }
  std::uint64_t Length() override {
    owner_.Enter(Op::Length, path_);
    return real_->Length();
  }
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    owner_.Enter(Op::ReadAt, path_);
    real_->ReadAt(offset, buffer, size);
  }
  void Append(const unsigned char* data, std::size_t size) override {
    owner_.Enter(Op::Append, path_);
    real_->Append(data, size);
  }
  void Close() override {
    owner_.Enter(Op::Close, path_);
    real_->Close();
    open_ = false;
    --owner_.openFiles;
  }

 private:
  RecordingPlatform& owner_;
  std::unique_ptr<vek::RecordFile> real_;
  std::string path_;
  bool open_ = true;
};

}  // namespace

void RecordingPlatform::FailOn(Op op, int nth, std::wstring description) {
  failures_[op] = {counts_[op] + nth, false, std::move(description)};
}

void RecordingPlatform::FailFrom(Op op, int nth, std::wstring description) {
  failures_[op] = {counts_[op] + nth, true, std::move(description)};
}

void RecordingPlatform::ThrowForeignOn(Op op, int nth) { failures_[op] = {counts_[op] + nth, false, {}, true}; }

void RecordingPlatform::Enter(Op op, const std::string& path) {
  calls.push_back({op, NameOf(path)});
  const int count = ++counts_[op];
  const auto failure = failures_.find(op);
  if (failure != failures_.end() &&
      (failure->second.at == count || (failure->second.onward && count > failure->second.at))) {
    if (failure->second.foreign) throw std::runtime_error("a fault the store did not foresee");
    throw vek::StoreFailure(failure->second.description);
  }
}

bool RecordingPlatform::Called(Op op) const {
  for (const Call& c : calls) {
    if (c.op == op) return true;
  }
  return false;
}

int RecordingPlatform::Count(Op op) const {
  int count = 0;
  for (const Call& c : calls) count += c.op == op ? 1 : 0;
  return count;
}

int RecordingPlatform::IndexOf(Op op, const std::string& name) const {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == op && calls[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool RecordingPlatform::FindFirstEntry(const std::string& path) {
  Enter(Op::FindFirstEntry, path);
  return real_.FindFirstEntry(path);
}

void RecordingPlatform::DeleteFileAt(const std::string& path) {
  Enter(Op::DeleteFile, path);
  real_.DeleteFileAt(path);
}

std::unique_ptr<vek::RecordFile> RecordingPlatform::OpenRecordFile(const std::string& path) {
  Enter(Op::OpenRecordFile, path);
  return std::make_unique<RecordingFile>(*this, real_.OpenRecordFile(path), path);
}

std::string RecordingPlatform::ReadWholeFile(const std::string& path) {
  Enter(Op::ReadWholeFile, path);
  return real_.ReadWholeFile(path);
}

void RecordingPlatform::WriteWholeFile(const std::string& path, const std::string& content) {
  Enter(Op::WriteWholeFile, path);
  real_.WriteWholeFile(path, content);
}

void RecordingPlatform::CallDecryptFile(const std::string& source, const std::string& destination,
                                        const std::string& key) {
  Enter(Op::DecryptFile, source);
  real_.CallDecryptFile(source, destination, key);
}

void RecordingPlatform::CallEncryptFile(const std::string& source, const std::string& destination,
                                        const std::string& key) {
  Enter(Op::EncryptFile, destination);
  real_.CallEncryptFile(source, destination, key);
}

std::unique_ptr<vek::FolderLock> RecordingPlatform::LockFolder(const std::string& folder) {
  Enter(Op::LockFolder, folder);
  return real_.LockFolder(folder);
}

bool Shown(RecordingPlatform& platform, const vek::StoreOutcome& outcome) {
  if (!outcome) platform.messages.push_back(outcome.Message());
  return outcome.succeeded;
}

}  // namespace vektest
