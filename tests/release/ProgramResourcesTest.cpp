// The resources of VekDns.exe read back through the system's own calls, as
// Explorer's properties page, the loader and the Event Viewer read them: the
// version information, the manifest's activation context and, in the console
// program, the message table of its events. CTest runs this program once for
// the built program and once for the packaged one, named by VEKDNS_PROGRAM; the
// console program's runs name it in VEKDNS_PROGRAM_NAME too.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring ProgramPath() {
  const wchar_t* value = _wgetenv(L"VEKDNS_PROGRAM");
  return value ? value : L"";
}

// VekDns (the window) unless VEKDNS_PROGRAM_NAME says VekDnsCmd (the console program).
std::wstring ProgramName() {
  const wchar_t* value = _wgetenv(L"VEKDNS_PROGRAM_NAME");
  return value ? value : L"VekDns";
}

bool IsConsoleProgram() { return ProgramName() == L"VekDnsCmd"; }

// The project's version in the four parts Windows counts, missing ones as 0.
std::vector<WORD> VersionParts(const std::wstring& text) {
  std::vector<WORD> parts;
  std::size_t start = 0;
  while (start <= text.size() && parts.size() < 4) {
    const std::size_t dot = text.find(L'.', start);
    parts.push_back(static_cast<WORD>(std::wcstoul(text.substr(start, dot - start).c_str(), nullptr, 10)));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  parts.resize(4, 0);
  return parts;
}

class VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program.empty()) << "run by CTest with VEKDNS_PROGRAM set";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version information in the program (error " << GetLastError() << ")";
    block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  }

  // The value at `path`, and its length as VerQueryValue counts it.
  const void* Query(const std::wstring& path, UINT* length = nullptr) {
    void* value = nullptr;
    UINT got = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &got)) return nullptr;
    if (length) *length = got;
    return value;
  }

  const std::wstring program = ProgramPath();
  std::vector<BYTE> block;
};

TEST_F(VersionInfo, OneTranslationSpanishUnicode) {
  UINT length = 0;
  const auto* pairs = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(pairs[0], 0x0C0A);  // Spanish, modern sort
  EXPECT_EQ(pairs[1], 1200);    // UTF-16
}

TEST_F(VersionInfo, SpanishStringsWithTheirAccentsAndTheProjectVersion) {
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"FileDescription", IsConsoleProgram() ? L"Actualiza direcci\u00F3n del VEK de IP a DNS, en la consola"
                                              : L"Actualiza direcci\u00F3n del VEK de IP a DNS"},
      {L"ProductName", L"VekDns"},
      {L"FileVersion", VEKDNS_PROJECT_VERSION},
      {L"ProductVersion", VEKDNS_PROJECT_VERSION},
      {L"InternalName", ProgramName()},
      {L"OriginalFilename", ProgramName() + L".exe"},
  };
  for (const auto& c : cases) {
    const auto* text = static_cast<const wchar_t*>(Query(std::wstring(L"\\StringFileInfo\\0C0A04B0\\") + c.name));
    ASSERT_NE(text, nullptr) << "no " << testing::PrintToString(std::wstring(c.name)) << " in block 0C0A04B0";
    EXPECT_EQ(std::wstring(text), c.expected) << testing::PrintToString(std::wstring(c.name));
  }
  const auto* copyright = static_cast<const wchar_t*>(Query(L"\\StringFileInfo\\0C0A04B0\\LegalCopyright"));
  ASSERT_NE(copyright, nullptr);
  EXPECT_EQ(std::wstring(copyright).rfind(L"Copyright \u00A9 ", 0), 0u)
      << testing::PrintToString(std::wstring(copyright));
}

TEST_F(VersionInfo, FixedPartCarriesTheProjectVersion) {
  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const std::vector<WORD> v = VersionParts(VEKDNS_PROJECT_VERSION);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(v[1], v[0])));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(v[3], v[2])));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
}

