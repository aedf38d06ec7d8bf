/*
 * Drives a real VekDns.exe from outside, as a user would, and reports what its windows show.
 * Constructing a run builds a scratch folder with its own copy of the program; Start launches that
 * copy and keeps its process and main window, which the later steps rely on. From there each step
 * polls for a window of that process, clicks or types, then waits for the visible effect before
 * the next step begins. A wait that runs out throws with a description of what was on screen.
 * Pictures taken along the way go to the artifacts folder under the test's name.
 */
#include "VekDnsRun.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

#include "AnsiText.h"
#include "Fixtures.h"
#include "Rewrite.h"
#include "Utf8Text.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vektest::Utf8;

namespace {

// Where CMake put what is tested, as Wine paths.
const fs::path kProgram = fs::path(VEKDNS_E2E_PROGRAM).make_preferred();
const fs::path kCipherLibrary = fs::path(VEKDNS_E2E_CIPHER_LIBRARY).make_preferred();
const fs::path kArtifacts = fs::path(VEKDNS_E2E_ARTIFACTS).make_preferred();
const fs::path kWorkFolder = fs::path(VEKDNS_E2E_WORK).make_preferred();

// Ordinal comparison that ignores case, so "Instalacion" equals "instalacion" whatever the locale.
// The -1 lengths make it compare whole strings up to their terminators, not prefixes.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Memory in another process, for the tree view messages that take pointers.
class RemoteMemory {
 public:
  // Pointers sent with a tree view message are followed in the process that owns the window, so
  // the block is allocated there. Access is limited to what allocating, reading and writing memory
  // need.
  RemoteMemory(HWND owner, std::size_t size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(owner, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) throw std::runtime_error("no memory in the program's process for reading its tree view");
  }
  ~RemoteMemory() {
    // MEM_RELEASE gives back the whole block and requires a size of 0.
    VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  // A copy would free the same block and close the same handle twice.
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  // The address means something only in the other process: pass it in a message or to Write and
  // Read, never dereference it here.
  char* At(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
  void Write(const void* data, std::size_t size, std::size_t offset = 0) const {
    WriteProcessMemory(process_, At(offset), data, size, nullptr);
  }
  void Read(void* data, std::size_t size, std::size_t offset = 0) const {
    ReadProcessMemory(process_, At(offset), data, size, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

// Sends with a limit of 5 s, so a hung program cannot hang the test. Without an answer the result
// is 0, which callers read as no item or as not expanded, and their own polling asks again.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

// Root and caret queries need no starting item; for TVGN_CHILD, `from` is the parent. Null means
// there is no such item.
HTREEITEM TreeItem(HWND tree, WPARAM which, HTREEITEM from = nullptr) {
  return reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(from)));
}

std::wstring TreeItemText(HWND tree, HTREEITEM item) {
  if (!item) return L"(nothing)";
  constexpr std::size_t kChars = 260;
  // One remote block holds both parts: the request at offset 0 and the text buffer right after it,
  // at sizeof(TVITEMW).
  RemoteMemory memory(tree, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
  TVITEMW request = {};
  request.mask = TVIF_TEXT;
  request.hItem = item;
  // This must be the remote address, since the tree writes the text from inside its own process.
  request.pszText = reinterpret_cast<wchar_t*>(memory.At(sizeof(TVITEMW)));
  request.cchTextMax = kChars;
  memory.Write(&request, sizeof request);
  const wchar_t empty = L'\0';
  memory.Write(&empty, sizeof empty, sizeof(TVITEMW));
  Ask(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.At(0)));
  wchar_t text[kChars] = {};
  memory.Read(text, sizeof text, sizeof(TVITEMW));
  // Guarantees an end within the array before it is turned into a string; longer texts are cut to
  // 259 characters.
  text[kChars - 1] = L'\0';
  return text;
}

// The TRUE asks for the rectangle of the item's text alone, so the point falls on the label and
// not on the empty rest of the row. A rectangle from (20, 40) to (100, 56) gives (60, 48) in the
// tree, which is then turned into screen coordinates for the mouse.
POINT TreeItemCentre(HWND tree, HTREEITEM item) {
  RemoteMemory memory(tree, sizeof(RECT));
  RECT r = {};
  memory.Write(&item, sizeof item);  // TVM_GETITEMRECT takes the item where the rectangle goes
  Ask(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(memory.At(0)));
  memory.Read(&r, sizeof r);
  POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tree, &centre);
  return centre;
}

// The answer is masked again so that other state bits cannot pass for an expanded item.
bool Expanded(HWND tree, HTREEITEM item) {
  return (Ask(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// The tree's type-ahead adds a key to what was typed before unless a pause
// (450 ms in Wine) came first; each name typed here starts a search of its own.
std::chrono::steady_clock::time_point lastTyped;

// Waits out what is left of 600 ms since the last typing ended: a call 200 ms after it sleeps 400
// ms. The time is taken after TypeText, so the pause counts from the last key and not from the
// first.
void TypeSearch(const std::wstring& name) {
  const auto quiet = lastTyped + 600ms;
  if (std::chrono::steady_clock::now() < quiet) std::this_thread::sleep_until(quiet);
  TypeText(name);
  lastTyped = std::chrono::steady_clock::now();
}

// Moves the tree's selection to the visible item called `name` by typing it.
void SelectByTyping(HWND tree, const std::wstring& name) {
  // Up to three tries of 3 s each. The whole caption must match, so a selection that has only
  // reached an item with the same beginning does not count.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TypeSearch(name);
    if (WaitUntil([&] { return SameText(TreeItemText(tree, TreeItem(tree, TVGN_CARET)), name); }, 3s)) return;
  }
  throw TimedOut("typing \"" + Utf8(name) + "\" in the folder tree did not select it; the tree shows \"" +
                 Utf8(TreeItemText(tree, TreeItem(tree, TVGN_CARET))) + "\"");
}

bool IsMainWindow(HWND window) { return ClassOf(window) == L"frmSearchPath"; }

// #32770 is the system's class for dialogs. A disabled one is passed over: it is waiting behind a
// modal window of its own and cannot take clicks.
bool IsDialog(HWND window) { return ClassOf(window) == L"#32770" && IsWindowEnabled(window); }

bool IsFolderDialog(HWND window) { return IsDialog(window) && FirstChildOfClass(window, L"SysTreeView32"); }

// A message box keeps its text in a control with id 0xFFFF. Ruling out a tree keeps this test and
// IsFolderDialog from both accepting the same window.
bool IsMessageBox(HWND window) {
  return IsDialog(window) && !FirstChildOfClass(window, L"SysTreeView32") && ChildWithId(window, 0xFFFF);
}

// Button captions carry an & before their access key; without it "&No" compares equal to "No".
std::wstring WithoutMnemonic(std::wstring caption) {
  caption.erase(std::remove(caption.begin(), caption.end(), L'&'), caption.end());
  return caption;
}

// The names of parameterised tests contain slashes, which would act as folder separators in a
// picture's file name: "A/B.C/0" becomes "A_B.C_0".
std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "fuera-de-prueba";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

}  // namespace

// This is plaintext; MakeInstallation seals it when it writes the file.
std::string TwoConnections() { return vektest::Plaintext({vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP")}); }

std::string TwoConnectionsRewritten() { return vektest::Rewritten(TwoConnections(), std::wstring_view(kHost)); }

std::string SettingsText(std::wstring_view host) {
  return "[VEK]\r\nDnsHostName=" + Utf8(host) + "\r\nFileCipherKey=" + vektest::kTestKey + "\r\n";
}

std::string Shown(std::wstring_view text, const std::string& secret) {
  std::string shown = Utf8(text);
  for (const std::string& key : {std::string(vektest::kTestKey), secret}) {
    // An empty key would be found at every position, and the loop below would never end.
    if (key.empty()) continue;
    for (auto at = shown.find(key); at != std::string::npos; at = shown.find(key, at)) {
      shown.replace(at, key.size(), "********");
    }
  }
  return shown;
}

VekDnsRun::VekDnsRun() {
  // This test's pictures of an earlier run go first, so that all of them are of this one.
  std::error_code ignored;
  // The closing hyphen keeps a test called "S.Click" from deleting the pictures of "S.ClickTwice".
  const std::string prefix = CurrentTestName() + "-";
  for (const auto& entry : fs::directory_iterator(kArtifacts, ignored)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path(), ignored);
  }
  // The fixed ending after the number matters: "12" begins "123", but "12-pruebas" does not begin
  // "123-pruebas".
  std::random_device random;
  // Names the folder tree finds by typing: no one is the beginning of another.
  root_ = kWorkFolder / ("vekdns-e2e-" + std::to_string(random()) + "-pruebas");
  fs::remove_all(root_);
  program_ = root_ / "programa";
  fs::create_directories(program_);
  fs::copy_file(kProgram, program_ / "VekDns.exe");
  fs::copy_file(kCipherLibrary, program_ / "VEK.dll");
  vektest::WriteBytes(SettingsFile(), SettingsText());
}

VekDnsRun::~VekDnsRun() {
  if (processInfo_.hProcess) {
    if (Running()) {
      TerminateProcess(processInfo_.hProcess, 99);
      // The executable and its loaded library cannot be deleted until the process is really gone,
      // and TerminateProcess returns before that.
      WaitForSingleObject(processInfo_.hProcess, 5000);
    }
    CloseHandle(processInfo_.hThread);
    CloseHandle(processInfo_.hProcess);
  }
  std::error_code ignored;
  // Retried for up to 3 s, because files may stay in use for a moment after the process ends.
  WaitUntil([&] { return fs::remove_all(root_, ignored) != static_cast<std::uintmax_t>(-1) && !fs::exists(root_); },
            3s);
}

// Removes only this run's copy; the built library that other runs copy from stays.
void VekDnsRun::RemoveCipherLibrary() { fs::remove(program_ / "VEK.dll"); }

// With false and nullopt the result is an empty folder. The connections come in as plaintext and
// are sealed here. Calling again with the same name reuses the folder and leaves files it does not
// rewrite.
fs::path VekDnsRun::MakeInstallation(const std::string& name, bool withSettingsFile,
                                     std::optional<std::string> connectionsPlaintext) {
  const fs::path folder = root_ / name;
  fs::create_directories(folder);
  if (withSettingsFile) vektest::WriteBytes(folder / "Vekconf.cfg", "[VEK]\r\nServidor=10.0.0.1\r\n");
  if (connectionsPlaintext) vektest::WriteBytes(folder / "Vekconex.cfg", vektest::Sealed(*connectionsPlaintext));
  return folder;
}

void VekDnsRun::Start(const fs::path& currentFolder) {
  // A run after one that has ended: the earlier one's handles go first.
  if (processInfo_.hProcess) {
    if (Running()) throw std::logic_error("VekDns.exe started again while it still runs");
    CloseHandle(processInfo_.hThread);
    CloseHandle(processInfo_.hProcess);
    processInfo_ = {};
    main_ = nullptr;
  }
  // The full path is given both as the program and, quoted against spaces, as the command line, so
  // `currentFolder` plays no part in finding the executable. The command line is a separate
  // writable string because CreateProcessW may modify it.
  const std::wstring exe = (program_ / "VekDns.exe").wstring();
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // The program gets this process's environment: VEK_STANDIN_FORMAT, which
  // CTest sets for the bare round, reaches its VEK.dll as it reaches Sealed here.
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, currentFolder.c_str(),
                      &startup, &processInfo_)) {
    throw std::runtime_error("VekDns.exe did not start (error " + std::to_string(GetLastError()) + ")");
  }
  // Needs the process id that CreateProcessW has just stored, since only windows of that process
  // are searched.
  main_ = FindWindowWhere(IsMainWindow, 20s, "the main window");
  Snapshot(main_, "ventana");
}

// A wait of zero only asks: a timeout means the process has not ended. Before the first Start
// there is no handle and the answer is false.
bool VekDnsRun::Running() const {
  return processInfo_.hProcess && WaitForSingleObject(processInfo_.hProcess, 0) == WAIT_TIMEOUT;
}

// Empty means still running when the time was up. The handle stays open, so the exit code can be
// asked for again.
std::optional<DWORD> VekDnsRun::WaitForExit(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(processInfo_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return {};
  DWORD code = 0;
  GetExitCodeProcess(processInfo_.hProcess, &code);
  return code;
}

// These are looked up on each call from the current main window, so they follow a restart; the
// button and the label are searched for inside the frame.
HWND VekDnsRun::Frame() const { return ChildWithId(main_, 101); }
HWND VekDnsRun::Button() const { return ChildWithId(Frame(), 102); }
HWND VekDnsRun::Label() const { return ChildWithId(Frame(), 103); }

void VekDnsRun::Activate() {
  // The frame's caption row, right of its text: no control there.
  const RECT frame = ScreenRectOf(Frame());
  ClickAt({(frame.left + frame.right) / 2, frame.top + 4});
  // Being in front is not enough: keys reach the browse button only once it also has the focus.
  if (!WaitUntil([&] { return GetForegroundWindow() == main_ && FocusOf(main_) == Button(); }, 5s)) {
    throw TimedOut("the main window did not become active with the focus on the browse button within 5 s");
  }
}

// Polls until a window matches or the process ends, so a crash is reported at once with its exit
// code instead of after the full timeout. If several windows match, the last one listed is taken.
HWND VekDnsRun::FindWindowWhere(bool (*matches)(HWND), std::chrono::milliseconds timeout, const char* what) {
  HWND found = nullptr;
  bool ended = false;
  WaitUntil(
      [&] {
        for (HWND window : VisibleWindowsOf(ProcessId())) {
          if (matches(window)) found = window;
        }
        // Read after the windows, and `found` is tested first below, so a window seen in the same
        // pass still counts.
        ended = !Running();
        return found || ended;
      },
      timeout);
  if (found) return found;
  if (ended) {
    // The process is known to have ended, so a wait of 0 ms does yield a code to dereference.
    throw TimedOut(std::string("VekDns.exe ended (exit code ") + std::to_string(*WaitForExit(0ms)) +
                   ") instead of showing " + what);
  }
  throw TimedOut(std::string(what) + " did not appear within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " s");
}

void VekDnsRun::ClickBrowse() { ClickOn(Button()); }

HWND VekDnsRun::WaitForFolderDialog() {
  const HWND dialog = FindWindowWhere(IsFolderDialog, 10s, "the folder dialog");
  Snapshot(dialog, "dialogo-carpeta");
  return dialog;
}

// Walks the tree with the keyboard, one level at a time. For Z:\tmp\instalacion it selects "/",
// opens it, types "tmp", opens that, types "instalacion", and then clicks the button with IDOK.
void VekDnsRun::ChooseFolder(HWND dialog, const fs::path& folder) {
  if (folder.root_name() != L"Z:") throw std::invalid_argument("the folder dialog is walked from Z:\\ only");
  const HWND tree = FirstChildOfClass(dialog, L"SysTreeView32");
  HTREEITEM top = nullptr;
  if (!WaitUntil([&] { return (top = TreeItem(tree, TVGN_ROOT)) != nullptr; }, 5s)) {
    throw TimedOut("the folder dialog's tree stayed empty for 5 s");
  }
  // A click on its first item gives the tree the keyboard. Under load, Wine
  // may still be activating the dialog when the first click arrives and give
  // the focus elsewhere: the click is repeated, on the same item, a few times.
  bool focused = false;
  for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
    ClickAt(TreeItemCentre(tree, top));
    focused = WaitUntil([&] { return FocusOf(tree) == tree; }, 3s);
  }
  if (!focused) {
    throw TimedOut("the folder tree did not take the keyboard after 3 clicks, 3 s apart (" + InputStateOf(tree) + ")");
  }
  SelectByTyping(tree, L"/");  // Wine's item for the root of the Unix file system, Z:\ .
  for (const fs::path& part : folder.relative_path()) {
    const HTREEITEM parent = TreeItem(tree, TVGN_CARET);
    // Only for a closed item: on an open one the right arrow moves the selection to its first
    // child, and the parent would be lost.
    if (!Expanded(tree, parent)) PressKey(VK_RIGHT);
    // Waits for a child as well as the expanded state, since the next name can be found only among
    // items already in the tree.
    if (!WaitUntil([&] { return Expanded(tree, parent) && TreeItem(tree, TVGN_CHILD, parent); }, 5s)) {
      throw TimedOut("the folder tree did not open \"" + Utf8(TreeItemText(tree, parent)) + "\" within 5 s");
    }
    SelectByTyping(tree, part.wstring());
  }
  Snapshot(dialog, "carpeta-elegida");
  ClickOn(ChildWithId(dialog, IDOK));
  if (!WaitUntil([&] { return !IsWindow(dialog); }, 5s)) {
    throw TimedOut("the folder dialog did not close within 5 s of a click on Aceptar (" + InputStateOf(dialog) + ")");
  }
}

void VekDnsRun::CancelFolderDialog(HWND dialog) {
  ClickOn(ChildWithId(dialog, IDCANCEL));
  if (!WaitUntil([&] { return !IsWindow(dialog); }, 5s)) {
    throw TimedOut("the folder dialog did not close within 5 s of a click on Cancelar");
  }
}

void VekDnsRun::BrowseTo(const fs::path& folder) {
  ClickBrowse();
  ChooseFolder(WaitForFolderDialog(), folder);
}

// Returns once the confirmation has closed; what the update leads to is for the caller to wait
// for. A wrong title is recorded as a failure but does not stop the run.
void VekDnsRun::ConfirmUpdate(const fs::path& folder) {
  BrowseTo(folder);
  const Box question = WaitForBox();
  EXPECT_EQ(question.title, kWorkflowTitle);
  Press(question, L"Sí");
}

void VekDnsRun::ExpectSuccessAndExit() {
  const Box done = WaitForBox();
  EXPECT_EQ(done.text, kSuccess) << Shown(done.text);
  // The box has to be closed first, as the program does not exit while it is open.
  Press(done, L"Aceptar");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

Box VekDnsRun::WaitForBox() {
  Box box;
  box.window = FindWindowWhere(IsMessageBox, 10s, "a message box");
  box.title = TextOf(box.window);
  box.text = TextOf(ChildWithId(box.window, 0xFFFF));
  // The key stays out of the box, and so out of anything a test prints about it.
  const std::wstring key = vek::FromAnsi(vektest::kTestKey);
  for (auto at = box.text.find(key); at != std::wstring::npos; at = box.text.find(key, at)) {
    // Records a failure without leaving the function, so the test can still close the box and end
    // the program in order.
    ADD_FAILURE() << "the box \"" << Utf8(box.title) << "\" shows the cipher key";
    box.text.replace(at, key.size(), L"********");
  }
  std::vector<HWND> buttons;
  HWND icon = nullptr;
  for (HWND child : ChildrenOf(box.window)) {
    if (!IsWindowVisible(child)) continue;
    if (ClassOf(child) == L"Button") buttons.push_back(child);
    // The control's kind is only part of its style bits, so the rest are masked off before
    // comparing.
    if (ClassOf(child) == L"Static" && (StyleOf(child) & SS_TYPEMASK) == SS_ICON) icon = child;
  }
  // Child windows are not listed by position; sorting by left edge lets tests compare captions in
  // the order they are seen, such as "Sí", "No".
  std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) { return ScreenRectOf(a).left < ScreenRectOf(b).left; });
  for (HWND button : buttons) box.buttons.push_back(WithoutMnemonic(TextOf(button)));
  box.icon = IconShownBy(icon);
  Snapshot(box.window, "caja");
  return box;
}

// The caption must match exactly, case included, but without its &. Returning means the box is
// gone, so a following WaitForBox cannot pick up the same one.
void VekDnsRun::Press(const Box& box, std::wstring_view caption) {
  HWND target = nullptr;
  for (HWND child : ChildrenOf(box.window)) {
    if (ClassOf(child) == L"Button" && WithoutMnemonic(TextOf(child)) == caption) target = child;
  }
  if (!target) throw std::invalid_argument("the box has no button \"" + Utf8(caption) + "\"");
  ClickOn(target);
  if (!WaitUntil([&] { return !IsWindow(box.window); }, 5s)) {
    throw TimedOut("the box \"" + Utf8(box.title) + "\" did not close within 5 s of a click on " + Utf8(caption) +
                   " (" + InputStateOf(box.window) + ")");
  }
}

bool VekDnsRun::OnlyMainWindowOpen() {
  if (!Running() || !Settle(main_)) return false;
  // A disabled main window counts too, since that is how it stands while a modal window is open
  // over it.
  const auto another = [&] {
    const auto windows = VisibleWindowsOf(ProcessId());
    return !IsWindowEnabled(main_) || windows.size() != 1 || windows.front() != main_;
  };
  // A window the program was about to open would show within this while.
  return !WaitUntil(another, 300ms);
}

// The counter runs through the whole run, so pictures sort in the order taken:
// "S.Click-01-ventana.bmp", then "S.Click-02-caja.bmp". The constructor finds old pictures by the
// same beginning, so the two must change together.
void VekDnsRun::Snapshot(HWND window, std::string_view step) {
  char number[8];
  snprintf(number, sizeof number, "%02d", ++snapshots_);
  SaveBmp(SteadyPictureOf(window), kArtifacts / (CurrentTestName() + "-" + number + "-" + std::string(step) + ".bmp"));
}

}  // namespace e2e
