// Wraps the real platform: records what the store asks of it, keeps its message
// boxes instead of showing them, counts open files, and fails any chosen call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionStore.h"
#include "Platform.h"

namespace vektest {

enum class Op {
  FindFirstEntry,
  DeleteFile,
  OpenRecordFile,
  Length,
  ReadAt,
  Append,
  Close,
  ReadWholeFile,
  WriteWholeFile,
  LockFolder,
  DecryptFile,
  EncryptFile
};

struct Call {
  Op op;
  std::string name;  // the last part of the path the call was about
};

class RecordingPlatform final : public vek::Platform {
 public:
  explicit RecordingPlatform(vek::Platform& real) : real_(real) {}

  // The nth call (from 1) of `op` from now on throws StoreFailure(description) instead of running.
  void FailOn(Op op, int nth = 1, std::wstring description = L"fallo provocado por la prueba");
  // Every call of `op` from the nth on fails.
  void FailFrom(Op op, int nth, std::wstring description);
  // The nth call of `op` from now on throws an exception that is not the store's
  // own, as a fault nobody foresaw would.
  void ThrowForeignOn(Op op, int nth = 1);
  // The fault is gone: every call runs again.
  void ClearFailures() { failures_.clear(); }

  std::vector<Call> calls;
  // The messages of the failed outcomes that Shown() was given: what the front
  // end would have shown.
  std::vector<std::wstring> messages;
  int openFiles = 0;

  bool Called(Op op) const;
  int Count(Op op) const;
  // The position of the first call of `op` on `name` in `calls`, or -1.
  int IndexOf(Op op, const std::string& name) const;

  bool FindFirstEntry(const std::string& path) override;
  void DeleteFileAt(const std::string& path) override;
  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override;
  std::string ReadWholeFile(const std::string& path) override;
  void WriteWholeFile(const std::string& path, const std::string& content) override;
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  std::unique_ptr<vek::FolderLock> LockFolder(const std::string& folder) override;

  // Used by the record files this platform hands out.
  void Enter(Op op, const std::string& path);

 private:
  vek::Platform& real_;
  std::map<Op, int> counts_;
  struct Failure {
    int at;
    bool onward;
    std::wstring description;
    bool foreign = false;
  };
  std::map<Op, Failure> failures_;
};

// Keeps the message of a failed outcome, as a front end would show it, and gives
// the outcome's result.
bool Shown(RecordingPlatform& platform, const vek::StoreOutcome& outcome);

}  // namespace vektest