// The manifest as the loader takes it: an activation context made from the
// program's manifest resource, asked for what the loader and the window
// manager ask it for.
class Manifest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program.empty()) << "run by CTest with VEKDNS_PROGRAM set";
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE)
        << "the manifest makes no activation context (error " << GetLastError() << ")";
  }
  void TearDown() override {
    if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
  }

  std::wstring Setting(const wchar_t* nameSpace, const wchar_t* name) {
    wchar_t value[128] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, nameSpace, name, value, ARRAYSIZE(value), &written)) return L"<none>";
    return value;
  }

  std::vector<BYTE> Information(ULONG infoClass, const void* subInstance = nullptr) {
    SIZE_T needed = 0;
    QueryActCtxW(0, context, const_cast<void*>(subInstance), infoClass, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed == 0 ||
        !QueryActCtxW(0, context, const_cast<void*>(subInstance), infoClass, info.data(), info.size(), &needed)) {
      ADD_FAILURE() << "no activation context information of class " << infoClass << " (error " << GetLastError()
                    << ")";
      info.clear();
    }
    return info;
  }

  // The assembly identities of the context, the program's first, in the loader's encoding.
  std::vector<std::wstring> Assemblies() {
    std::vector<std::wstring> identities;
    const std::vector<BYTE> detail = Information(ActivationContextDetailedInformation);
    if (detail.empty()) return identities;
    const auto count = reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detail.data())->ulAssemblyCount;
    for (DWORD index = 1; index <= count; ++index) {
      const std::vector<BYTE> assembly = Information(AssemblyDetailedInformationInActivationContext, &index);
      if (assembly.empty()) continue;
      const auto* info = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(assembly.data());
      identities.emplace_back(info->lpAssemblyEncodedAssemblyIdentity,
                              info->ulEncodedAssemblyIdentityLength / sizeof(wchar_t));
    }
    return identities;
  }

  const std::wstring program = ProgramPath();
  HANDLE context = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, PerMonitorV2WithSystemAwareFallback) {
  if (IsConsoleProgram()) {
    // No window of its own: the console's scaling is the console's.
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"), L"<none>");
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"<none>");
    return;
  }
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true");
}

TEST_F(Manifest, SupportsWindows7To11) {
  const struct {
    const char* system;
    GUID id;
  } expected[] = {
      {"Windows 7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
      {"Windows 8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
      {"Windows 8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
      {"Windows 10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
  };
  DWORD index = 1;  // the program's own assembly
  const std::vector<BYTE> info = Information(CompatibilityInformationInActivationContext, &index);
  ASSERT_FALSE(info.empty());
  // Windows 10 1903 added MaxVersionTested to each element, and so does Wine;
  // older systems return the short element. The size tells which came back.
  struct LongElement {
    GUID Id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
    ULONGLONG MaxVersionTested;
  };
  DWORD count = 0;
  std::memcpy(&count, info.data(), sizeof count);
  const bool longElements = info.size() >= alignof(LongElement) + count * sizeof(LongElement);
  const std::size_t first = longElements ? alignof(LongElement) : sizeof(DWORD);
  const std::size_t stride = longElements ? sizeof(LongElement) : sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
  ASSERT_GE(info.size(), first + count * stride);
  std::vector<GUID> systems;
  for (DWORD i = 0; i < count; ++i) {
    COMPATIBILITY_CONTEXT_ELEMENT element;
    std::memcpy(&element, info.data() + first + i * stride, sizeof element);
    if (element.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) systems.push_back(element.Id);
  }
  ASSERT_EQ(systems.size(), std::size(expected));
  for (std::size_t i = 0; i < systems.size(); ++i) {
    EXPECT_TRUE(IsEqualGUID(systems[i], expected[i].id)) << expected[i].system;
  }
}

TEST_F(Manifest, RunsAsInvoker) {
  DWORD index = 1;
  const std::vector<BYTE> info = Information(RunlevelInformationInActivationContext, &index);
  ASSERT_FALSE(info.empty());
  const auto* runLevel = reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(info.data());
  EXPECT_EQ(runLevel->RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(runLevel->UiAccess, 0u);
}

TEST_F(Manifest, ProgramAtTheProjectVersionWithCommonControls6) {
  const std::vector<std::wstring> assemblies = Assemblies();
  // The console program draws no controls: its own assembly alone.
  ASSERT_EQ(assemblies.size(), IsConsoleProgram() ? 1u : 2u);
  const std::vector<WORD> v = VersionParts(VEKDNS_PROJECT_VERSION);
  const std::wstring version = L"version=\"" + std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." +
                               std::to_wstring(v[2]) + L"." + std::to_wstring(v[3]) + L"\"";
  EXPECT_EQ(assemblies[0].rfind(ProgramName() + L",", 0), 0u) << testing::PrintToString(assemblies[0]);
  EXPECT_NE(assemblies[0].find(version), std::wstring::npos) << testing::PrintToString(assemblies[0]);
  if (IsConsoleProgram()) return;
  EXPECT_EQ(assemblies[1].rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u) << testing::PrintToString(assemblies[1]);
  EXPECT_NE(assemblies[1].find(L"version=\"6."), std::wstring::npos) << testing::PrintToString(assemblies[1]);
}

// The events' texts as the Event Viewer reads them: the program loaded as data
// alone, and each ID formatted in Spanish with a run's details inserted. The
// guide's list of the events (LEEME.txt, VEKDNSCMD) quotes each first line.
class MessageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsConsoleProgram()) GTEST_SKIP() << "the window writes no events";
    program_ = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (program_) FreeLibrary(program_);
  }

  // The text of `id` with `inserts`, as FormatMessage gives it; empty with `error` set when there is none.
  std::wstring Format(DWORD id, const std::vector<const wchar_t*>& inserts, DWORD* error = nullptr) {
    std::vector<DWORD_PTR> arguments;
    for (const wchar_t* insert : inserts) arguments.push_back(reinterpret_cast<DWORD_PTR>(insert));
    wchar_t text[4096];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, program_, id,
                                   MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), text, ARRAYSIZE(text),
                                   reinterpret_cast<va_list*>(arguments.data()));
    if (error) *error = n ? 0 : GetLastError();
    return std::wstring(text, n);
  }

  HMODULE program_ = nullptr;
};

