/*
 * Stands between the store and a real platform in tests: logs the calls, passes them on, and can
 * make a chosen one fail or end the process there. The platform methods, and the wrappers round
 * the files and work folders they hand out, first go through Enter, which logs the call, throws a
 * planned failure before the real call is reached, or returns true when the process is to end
 * here. The caller then runs Cut, in some cases after part or all of the real work. The wrappers
 * keep a reference to the RecordingPlatform and share its log, so it must outlive them.
 */
#include "RecordingPlatform.h"

#include <stdexcept>

#include "StoreFailure.h"

namespace vektest {

namespace {

// Cuts at either separator, so "a\b.cfg" and "a/b.cfg" both give "b.cfg"; a path that ends in a
// separator gives an empty name.
std::string NameOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

class RecordingFile final : public vek::RecordFile {
 public:
  RecordingFile(RecordingPlatform& owner, std::unique_ptr<vek::RecordFile> real, std::string path)
      : owner_(owner), real_(std::move(real)), path_(std::move(path)) {
    // Reached once the real open has succeeded; an open that throws leaves the count as it was.
    ++owner_.openFiles;
  }
  ~RecordingFile() override {
    // Covers a file dropped without Close, and one whose Close threw before open_ was cleared; the
    // flag keeps the count from going down twice for one file.
    if (open_) --owner_.openFiles;
  }
  std::uint64_t Length() override {
    if (owner_.Enter(Op::Length, path_)) owner_.Cut();
    return real_->Length();
  }
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    if (owner_.Enter(Op::ReadAt, path_)) owner_.Cut();
    real_->ReadAt(offset, buffer, size);
  }
  void Append(const unsigned char* data, std::size_t size) override {
    if (owner_.Enter(Op::Append, path_)) owner_.Cut();
    real_->Append(data, size);
  }
  void Close() override {
    const bool cut = owner_.Enter(Op::Close, path_);
    real_->Close();
    if (cut) owner_.Cut(path_);  // the records gathered go out at the close
    open_ = false;
    --owner_.openFiles;
  }

 private:
  RecordingPlatform& owner_;
  std::unique_ptr<vek::RecordFile> real_;
  std::string path_;
  bool open_ = true;
};

class RecordingOwnFile final : public vek::OwnFile {
 public:
  RecordingOwnFile(RecordingPlatform& owner, std::unique_ptr<vek::OwnFile> real, std::string path)
      : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
  void Write(const std::string& content) override {
    if (owner_.Enter(Op::OwnWrite, path_)) {
      // The cut leaves a half-written file: of 11 bytes the first 5 are written, and the process
      // ends before the rest.
      real_->Write(content.substr(0, content.size() / 2));
      owner_.Cut();
    }
    real_->Write(content);
  }
  std::string Read() override {
    if (owner_.Enter(Op::OwnRead, path_)) owner_.Cut();
    return real_->Read();
  }
  void Replace(const std::string& target) override {
    // Logged under the target's name, not the file's own, so a search with IndexOf must ask for
    // the target. TakeName does the same.
    if (owner_.Enter(Op::OwnReplace, target)) owner_.Cut();
    real_->Replace(target);
  }
  bool TakeName(const std::string& target, const std::string& model) override {
    if (owner_.Enter(Op::OwnTakeName, target)) owner_.Cut();
    return real_->TakeName(target, model);
  }
  void Delete() override {
    // path_ stays the name the file was created or opened under, even after a successful TakeName,
    // so that is the name logged here.
    if (owner_.Enter(Op::OwnDelete, path_)) owner_.Cut();
    real_->Delete();
  }

 private:
  RecordingPlatform& owner_;
  std::unique_ptr<vek::OwnFile> real_;
  std::string path_;
};

class RecordingWorkFolder final : public vek::WorkFolder {
 public:
  RecordingWorkFolder(RecordingPlatform& owner, std::unique_ptr<vek::WorkFolder> real)
      : owner_(owner), real_(std::move(real)) {}
  const std::string& Path() const override { return real_->Path(); }
  void Remove() override {
    if (owner_.Enter(Op::RemoveWorkFolder, real_->Path())) owner_.Cut();
    real_->Remove();
  }

