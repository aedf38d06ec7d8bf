// Wraps the real platform: records what the store asks of it, keeps its message
// boxes instead of showing them, counts open files, fails any chosen call, and
// ends the whole process at a chosen call, as a power cut or a killed run would.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ConnectionStore.h"
#include "Platform.h"
#include "StoreFailure.h"

namespace vektest {

enum class Op {
  FindFirstEntry,
  ListEntries,
  ShortPathName,
  Inspect,
  ReadWholeFile,
  OpenRecordFile,
  Length,
  ReadAt,
  Append,
  Close,
  CreateOwnFile,
  OpenOwnFile,
  OwnWrite,
  OwnRead,
  OwnReplace,
  OwnTakeName,
  OwnDelete,
  RemoveEntry,
  ReadLeftover,
  ClaimFolder,
  MakeWorkFolder,
  RemoveWorkFolder,
  ProgramsRunningIn,
  DecryptFile,
  EncryptFile
};
inline constexpr int kOpCount = static_cast<int>(Op::EncryptFile) + 1;
const char* NameOf(Op op);

struct Call {
  Op op;
  std::string name;  // the last part of the path the call was about
};

class RecordingPlatform final : public vek::Platform {
 public:
  explicit RecordingPlatform(vek::Platform& real) : real_(real) {}
  // Given another recording platform, this one wraps it; none is ever copied.
  explicit RecordingPlatform(RecordingPlatform& wrapped) : RecordingPlatform(static_cast<vek::Platform&>(wrapped)) {}
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;

  // The nth call (from 1) of `op` from now on throws StoreFailure(description, reason) instead of running.
  void FailOn(Op op, int nth = 1, std::wstring description = L"fallo provocado por la prueba",
              vek::Reason reason = vek::Reason::FileError);
  // Every call of `op` from the nth on fails.
  void FailFrom(Op op, int nth, std::wstring description, vek::Reason reason = vek::Reason::FileError);
  // The nth call of `op` from now on throws an exception that is not the store's
  // own, as a fault nobody foresaw would.
  void ThrowForeignOn(Op op, int nth = 1);
  // The fault is gone: every call runs again.
  void ClearFailures() { failures_.clear(); }

  // The nth call of any kind from now on is the process's last: a call that
  // writes a file writes the first half of it (the library's calls and a
  // record file's close, whose records go out then, write all of it and then
  // the file is cut to half), every other one does nothing, and then `die`
  // runs, which must not return. `host` gives a path as the test's own file
  // calls take it.
  void CutAt(int nth, std::function<std::filesystem::path(const std::string&)> host, std::function<void()> die);

  std::vector<Call> calls;
  // The messages of the failed outcomes that Shown() was given: what the front
  // end would have shown.
  std::vector<std::wstring> messages;
  std::vector<vek::Reason> reasons;  // and their reasons
  int openFiles = 0;
  // Answers of the platform that a test sets: short names of paths, and files
  // that another program holds open.
  std::map<std::wstring, std::wstring> shortNames;
  std::set<std::string> heldOpen;
  // Programs that run from VEK's folder, as ProgramsRunningIn gives them from
  // its `runningFrom`th call on (before it, none), with `unasked` processes
  // that could not be asked at every call; the wrapped platform is not asked.
  std::vector<vek::RunningProgram> running;
  int runningFrom = 1;
  int unasked = 0;

  bool Called(Op op) const;
  int Count(Op op) const;
  // The position of the first call of `op` on `name` in `calls`, or -1.
  int IndexOf(Op op, const std::string& name) const;

  bool FindFirstEntry(const std::string& path) override;
  std::vector<vek::FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override;
  std::wstring ShortPathName(const std::wstring& path) override;
  vek::FileFacts Inspect(const std::string& path, bool toReplace) override;
  std::string ReadWholeFile(const std::string& path) override;
  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override;
  std::unique_ptr<vek::OwnFile> CreateOwnFile(const std::string& path) override;
  std::unique_ptr<vek::OwnFile> OpenOwnFile(const std::string& path) override;
  bool RemoveEntry(const std::string& folder, const std::string& relative) override;
  vek::LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                                 const std::string& fileName) override;
  std::unique_ptr<vek::FolderClaim> ClaimFolder(const std::string& folder) override;
  std::unique_ptr<vek::WorkFolder> MakeWorkFolder(const std::string& folder, vek::WorkFolderName nameFor) override;
  vek::ProgramsInFolder ProgramsRunningIn(const std::wstring& folder) override;
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;

  // Used by the files and folders this platform hands out. True when this call
  // is the one to cut the run at.
  bool Enter(Op op, const std::string& path);
  // The cut: the file at `path`, if given, is cut to half its length; then the end.
  [[noreturn]] void Cut(const std::string& halve = {});

 private:
  vek::Platform& real_;
  std::map<Op, int> counts_;
  struct Failure {
    int at;
    bool onward;
    std::wstring description;
    bool foreign = false;
    vek::Reason reason = vek::Reason::FileError;
  };
  std::map<Op, Failure> failures_;
  int cutAt_ = 0;  // in calls.size(); 0: none
  std::function<std::filesystem::path(const std::string&)> host_;
  std::function<void()> die_;
};

// Keeps the message of a failed outcome, as a front end would show it, and gives
// the outcome's result.
bool Shown(RecordingPlatform& platform, const vek::StoreOutcome& outcome);

}  // namespace vektest
