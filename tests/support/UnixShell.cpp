#include "UnixShell.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Utf8Decoding.h"
#include "Utf8Text.h"

namespace vektest {

namespace fs = std::filesystem;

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

std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Linux names and arguments are UTF-8 here (Wine runs in a UTF-8 locale).
std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  vek::AppendUtf8(wide, utf8);
  return wide;
}

}  // namespace

std::wstring CommandLineWord(const std::wstring& argument) {
  // In quotes, a quote escaped with a backslash; backslashes are literal unless
  // a quote follows them, and then each is doubled.
  std::wstring word = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    word.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    word += c;
  }
  word.append(2 * backslashes, L'\\');
  return word + L"\"";
}

UnixRun RunUnix(const std::vector<std::string>& arguments) {
  // Files of this call's own: tests run side by side, in processes and in turn.
  static std::atomic<int> serial{0};
  const fs::path base = fs::temp_directory_path() / ("vekdns-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                     std::to_string(++serial));
  const fs::path wrapper = base.wstring() + L".sh", out = base.wstring() + L".out", err = base.wstring() + L".err",
                 done = base.wstring() + L".done";
  const auto unix = [](const fs::path& path) { return ShellWord(UnixPath(path.wstring())); };
  UnixRun run;
  {
    // The program and its arguments reach the wrapper as its own arguments,
    // never as text of a script. The status goes to a file under another name
    // first: once `done` is there, it is whole.
    std::ofstream(wrapper, std::ios::binary) << "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
                                             << "\"$@\" >" << unix(out) << " 2>" << unix(err) << "\n"
                                             << "echo $? >" << unix(done) << ".tmp\n"
                                             << "mv " << unix(done) << ".tmp " << unix(done) << "\n";
  }
  // Wide all the way: Wine gives a Linux program its arguments in UTF-8, from
  // the UTF-16 command line; an ANSI one would pass through the code page first.
  std::wstring command = CommandLineWord(L"/bin/sh") + L" " + CommandLineWord(Wide(UnixPath(wrapper.wstring())));
  for (const std::string& argument : arguments) command += L" " + CommandLineWord(Wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 2000 && !fs::exists(done); ++i) Sleep(10);
    if (fs::exists(done)) {
      const std::string status = ReadAll(done);
      run.status = std::atoi(status.c_str());
      run.out = ReadAll(out);
      run.errors = ReadAll(err);
    } else {
      run.errors = "it did not end within 20 s";
    }
  } else {
    run.errors = "CreateProcessW failed: " + std::to_string(GetLastError());
  }
  std::error_code ignored;
  for (const fs::path& file : {wrapper, out, err, done}) fs::remove(file, ignored);
  return run;
}