 private:
  RecordingPlatform& owner_;
  std::unique_ptr<vek::WorkFolder> real_;
};

// Indexed by the value of Op, so the order must be that of its enumerators. The assertion below
// catches a missing or extra name, but not two that are swapped.
constexpr const char* kOpNames[] = {
    "FindFirstEntry", "ListEntries", "ShortPathName", "Inspect",        "ReadWholeFile",    "OpenRecordFile",
    "Length",         "ReadAt",      "Append",        "Close",          "CreateOwnFile",    "OpenOwnFile",
    "OwnWrite",       "OwnRead",     "OwnReplace",    "OwnTakeName",    "OwnDelete",        "RemoveEntry",
    "ReadLeftover",   "ClaimFolder",
    "MakeWorkFolder", "RemoveWorkFolder", "ProgramsRunningIn", "DecryptFile", "EncryptFile"};
static_assert(std::size(kOpNames) == kOpCount, "every call has its name");

}  // namespace

const char* NameOf(Op op) { return kOpNames[static_cast<int>(op)]; }

// nth counts from now, starting at 1: after two calls of op, nth 1 gives 2 + 1 = 3, and the third
// call fails. An op has one plan at a time; a new one from here, FailFrom or ThrowForeignOn
// replaces it.
void RecordingPlatform::FailOn(Op op, int nth, std::wstring description, vek::Reason reason) {
  failures_[op] = {counts_[op] + nth, false, std::move(description), false, reason};
}

// Counts as FailOn does, but the calls of op after the nth fail as well.
void RecordingPlatform::FailFrom(Op op, int nth, std::wstring description, vek::Reason reason) {
  failures_[op] = {counts_[op] + nth, true, std::move(description), false, reason};
}

// Throws something other than a StoreFailure, to show how the store copes with an exception it
// does not expect.
void RecordingPlatform::ThrowForeignOn(Op op, int nth) { failures_[op] = {counts_[op] + nth, false, {}, true}; }

void RecordingPlatform::CutAt(int nth, std::function<std::filesystem::path(const std::string&)> host,
                              std::function<void()> die) {
  // Counts calls of all kinds together: with 10 in the log, nth 3 ends the process at the 13th,
  // whatever that call is.
  cutAt_ = static_cast<int>(calls.size()) + nth;
  host_ = std::move(host);
  die_ = std::move(die);
}

bool RecordingPlatform::Enter(Op op, const std::string& path) {
  // Logged before a failure can be thrown, so Called, Count and IndexOf also see the calls that
  // failed.
  calls.push_back({op, NameOf(path)});
  const int count = ++counts_[op];
  const auto failure = failures_.find(op);
  // A single failure matches one count and lets later calls through; an onward one goes on
  // matching. This comes before the test for the cut, so where both fall on the same call the
  // failure wins and the process goes on.
  if (failure != failures_.end() &&
      (failure->second.at == count || (failure->second.onward && count > failure->second.at))) {
    if (failure->second.foreign) throw std::runtime_error("a fault the store did not foresee");
    throw vek::StoreFailure(failure->second.description, failure->second.reason);
  }
  // Zero means no cut is planned.
  return cutAt_ != 0 && static_cast<int>(calls.size()) == cutAt_;
}