// The tree's package/ folder is given at run time, so that no path of the tree
// gets into the test program.
std::string Guide() {
  std::string text;
  const wchar_t* folder = _wgetenv(L"VEKDNS_PACKAGE_SOURCES");
  if (!folder) return text;
  std::FILE* file = _wfopen((std::wstring(folder) + L"/LEEME.txt").c_str(), L"rb");
  if (!file) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Runs of white space as one space, so that a quote reads the same however the guide wraps it.
std::wstring OneSpaced(const std::wstring& text) {
  std::wstring spaced;
  for (const wchar_t c : text) {
    const bool space = c == L' ' || c == L'\r' || c == L'\n';
    if (!space) {
      spaced += c;
    } else if (!spaced.empty() && spaced.back() != L' ') {
      spaced += L' ';
    }
  }
  return spaced;
}

std::wstring FromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

TEST_F(MessageTable, EveryEventInSpanishWithTheRunsDetailsInserted) {
  const struct {
    DWORD id;
    const wchar_t* first;
  } events[] = {
      {3100, L"VekDnsCmd ha terminado bien: el archivo de conexiones se ha escrito y se ha comprobado al "
             L"descifrarlo de nuevo."},
      {3101, L"VekDnsCmd ha terminado bien: no hab\u00EDa nada que cambiar, y no se ha escrito nada."},
      {3102, L"VekDnsCmd ha encontrado cambios pendientes, que har\u00E1 la orden aplicar. No se ha escrito nada."},
      {3103, L"VekDnsCmd no ha podido terminar la orden. El archivo de conexiones est\u00E1 como estaba: nunca se "
             L"escribe encima de \u00E9l."},
      {3104, L"VekDnsCmd ha escrito y comprobado el archivo de conexiones, pero despu\u00E9s ha fallado: ha quedado "
             L"algo que puede guardar las conexiones sin cifrar y que hay que eliminar a mano (el mensaje dice "
             L"qu\u00E9)."},
      {3105, L"VekDnsCmd no ha hecho nada: la l\u00EDnea de \u00F3rdenes o el archivo de configuraci\u00F3n no son "
             L"correctos. No se ha le\u00EDdo nada."},
      {3106, L"VekDnsCmd no ha encontrado el VEK en la carpeta. No se ha le\u00EDdo ni escrito nada."},
  };
  const std::wstring guide = OneSpaced(FromUtf8(Guide()));
  ASSERT_FALSE(guide.empty()) << "no LEEME.txt";
  // Inserts that look like inserts and line ends are the run's text, not the table's.
  const std::vector<const wchar_t*> inserts = {L"aplicar", L"C:\\VEK %2", L"Primera l\u00EDnea\r\nAviso: %1 segunda",
                                               L"3", L"motivoDePrueba"};
  for (const auto& event : events) {
    DWORD error = 0;
    EXPECT_EQ(Format(event.id, inserts, &error),
              std::wstring(event.first) +
                  L"\r\n\r\nOrden: aplicar\r\nCarpeta: C:\\VEK %2\r\nC\u00F3digo de salida: 3\r\n"
                  L"Motivo: motivoDePrueba\r\n\r\nPrimera l\u00EDnea\r\nAviso: %1 segunda\r\n")
        << event.id << ", error " << error;
    EXPECT_NE(guide.find(L"\"" + std::wstring(event.first) + L"\""), std::wstring::npos)
        << "LEEME.txt does not quote event " << event.id;
  }
  for (const DWORD none : {999u, 1007u}) {
    DWORD error = 0;
    EXPECT_EQ(Format(none, inserts, &error), L"");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND)) << none;
  }
}

}  // namespace
