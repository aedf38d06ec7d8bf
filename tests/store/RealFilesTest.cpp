// A whole load and update against what real files do under Windows: a
// connection file that cannot be written, a folder in which nothing can be
// created, and a temporary file that another process holds open. Then the
// obstacle is removed and the same store must succeed.
//
// The tests run as root under Wine, for whom neither mode bits nor the
// read-only attribute stop a write: the Linux immutable flag (chattr +i) does.
#include <windows.h>

#include <memory>

#include "SystemPlatform.h"
#include "WholeRun.h"

namespace {

// The Linux path of a Windows one, from Wine's own kernel32.
std::string UnixPath(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(path.c_str());
  if (unix == nullptr) return {};
  std::string result(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

bool CanWriteFile(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool CanCreateIn(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\sonda.tmp";
  const HANDLE h =
      CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Sets the immutable flag on a file or folder for as long as it lives. Wine
// starts Linux programs but gives no handle to wait on, so the effect is awaited.
class Immutable {
 public:
  Immutable(std::wstring path, bool folder) : path_(std::move(path)), folder_(folder) { Set(true); }
  ~Immutable() { Lift(); }
  void Lift() {
    if (set_) Set(false);
  }
  bool Holds() const { return folder_ ? !CanCreateIn(path_) : !CanWriteFile(path_); }

 private:
  void Set(bool on) {
    std::string command = std::string("/usr/bin/chattr ") + (on ? "+i " : "-i ") + UnixPath(path_);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    for (int i = 0; i < 200 && Holds() != on; ++i) Sleep(25);
    set_ = Holds();
  }

  std::wstring path_;
  bool folder_;
  bool set_ = false;
};

// Another process that opens a file with no sharing at all, until released.
class Holder {
 public:
  explicit Holder(const std::wstring& path) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring holder(self);
    holder = holder.substr(0, holder.find_last_of(L'\\') + 1) + L"hold_file.exe";
    // Named after this process: tests run side by side, each with its own holder.
    const std::wstring name = L"Local\\vekdns-holder-" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str());
    std::wstring command = L"\"" + holder + L"\" \"" + path + L"\" " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      CloseHandle(process_.hThread);
      const HANDLE both[] = {ready_, process_.hProcess};
      started_ = WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
    }
  }
  ~Holder() { Release(); }
  bool Started() const { return started_; }
  void Release() {
    if (process_.hProcess != nullptr) {
      SetEvent(release_);
      if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      process_.hProcess = nullptr;
    }
    for (HANDLE* event : {&ready_, &release_}) {
      if (*event != nullptr) CloseHandle(*event);
      *event = nullptr;
    }
  }

 private:
  PROCESS_INFORMATION process_{};
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  bool started_ = false;
};

class RealFiles : public ::testing::Test {
 protected:
  RealFiles() : system_(vektest::MakeSystemPlatform()), platform(*system_), store(platform) {
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  }

  std::wstring Cfg() const { return folder.Text() + L"\\Vekconex.cfg"; }
  std::wstring Tmp() const { return folder.Text() + L"\\Vekconex.tmp"; }

  vektest::WholeRunResult Run() { return vektest::RunLoadAndUpdate(store, platform, folder.Text()); }

  // With the obstacle gone, the same store in the same process succeeds.
  void ExpectSecondAttemptSucceeds() {
    const vektest::WholeRunResult again = Run();
    EXPECT_TRUE(again.succeeded);
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
    EXPECT_FALSE(std::filesystem::exists(folder.File("Vekconex.tmp")));
  }

  vektest::TempFolder folder;
  std::string before;

 private:
  std::unique_ptr<vek::Platform> system_;

 protected:
  vektest::RecordingPlatform platform;
  vek::ConnectionStore store;
};

// The library cannot replace the file: the load's write-back changes nothing and
// so checks out, the update's does not and is reported, with the file as it was.
TEST_F(RealFiles, ReadOnlyConnectionFile) {
  Immutable readOnly(Cfg(), false);
  ASSERT_TRUE(readOnly.Holds());
  const vektest::WholeRunResult run = Run();
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.message.rfind(L"Ha ocurrido el siguiente error al actualizar la configuración del VEK \r\n", 0), 0u);
  EXPECT_NE(run.message.find(vek::describe::NotVerified(Cfg())), std::wstring::npos);
  EXPECT_NE(run.message.find(vek::describe::Restored()), std::wstring::npos);
  const vektest::WholeRunVerdict verdict = vektest::CheckWholeRun(folder, run, before, true);
  EXPECT_FALSE(verdict.keptPlaintext);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
  readOnly.Lift();
  ExpectSecondAttemptSucceeds();
}

// Nothing can be created in the folder: the decrypt leaves no plaintext, and the
// load stops before anything is written.
TEST_F(RealFiles, ReadOnlyFolder) {
  Immutable readOnly(folder.Text(), true);
  ASSERT_TRUE(readOnly.Holds());
  const vektest::WholeRunResult run = Run();
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.message, L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n" +
                             vek::describe::NotDecrypted(Cfg()));
  vektest::CheckWholeRun(folder, run, before, true);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
  readOnly.Lift();
  ExpectSecondAttemptSucceeds();
}

// A leftover temporary file that another process holds open cannot be deleted
// before the decrypt: the program would end with its final report, having
// written nothing.
TEST_F(RealFiles, TemporaryFileHeldOpenByAnotherProcess) {
  vektest::WriteBytes(folder.File("Vekconex.tmp"), "restos de un intento anterior");
  Holder holder(Tmp());
  ASSERT_TRUE(holder.Started());
  const vektest::WholeRunResult run = Run();
  EXPECT_TRUE(run.untrapped);
  vektest::CheckWholeRun(folder, run, before, true);
  holder.Release();
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.tmp")), "restos de un intento anterior");
  ExpectSecondAttemptSucceeds();
}

// The same, once the load has run: the update's own leftover delete fails,
// inside its trap, and the connections the load wrote back stay.
TEST_F(RealFiles, TemporaryFileHeldOpenDuringTheUpdate) {
  ASSERT_TRUE(Shown(platform, store.LoadConnections(folder.Text(), vektest::kTestKey)));
  const std::string afterLoad = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  vektest::WriteBytes(folder.File("Vekconex.tmp"), "restos");
  Holder holder(Tmp());
  ASSERT_TRUE(holder.Started());
  EXPECT_FALSE(Shown(platform, store.UpdateConnections(folder.Text(), vektest::kWholeRunHost, vektest::kTestKey)));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find(vek::describe::PlaintextLeft(Tmp())), std::wstring::npos);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), afterLoad);
  holder.Release();
  ExpectSecondAttemptSucceeds();
}

}  // namespace