void RecordingPlatform::Cut(const std::string& halve) {
  if (!halve.empty()) {
    // The error code keeps a missing file from throwing, so the process still ends. A file of 101
    // bytes is left with 50.
    std::error_code error;
    const std::filesystem::path file = host_(halve);
    const auto size = std::filesystem::file_size(file, error);
    if (!error) std::filesystem::resize_file(file, size / 2, error);
  }
  die_();
  std::abort();  // `die` must not return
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

// Finds the first such call, or -1. The log holds last parts of paths, so name must be a bare file
// name; comparing two indexes tells which call came first.
int RecordingPlatform::IndexOf(Op op, const std::string& name) const {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == op && calls[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool RecordingPlatform::FindFirstEntry(const std::string& path) {
  if (Enter(Op::FindFirstEntry, path)) Cut();
  return real_.FindFirstEntry(path);
}

std::vector<vek::FolderEntry> RecordingPlatform::ListEntries(const std::string& folder, const std::string& prefix) {
  if (Enter(Op::ListEntries, folder)) Cut();
  return real_.ListEntries(folder, prefix);
}

std::wstring RecordingPlatform::ShortPathName(const std::wstring& path) {
  if (Enter(Op::ShortPathName, {})) Cut();
  const auto given = shortNames.find(path);
  // The test's own answer comes first, matched on the exact spelling of the path; the real
  // platform is asked for the rest.
  return given != shortNames.end() ? given->second : real_.ShortPathName(path);
}

vek::FileFacts RecordingPlatform::Inspect(const std::string& path, bool toReplace) {
  if (Enter(Op::Inspect, path)) Cut();
  vek::FileFacts facts = real_.Inspect(path, toReplace);
  // Can add "in use" to what the real platform found, but does not take it away.
  facts.inUse = facts.inUse || heldOpen.count(path) != 0;
  return facts;
}

std::string RecordingPlatform::ReadWholeFile(const std::string& path) {
  if (Enter(Op::ReadWholeFile, path)) Cut();
  return real_.ReadWholeFile(path);
}

std::unique_ptr<vek::RecordFile> RecordingPlatform::OpenRecordFile(const std::string& path) {
  if (Enter(Op::OpenRecordFile, path)) Cut();
  return std::make_unique<RecordingFile>(*this, real_.OpenRecordFile(path), path);
}

std::unique_ptr<vek::OwnFile> RecordingPlatform::CreateOwnFile(const std::string& path) {
  if (Enter(Op::CreateOwnFile, path)) Cut();
  std::unique_ptr<vek::OwnFile> real = real_.CreateOwnFile(path);
  // No file was created because the name is taken; the null must reach the store as it is, not
  // inside a wrapper.
  if (!real) return nullptr;
  return std::make_unique<RecordingOwnFile>(*this, std::move(real), path);
}

std::unique_ptr<vek::OwnFile> RecordingPlatform::OpenOwnFile(const std::string& path) {
  if (Enter(Op::OpenOwnFile, path)) Cut();
  return std::make_unique<RecordingOwnFile>(*this, real_.OpenOwnFile(path), path);
}

bool RecordingPlatform::RemoveEntry(const std::string& folder, const std::string& relative) {
  if (Enter(Op::RemoveEntry, relative)) Cut();
  return real_.RemoveEntry(folder, relative);
}

vek::LeftoverRead RecordingPlatform::ReadLeftover(const std::string& folder, const std::string& workName,
                                                 const std::string& fileName) {
  // Enter keeps the last part, so the log shows fileName without the work folder.
  if (Enter(Op::ReadLeftover, workName + "\\" + fileName)) Cut();
  return real_.ReadLeftover(folder, workName, fileName);
}

std::unique_ptr<vek::FolderClaim> RecordingPlatform::ClaimFolder(const std::string& folder) {
  if (Enter(Op::ClaimFolder, folder)) Cut();
  // Handed out unwrapped: the claim is logged, its release is not.
  return real_.ClaimFolder(folder);
}

std::unique_ptr<vek::WorkFolder> RecordingPlatform::MakeWorkFolder(const std::string& folder,
                                                                   vek::WorkFolderName nameFor) {
  if (Enter(Op::MakeWorkFolder, folder)) Cut();
  return std::make_unique<RecordingWorkFolder>(*this, real_.MakeWorkFolder(folder, nameFor));
}

vek::ProgramsInFolder RecordingPlatform::ProgramsRunningIn(const std::wstring& folder) {
  std::string named;
  // The log holds narrow text, so characters beyond ASCII become "?": a folder "Años" is logged as
  // "A?os".
  for (const wchar_t c : folder) named += c < 0x80 ? static_cast<char>(c) : '?';
  if (Enter(Op::ProgramsRunningIn, named)) Cut();
  // The test's answer alone, never the system's: what else runs on the
  // machine meanwhile (under Wine, the other tests' processes) is none of
  // the store's tests' business. The end-to-end tests ask the system.
  vek::ProgramsInFolder found;
  // Enter has already logged this call, so Count includes it: with runningFrom 2, the first call
  // finds nothing running and the second gets the test's list.
  if (Count(Op::ProgramsRunningIn) >= runningFrom) found.running = running;
  found.unasked = unasked;
  return found;
}

void RecordingPlatform::CallDecryptFile(const std::string& source, const std::string& destination,
                                        const std::string& key) {
  // The cut waits for the real call, then halves what it wrote. Should the real call throw, the
  // process does not end here. The log has the source's name, while Cut works on the destination.
  const bool cut = Enter(Op::DecryptFile, source);
  real_.CallDecryptFile(source, destination, key);
  if (cut) Cut(destination);
}

void RecordingPlatform::CallEncryptFile(const std::string& source, const std::string& destination,
                                        const std::string& key) {
  // Unlike decryption, logged under the destination's name.
  const bool cut = Enter(Op::EncryptFile, destination);
  real_.CallEncryptFile(source, destination, key);
  if (cut) Cut(destination);
}

bool Shown(RecordingPlatform& platform, const vek::StoreOutcome& outcome) {
  // Both lists grow together, so the same index in messages and reasons belongs to the same failed
  // outcome; a success adds nothing.
  if (!outcome) {
    platform.messages.push_back(outcome.Message());
    platform.reasons.push_back(outcome.reason);
  }
  return outcome.succeeded;
}

}  // namespace vektest