std::optional<std::string> RunShell(const std::string& script) {
  static std::atomic<int> serial{0};
  const fs::path body = fs::temp_directory_path() / ("vekdns-shell-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                     std::to_string(++serial) + ".sh");
  std::ofstream(body, std::ios::binary) << script << "\n";
  const UnixRun run = RunUnix({"/bin/sh", UnixPath(body.wstring())});
  std::error_code ignored;
  fs::remove(body, ignored);
  if (run.status != 0) return std::nullopt;
  return run.out;
}

bool MakeUnixLinks(const std::vector<UnixLink>& links) {
  std::string script = "set -e\n";
  for (const UnixLink& link : links) {
    script += "ln -sT " + ShellWord(UnixPath(link.target)) + " " + ShellWord(UnixPath(link.link)) + "\n";
  }
  return RunShell(script).has_value();
}

std::vector<std::optional<std::string>> LinkTargets(const std::vector<std::wstring>& paths) {
  // One line for each path, in one script: "->" and where it leads, or "-".
  std::string script;
  for (const std::wstring& path : paths) {
    const std::string word = ShellWord(UnixPath(path));
    script += "if [ -L " + word + " ]; then echo \"->$(readlink " + word + ")\"; else echo -; fi\n";
  }
  const std::optional<std::string> out = RunShell(script);
  std::vector<std::optional<std::string>> targets;
  for (std::size_t at = 0; out && at < out->size() && targets.size() < paths.size();) {
    const std::size_t end = std::min(out->find('\n', at), out->size());
    const std::string line = out->substr(at, end - at);
    targets.push_back(line.rfind("->", 0) == 0 ? std::optional<std::string>(line.substr(2)) : std::nullopt);
    at = end + 1;
  }
  targets.resize(paths.size());
  return targets;
}

std::vector<std::string> UnixNames(const std::wstring& folder) {
  std::vector<std::string> names;
  const std::optional<std::string> out = RunShell("LC_ALL=C ls -A " + ShellWord(UnixPath(folder)));
  if (!out) return names;
  for (std::size_t at = 0; at < out->size();) {
    const std::size_t end = out->find('\n', at);
    names.push_back(out->substr(at, end - at));
    at = end == std::string::npos ? out->size() : end + 1;
  }
  return names;
}

bool RemoveTree(const std::wstring& path) {
  const std::string unix = UnixPath(path);
  return !unix.empty() && RunShell("rm -rf " + ShellWord(unix)).has_value();
}

namespace {

// Where Wine says a folder is: GetFinalPathNameByHandleW, "\\?\Y:\...".
std::wstring FinalPathOf(const std::wstring& folder) {
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(path, n) : std::wstring();
}

}  // namespace

MappedDrive::MappedDrive(const std::wstring& folder) {
  // wine_get_unix_file_name gives C:\ as the prefix's dosdevices/c:/.
  std::string devices = UnixPath(L"C:\\");
  while (!devices.empty() && devices.back() == '/') devices.pop_back();
  devices.resize(devices.find_last_of('/') + 1);
  const std::string target = UnixPath(folder);
  if (devices.empty() || target.empty()) return;
  // A letter nobody uses; ln -T without -f fails on a name taken meanwhile by
  // another test (without -T it would make the link inside the folder that
  // name leads to), and the next letter is tried.
  for (wchar_t letter = L'Y'; letter >= L'M'; --letter) {
    if (GetLogicalDrives() & (1u << (letter - L'A'))) continue;
    const std::string link = devices + static_cast<char>(letter - L'A' + 'a') + ":";
    if (!RunShell("ln -sT " + ShellWord(target) + " " + ShellWord(link))) continue;
    link_ = link;
    letter_ = letter;
    // Wine gives a file the volume serial number of the drive it finds it on
    // (the one that reaches it deepest, this one from now on), and a process
    // keeps what it found of the drives for up to a second: until this one has
    // seen the new drive, it and a process started now disagree about the
    // folder's identity.
    const std::wstring seen = std::wstring(L"\\\\?\\") + letter + L":";
    for (int i = 0; i < 500 && FinalPathOf(folder).rfind(seen, 0) != 0; ++i) Sleep(10);
    return;
  }
}

MappedDrive::~MappedDrive() {
  if (link_.empty()) return;
  RunShell("rm -f " + ShellWord(link_));
  // Every Wine process keeps the drives' roots it found, by device and inode,
  // until the clock's second changes. The folder goes right after this, and a
  // folder made meanwhile in any test may get its inode: a process that still
  // knew the drive would name that folder "Y:\" and its files "Y:\name", and
  // the store would take them for links. Once the second has changed, every
  // process looks at the drives afresh.
  const std::time_t removed = std::time(nullptr);
  while (std::time(nullptr) == removed) Sleep(20);
}

TreeState StateOf(const std::wstring& root) {
  TreeState state;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::wstring name = it->path().lexically_relative(root).wstring();
    if (it->is_directory()) {
      state[name] = "(carpeta)";
      continue;
    }
    const auto written = fs::last_write_time(it->path(), error).time_since_epoch().count();
    state[name] = std::to_string(written) + ":" + ReadAll(it->path());
  }
  return state;
}

std::string Differences(const TreeState& before, const TreeState& after) {
  std::string differences;
  for (const auto& [name, was] : before) {
    const auto now = after.find(name);
    if (now == after.end()) {
      differences += Utf8(name) + " went; ";
    } else if (now->second != was) {
      differences += Utf8(name) + " was written; ";
    }
  }
  for (const auto& [name, now] : after) {
    if (!before.count(name)) differences += Utf8(name) + " appeared; ";
  }
  return differences;
}

}  // namespace vektest
