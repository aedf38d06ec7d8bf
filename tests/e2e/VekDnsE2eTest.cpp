// The real VekDns.exe, driven with the mouse and the keyboard on Wine's
// desktop, its windows and boxes read back, its files checked afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "AnsiText.h"
#include "ConnectionRecord.h"
#include "Fixtures.h"
#include "StoreFailure.h"
#include "VekDnsRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vektest::SampleRecord;

// What the user sees at a place: position and size in a parent's client area.
struct Place {
  // The order matters to the brace initialisers below: left, top, then size, not the right and
  // bottom edges of a RECT.
  LONG x, y, width, height;
  bool operator==(const Place& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
// Found by GoogleTest through the namespace, so a failed comparison prints (3,3) 487x55 instead of
// raw bytes.
void PrintTo(const Place& p, std::ostream* out) {
  *out << "(" << p.x << "," << p.y << ") " << p.width << "x" << p.height;
}
Place PlaceIn(HWND parent, HWND window) {
  const RECT r = RectIn(parent, window);
  // Turns edges into a size: a left edge of 444 and a right edge of 478 make a width of 34.
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The width of `text` on one line in the dialog font the window uses (8 points).
LONG TextWidth(const std::wstring& text) {
  const HDC screen = GetDC(nullptr);
  // A negative height asks for the character height without internal leading. Eight points at 96
  // DPI are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11; at 144 DPI they are 16.
  const HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
  const HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent = {};
  GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
  // The font has to leave the device context before it can be deleted.
  SelectObject(screen, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return extent.cx;
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // Keyed by name, so two readings compare file by file, whatever order the directory gives.
  // Subfolders are not entered.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = vektest::ReadBytes(entry.path());
  }
  return files;
}

// What became of a folder's files since `before`, in words ("" when nothing).
std::string Changes(const std::map<std::string, std::string>& before, const fs::path& folder) {
  // The first pass finds files that are gone or differ, the second those that are new. A renamed
  // file shows up in both, as one that disappeared and one that appeared.
  const auto after = Contents(folder);
  std::string changes;
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end()) {
      changes += name + " disappeared; ";
    } else if (now->second != bytes) {
      changes += name + " changed; ";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) changes += name + " appeared; ";
  }
  return changes;
}

// Connections of every kind, LAN spelt in the ways VEK's users spell it.
struct Connection {
  const char* connType;
  // Whether the update is expected to put the host into this record's address.
  bool lan;
};
// Case and surrounding blanks do not matter, so " Lan " counts as LAN; a further letter or a blank
// inside, as in "LANX" and "L AN", makes it another type.
constexpr Connection kConnections[] = {
    {"LAN", true},   {"TCP", false},  {"lan", true},  {" Lan ", true},
    {"LANX", false}, {"  LAN", true}, {"WAN", false}, {"L AN", false},
};

std::vector<vek::ConnectionRecord> SampleConnections() {
  std::vector<vek::ConnectionRecord> records;
  int index = 0;
  // The index goes up before use, so the records are numbered from 1.
  for (const auto& c : kConnections) records.push_back(SampleRecord(++index, c.connType));
  return records;
}

// The connection file, decrypted, holds `original` rewritten: each record
// numbered by its position, each LAN one pointing at the host, nothing else changed.
void ExpectRewritten(const fs::path& folder, const std::vector<vek::ConnectionRecord>& original,
                     const std::vector<bool>& lan) {
  // The temporary file must be gone after a successful update, since it would leave connections
  // beside the encrypted file.
  EXPECT_FALSE(fs::exists(folder / "Vekconex.tmp"));
  const std::string plain = vektest::Unsealed(folder / "Vekconex.cfg");
  // Stops here on a wrong size, because the loop below cuts the plaintext by position and would
  // read past its end. It also proves that bytes behind the last whole record were dropped. `lan`
  // needs one entry per original record.
  ASSERT_EQ(plain.size(), original.size() * vek::kRecordSize);
  // Without header or tag the file is as long as its plaintext: the program's
  // VEK.dll ran in the bare form as well.
  if (vektest::BareStandIn()) {
    EXPECT_EQ(vektest::ReadBytes(folder / "Vekconex.cfg").size(), plain.size());
  }
  const std::wstring wideHost = kHost;
  // Copying wide characters one by one into a narrow string is right for ASCII text alone.
  std::string host(wideHost.begin(), wideHost.end());  // ASCII
  // The address is compared as a full field: the host followed by blanks up to 50 characters.
  host.resize(50, ' ');
  for (std::size_t i = 0; i < original.size(); ++i) {
    // Adds the connection's number to failures inside the loop, which would otherwise look alike
    // for all records.
    SCOPED_TRACE("connection " + std::to_string(i + 1));
    vek::RecordBytes bytes;
    // Record i starts at i * kRecordSize: the file is a plain run of records with nothing between
    // them.
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(i * vek::kRecordSize), vek::kRecordSize, bytes.begin());
    const vek::ConnectionRecord got = vek::ReadRecord(bytes);
    const vek::ConnectionRecord& was = original[i];
    EXPECT_EQ(got.Number, static_cast<std::int16_t>(i + 1));
    // A LAN record must hold the host; any other must keep its address byte for byte, padding
    // included.
    EXPECT_EQ(vektest::FieldBytes(got.Address), lan[i] ? host : vektest::FieldBytes(was.Address));
    EXPECT_EQ(got.Aux1, was.Aux1);
    EXPECT_EQ(vektest::FieldBytes(got.ConnType), vektest::FieldBytes(was.ConnType));
    EXPECT_EQ(vektest::FieldBytes(got.Text1), vektest::FieldBytes(was.Text1));
    EXPECT_EQ(vektest::FieldBytes(got.Text2), vektest::FieldBytes(was.Text2));
    EXPECT_EQ(got.Aux2, was.Aux2);
    EXPECT_EQ(got.Aux3, was.Aux3);
    EXPECT_EQ(got.Aux4, was.Aux4);
    EXPECT_EQ(vektest::FieldBytes(got.Text3), vektest::FieldBytes(was.Text3));
    EXPECT_EQ(vektest::FieldBytes(got.Text4), vektest::FieldBytes(was.Text4));
    EXPECT_EQ(vektest::FieldBytes(got.Text5), vektest::FieldBytes(was.Text5));
  }
}

const std::vector<std::wstring> kOk = {L"Aceptar"};
// Compared as a whole vector, so the order of the buttons counts as well as their captions.
const std::vector<std::wstring> kYesNo = {L"Sí", L"No"};

void ExpectConfirmation(const Box& box) {
  EXPECT_EQ(box.title, kWorkflowTitle);
  EXPECT_EQ(box.text, kConfirmation);
  EXPECT_EQ(box.icon, BoxIcon::Question);
  EXPECT_EQ(box.buttons, kYesNo);
}

// Answers Sí to the confirmation and returns the box that follows it.
Box Confirm(VekDnsRun& run) {
  const Box question = run.WaitForBox();
  ExpectConfirmation(question);
  run.Press(question, L"Sí");
  return run.WaitForBox();
}

// Confirms with Sí, dismisses the success box, and sees the program end well.
void ConfirmAndFinish(VekDnsRun& run) {
  // Covers the successful path from the confirmation on; exit code 0 is expected once the success
  // box is dismissed.
  const Box done = Confirm(run);
  EXPECT_EQ(done.title, kWorkflowTitle);
  EXPECT_EQ(done.text, kSuccess);
  EXPECT_EQ(done.icon, BoxIcon::Information);
  EXPECT_EQ(done.buttons, kOk);
  run.Press(done, L"Aceptar");
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
}

class VekDnsE2e : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees the program or folders of
  // another.
  VekDnsRun run;
};

TEST_F(VekDnsE2e, WindowAtStartShowsTheFormWithOnlyTheBrowseButtonToTab) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96) << "the sizes below are those of a 96 DPI session";

  run.Start();
  const HWND main = run.Main();
  EXPECT_EQ(TextOf(main), kMainTitle);
  const LONG style = StyleOf(main);
  // WS_CAPTION is made of two bits, so the whole mask is compared; a nonzero result could come
  // from a border alone.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & WS_THICKFRAME, 0) << "the border must not resize";
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  RECT client = {};
  GetClientRect(main, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  EXPECT_EQ((Place{client.left, client.top, client.right, client.bottom}), (Place{0, 0, 494, 62}));

  const HWND frame = run.Frame();
  ASSERT_TRUE(frame) << "no child with id 101 (Frame1)";
  EXPECT_EQ(ClassOf(frame), L"Button");
  // The kind of button is a number within the type bits, not a flag, so it is masked out before
  // the comparison.
  EXPECT_EQ(StyleOf(frame) & BS_TYPEMASK, BS_GROUPBOX);
  EXPECT_EQ(TextOf(frame), L"Ruta del VEK");
  EXPECT_EQ(PlaceIn(main, frame), (Place{3, 3, 487, 55}));

  const HWND button = run.Button();
  ASSERT_TRUE(button) << "no child with id 102 (cmdExaminar) in the frame";
  EXPECT_EQ(ClassOf(button), L"Button");
  EXPECT_EQ(StyleOf(button) & BS_ICON, BS_ICON);
  // Its name, which an icon button never draws: what a screen reader says.
  EXPECT_EQ(TextOf(button), kBrowseName);
  EXPECT_NE(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), 0) << "the button shows no icon";
  EXPECT_EQ(PlaceIn(frame, button), (Place{444, 18, 34, 28}));

  const HWND label = run.Label();
  ASSERT_TRUE(label) << "no child with id 103 (lblPath) in the frame";
  EXPECT_EQ(ClassOf(label), L"Static");
  EXPECT_EQ(TextOf(label), kInitialLabel);
  // The expected width is measured and not written down, as it depends on the font that the system
  // puts behind "MS Shell Dlg".
  EXPECT_EQ(PlaceIn(frame, label), (Place{9, 26, TextWidth(kInitialLabel), 13}));

  std::vector<HWND> tabStops;
  for (HWND control : DescendantsOf(main)) {
    // WS_TABSTOP has the same value as WS_MAXIMIZEBOX; it means a tab stop here because
    // descendants are examined, not the main window.
    if (StyleOf(control) & WS_TABSTOP) tabStops.push_back(control);
  }
  EXPECT_EQ(tabStops, std::vector<HWND>{button});
  // Keys come in order: a Space after the Tab still presses the button.
  run.Activate();
  PressKey(VK_TAB);
  PressKey(VK_SPACE);
  // The dialog opening is the proof that the Space reached the button. Cancelling it returns to
  // the main window for the focus check below.
  run.CancelFolderDialog(run.WaitForFolderDialog());
  // With a single tab stop, Tab must come back to the button, and closing the dialog must give it
  // the focus again.
  EXPECT_EQ(FocusOf(main), button);

  // The button's tooltip, with its name, shown when the pointer rests on it.
  const std::vector<HWND> tooltips = TooltipsOf(main);
  // Must stop the test on failure, since the next line takes the first element.
  ASSERT_EQ(tooltips.size(), 1u) << "the main window owns no tooltip, or more than one";
  const HWND tooltip = tooltips[0];
  EXPECT_EQ(StyleOf(tooltip) & TTS_ALWAYSTIP, TTS_ALWAYSTIP);
  const RECT at = ScreenRectOf(button);
  MoveTo({(at.left + at.right) / 2, (at.top + at.bottom) / 2});
  // A second move, one pixel on, gives the button a motion even if the pointer already rested on
  // its centre.
  MoveTo({(at.left + at.right) / 2 + 1, (at.top + at.bottom) / 2 + 1});
  // Polled, because a tooltip appears some time after the pointer comes to rest.
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tooltip) != FALSE; }, 10s)) << "no tooltip on the browse button";
  EXPECT_EQ(TextOf(tooltip), kBrowseName);
  // Takes the pointer off the button to the corner of the screen, which must hide the tooltip.
  MoveTo({0, 0});
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tooltip) == FALSE; }, 10s)) << "the tooltip stays";
}

// The window is laid out from its measures in twips at the session's density:
// 96 DPI in the tests' usual prefix, 144 DPI in a prefix of its own.
TEST_F(VekDnsE2e, WindowIsLaidOutForTheSessionDpi) {
  struct Layout {
    Place client, frame, button;
    // The label has no width here: it follows the text and the font, and is measured when it is
    // checked.
    LONG labelX, labelY, labelHeight;
  };
  // There are 1440 twips to an inch, so a pixel is 15 twips at 96 DPI and 10 at 144. The client
  // width fits both rows: 494 * 15 = 7410 twips, and 7410 / 10 = 741 pixels. Some sizes need
  // rounding: 487 * 15 / 10 is 730.5, listed as 731.
  const std::map<int, Layout> expected = {
      {96, {{0, 0, 494, 62}, {3, 3, 487, 55}, {444, 18, 34, 28}, 9, 26, 13}},
      {144, {{0, 0, 741, 93}, {5, 5, 731, 83}, {666, 27, 51, 42}, 14, 39, 20}},
  };
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // Checked first because at() below throws for a density that is not in the table.
  ASSERT_EQ(expected.count(dpi), 1u) << "no layout known for " << dpi << " DPI";
  // Without this, a run meant for 144 DPI in a prefix left at 96 would pass on the 96 DPI row and
  // test nothing new.
  if (const char* asked = std::getenv("VEKDNS_E2E_DPI")) {
    ASSERT_EQ(dpi, std::atoi(asked)) << "the prefix does not have the density asked for";
  }
  const Layout& want = expected.at(dpi);

  run.Start();
  RECT client = {};
  GetClientRect(run.Main(), &client);
  EXPECT_EQ((Place{client.left, client.top, client.right, client.bottom}), want.client);
  EXPECT_EQ(PlaceIn(run.Main(), run.Frame()), want.frame);
  EXPECT_EQ(PlaceIn(run.Frame(), run.Button()), want.button);
  EXPECT_EQ(PlaceIn(run.Frame(), run.Label()),
            (Place{want.labelX, want.labelY, TextWidth(kInitialLabel), want.labelHeight}));
  // The density in the name, as in dpi-144, keeps the pictures of the two prefixes apart.
  run.Snapshot(run.Main(), "dpi-" + std::to_string(dpi));
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second Test base
// beside the one that VekDnsE2e already has.
class VekDnsKeys : public VekDnsE2e, public ::testing::WithParamInterface<WORD> {};

TEST_P(VekDnsKeys, KeyOnTheFocusedButtonOpensTheFolderDialog) {
  run.Start();
  run.Activate();
  // No Tab and no click come before the key, so the button must have the focus once the window is
  // active.
  PressKey(GetParam());
  const HWND dialog = run.WaitForFolderDialog();
  bool prompted = false;
  // Looks through all descendants for the exact prompt, so the test does not depend on which
  // control of the system's dialog shows it.
  for (HWND control : DescendantsOf(dialog)) prompted = prompted || TextOf(control) == kBrowsePrompt;
  EXPECT_TRUE(prompted) << "the folder dialog does not show the prompt";
  run.CancelFolderDialog(dialog);
  EXPECT_TRUE(run.OnlyMainWindowOpen());
}

INSTANTIATE_TEST_SUITE_P(Keys, VekDnsKeys, ::testing::Values(WORD{VK_RETURN}, WORD{VK_SPACE}),
                         [](const auto& info) { return info.param == VK_RETURN ? "Enter" : "Space"; });

TEST_F(VekDnsE2e, CancellingTheFolderDialogChangesNothing) {
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  // Taken before the program starts, so anything it does to the folder, even at start-up, shows up
  // in Changes.
  const auto before = Contents(folder);
  run.Start();
  run.ClickBrowse();
  run.CancelFolderDialog(run.WaitForFolderDialog());
  EXPECT_TRUE(run.OnlyMainWindowOpen());
  // A cancelled choice must leave the first text in the label, not an empty path.
  EXPECT_EQ(TextOf(run.Label()), kInitialLabel);
  EXPECT_EQ(Changes(before, folder), "");
}

struct MissingFile {
  const char* name;
  // Exactly one of the two flags is set in each case below, so either file missing on its own has
  // to bring up the box.
  bool withSettingsFile;
  bool withConnectionFile;
};

// Keeps test listings to the case's name instead of the bytes of the struct.
void PrintTo(const MissingFile& c, std::ostream* out) { *out << c.name; }

class VekDnsMissingFiles : public VekDnsE2e, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(VekDnsMissingFiles, FolderWithoutBothFilesGetsTheNotFoundBoxAndNothingElse) {
  const MissingFile& c = GetParam();
  const fs::path folder = run.MakeInstallation(
      "incompleta", c.withSettingsFile,
      c.withConnectionFile ? std::optional<std::string>(vektest::Plaintext(SampleConnections())) : std::nullopt);
  const auto before = Contents(folder);
  run.Start();
  run.BrowseTo(folder);

  // The first box after the choice must be this one: a confirmation here would mean that the
  // missing file went unnoticed.
  const Box box = run.WaitForBox();
  EXPECT_EQ(box.title, kWorkflowTitle);
  EXPECT_EQ(box.text, L"No se han podido ubicar los archivos de configuración del vek.");
  EXPECT_EQ(box.icon, BoxIcon::Exclamation);
  EXPECT_EQ(box.buttons, kOk);
  // The label shows the chosen folder, on one line as wide as the path.
  EXPECT_EQ(TextOf(run.Label()), folder.wstring());
  EXPECT_EQ(PlaceIn(run.Frame(), run.Label()), (Place{9, 26, TextWidth(folder.wstring()), 13}));
  run.Press(box, L"Aceptar");
  // After the box the program goes on running with its window, ready for another folder.
  EXPECT_TRUE(run.OnlyMainWindowOpen());
  EXPECT_EQ(Changes(before, folder), "");
}

INSTANTIATE_TEST_SUITE_P(Files, VekDnsMissingFiles,
                         ::testing::Values(MissingFile{"OnlyVekconex", false, true},
                                           MissingFile{"OnlyVekconf", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VekDnsE2e, NoAtTheConfirmationReadsAndWritesNothing) {
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  const auto before = Contents(folder);
  run.Start();
  run.BrowseTo(folder);
  const Box question = run.WaitForBox();
  ExpectConfirmation(question);
  // The label takes the path as soon as the folder is chosen, before the question is answered.
  EXPECT_EQ(TextOf(run.Label()), folder.wstring());
  run.Press(question, L"No");
  EXPECT_TRUE(run.OnlyMainWindowOpen());
  // Compares bytes and names, so it catches a write or a leftover file; a mere read would not show
  // here.
  EXPECT_EQ(Changes(before, folder), "");
}

// A host name this machine cannot resolve (the tests' network namespace
// resolves nothing under .invalid) is said before the confirmation, which
// stays as it is: No reads nothing, Sí leads to it.
TEST_F(VekDnsE2e, ANameThatDoesNotResolveIsSaidBeforeTheConfirmation) {
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  const auto before = Contents(folder);
  // Written before the start. The key is the tests' own valid one, so the host name is the one
  // thing left to complain about.
  vektest::WriteBytes(run.SettingsFile(), "[VEK]\r\nDnsHostName=nohay.invalid\r\nFileCipherKey=" +
                                              std::string(vektest::kTestKey) + "\r\n");
  run.Start();
  run.BrowseTo(folder);
  const Box warning = run.WaitForBox();
  EXPECT_EQ(warning.title, kWorkflowTitle);
  // rfind with position 0 tests for a prefix. What follows the opening bracket is left out of the
  // comparison and shown on failure.
  EXPECT_EQ(warning.text.rfind(L"El nombre nohay.invalid no se resuelve en este equipo (", 0), 0u) << Shown(warning.text);
  EXPECT_NE(warning.text.find(L"\r\n¿Desea continuar de todos modos?"), std::wstring::npos) << Shown(warning.text);
  EXPECT_EQ(warning.icon, BoxIcon::Exclamation);
  EXPECT_EQ(warning.buttons, kYesNo);
  run.Press(warning, L"No");
  EXPECT_TRUE(run.OnlyMainWindowOpen());
  EXPECT_EQ(Changes(before, folder), "");

  // The same folder again in the same run: the answer No must not be remembered, and the warning
  // has to come up a second time for the steps below to fit.
  run.BrowseTo(folder);
  run.Press(run.WaitForBox(), L"Sí");
  const Box question = run.WaitForBox();
  // The confirmation names the host from the settings file even though it did not resolve.
  EXPECT_EQ(question.text, L"Se va a cambiar las IP de las conexiones LAN por el DNS nohay.invalid\r\n¿Desea Continuar?");
  EXPECT_EQ(question.icon, BoxIcon::Question);
  run.Press(question, L"No");
  EXPECT_EQ(Changes(before, folder), "");
}

// VEK left open in its folder (a copy of a program that only waits, named
// Vek.exe): the store's box names it with its process id, and nothing changes.
TEST_F(VekDnsE2e, VekOpenIsNamedInTheBoxAndNothingChanges) {
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  fs::copy_file(VEKDNS_E2E_WAITER, folder / "Vek.exe");
  // Quoted so that blanks in the path do not split it. CreateProcessW may write to its command
  // line, hence a string of its own and data().
  std::wstring line = L"\"" + (folder / "Vek.exe").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION vek{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &vek));
  // Taken once Vek.exe is in place, so that the copy is not reported as a new file.
  const auto before = Contents(folder);
  run.Start();
  run.BrowseTo(folder);
  // The open program is reported after the Sí, not before the question: Confirm checks the
  // question first and returns the failure box.
  const Box failure = Confirm(run);
  EXPECT_EQ(failure.title, L"VekDns");
  // Builds the whole phrase, path in angle quotes and then the process id, as in «...\\Vek.exe»
  // (proceso 312), so that a box naming another process would not match.
  const std::wstring named = L"«" + (folder / "Vek.exe").wstring() + L"» (proceso " + std::to_wstring(vek.dwProcessId) + L")";
  EXPECT_NE(failure.text.find(named), std::wstring::npos) << Shown(failure.text);
  run.Press(failure, L"Aceptar");
  EXPECT_TRUE(run.OnlyMainWindowOpen());
  EXPECT_EQ(Changes(before, folder), "");
  TerminateProcess(vek.hProcess, 0);
  // Termination is asynchronous; the wait lets the process end and release its executable before
  // the fixture removes the folder.
  WaitForSingleObject(vek.hProcess, 10000);
  CloseHandle(vek.hThread);
  CloseHandle(vek.hProcess);
}

TEST_F(VekDnsE2e, YesRewritesEveryConnectionAndTheProgramEnds) {
  const auto records = SampleConnections();
  std::vector<bool> lan;
  // Same table and same order as the records, so position i in both vectors means the same
  // connection.
  for (const auto& c : kConnections) lan.push_back(c.lan);
  // Bytes behind the last whole record go in the rewrite.
  const fs::path folder =
      run.MakeInstallation("instalacion", true, vektest::Plaintext(records) + std::string(100, '\x7F'));
  // Vekconf.cfg must be present for the folder to be accepted, but the update has no business
  // changing it; it is compared at the end.
  const std::string settingsFile = vektest::ReadBytes(folder / "Vekconf.cfg");
  run.Start();
  run.BrowseTo(folder);
  ConfirmAndFinish(run);
  // Given the records without the 100 extra bytes: its size check fails if any of them survive the
  // rewrite.
  ExpectRewritten(folder, records, lan);
  EXPECT_EQ(vektest::ReadBytes(folder / "Vekconf.cfg"), settingsFile);
}

TEST_F(VekDnsE2e, FailedLoadKeepsTheWindowAndASecondFolderSucceeds) {
  std::vector<vek::ConnectionRecord> tooMany;
  // With 27 connections the load is expected to fail, although all the records are well formed.
  for (int i = 1; i <= 27; ++i) tooMany.push_back(SampleRecord(i, "LAN"));
  const fs::path big = run.MakeInstallation("demasiadas", true, vektest::Plaintext(tooMany));
  const std::string bigBefore = vektest::ReadBytes(big / "Vekconex.cfg");
  const std::vector<vek::ConnectionRecord> good = {SampleRecord(1, "LAN"), SampleRecord(2, "TCP")};
  const fs::path fine = run.MakeInstallation("buena", true, vektest::Plaintext(good));
  run.Start();

  run.BrowseTo(big);
  const Box failure = Confirm(run);
  EXPECT_EQ(failure.title, L"VekDns");
  // Only the fixed opening is compared; the cause that follows it is shown if the check fails.
  EXPECT_EQ(failure.text.rfind(L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n", 0), 0u)
      << Shown(failure.text);
  EXPECT_EQ(failure.icon, BoxIcon::None);
  EXPECT_EQ(failure.buttons, kOk);
  run.Press(failure, L"Aceptar");
  EXPECT_TRUE(run.OnlyMainWindowOpen()) << "the window must stay for another attempt";
  EXPECT_EQ(vektest::ReadBytes(big / "Vekconex.cfg"), bigBefore);
  EXPECT_FALSE(fs::exists(big / "Vekconex.tmp")) << "the decrypted connections must not be left in the folder";

  // Goes on in the same process, so nothing left over from the failed load may spoil the second
  // folder.
  run.BrowseTo(fine);
  ConfirmAndFinish(run);
  ExpectRewritten(fine, good, {true, false});
  // Checked again at the end: the successful update must have touched the second folder alone.
  EXPECT_EQ(vektest::ReadBytes(big / "Vekconex.cfg"), bigBefore);
}

// A valid key that is not the one VEK's file was encrypted with: the load's own
// box says so, the window stays, and the folder is as it was. With the tagged
// stand-in the decrypt gives nothing; with the bare one it gives garbage of the
// file's length, which the load must tell from VEK's connections.
TEST_F(VekDnsE2e, WrongKeyGetsTheLoadsBoxAndChangesNothing) {
  const std::string wrongKey = "OtraClav";
  // Replaces the settings before the start, while the connection file is still sealed with the
  // tests' usual key, so the two do not fit.
  vektest::WriteBytes(run.SettingsFile(), "[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=" + wrongKey + "\r\n");
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  const auto before = Contents(folder);
  const std::wstring cfg = (folder / "Vekconex.cfg").wstring();
  const std::wstring expected =
      vektest::BareStandIn() ? vek::describe::NotConnections(cfg) : vek::describe::NotDecrypted(cfg);
  run.Start();
  run.BrowseTo(folder);
  const Box failure = Confirm(run);
  EXPECT_EQ(failure.title, L"VekDns");
  EXPECT_EQ(failure.text.rfind(L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n", 0), 0u)
      << Shown(failure.text, wrongKey);
  // Searched for and not compared whole, because the load's fixed opening stands before it.
  EXPECT_NE(failure.text.find(expected), std::wstring::npos) << Shown(failure.text, wrongKey);
  // The box is wide text and the key is narrow, so the key is converted before it is looked for.
  EXPECT_EQ(failure.text.find(vek::FromAnsi(wrongKey)), std::wstring::npos) << "the box shows the key";
  EXPECT_EQ(failure.icon, BoxIcon::None);
  EXPECT_EQ(failure.buttons, kOk);
  run.Press(failure, L"Aceptar");
  EXPECT_TRUE(run.OnlyMainWindowOpen()) << "the window must stay for another attempt";
  EXPECT_EQ(Changes(before, folder), "") << "the connection file must stay as it was, with no Vekconex.tmp beside it";
}

struct SettingsCase {
  const char* name;
  std::optional<std::string> ini;  // nothing: no VekDns.ini at all
  std::string key;                 // the key text in it, which no box may show
  const wchar_t* saying;           // what the box says is wrong
};

// Test listings and failures name the case only: the key stays out of the output.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class VekDnsSettings : public VekDnsE2e, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(VekDnsSettings, BadSettingsGetTheirBoxAndNoFolderDialog) {
  const SettingsCase& c = GetParam();
  // Clears the settings file that the fixture provides, so the case without one really starts
  // without it.
  fs::remove(run.SettingsFile());
  if (c.ini) vektest::WriteBytes(run.SettingsFile(), *c.ini);
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  const auto before = Contents(folder);
  run.Start();
  // The plain click is used because no folder dialog may open here: the settings are checked
  // before a folder can be chosen.
  run.ClickBrowse();

  const Box box = run.WaitForBox();
  EXPECT_EQ(box.title, kWorkflowTitle);
  // The box must give the full path of the settings file, so that the user knows which one to
  // correct.
  EXPECT_NE(box.text.find(run.SettingsFile().wstring()), std::wstring::npos) << Shown(box.text, c.key);
  EXPECT_NE(box.text.find(c.saying), std::wstring::npos) << Shown(box.text, c.key);
  // An empty key has to be let through first: find reports an empty string at position 0 of any
  // text, which would count as the key being shown.
  EXPECT_TRUE(c.key.empty() || box.text.find(vek::FromAnsi(c.key)) == std::wstring::npos) << "the box shows the key";
  EXPECT_EQ(box.icon, BoxIcon::Exclamation);
  EXPECT_EQ(box.buttons, kOk);
  run.Press(box, L"Aceptar");
  EXPECT_TRUE(run.OnlyMainWindowOpen()) << "something opened after the settings box";
  EXPECT_EQ(TextOf(run.Label()), kInitialLabel);
  EXPECT_EQ(Changes(before, folder), "");
  if (c.ini) {
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, which would print both contents and with them
    // the key.
    EXPECT_TRUE(vektest::ReadBytes(run.SettingsFile()) == *c.ini) << "VekDns.ini changed";
  } else {
    EXPECT_FALSE(fs::exists(run.SettingsFile()));
  }
}

// Each file spoils a single value, so the box can be tied to its cause: an underscore in the host
// name, a key of five letters, and a key of eight characters with digits among them. The first
// case has no file, and so no key to look for.
INSTANTIATE_TEST_SUITE_P(
    Settings, VekDnsSettings,
    ::testing::Values(SettingsCase{"Missing", std::nullopt, "", L"No se encuentra el archivo de configuración"},
                      SettingsCase{"BadHostName", "[VEK]\r\nDnsHostName=vek_empresa.es\r\nFileCipherKey=PruebaKy\r\n",
                                   "PruebaKy", L"El valor DnsHostName"},
                      SettingsCase{"ShortKey", "[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=Kwyzq\r\n",
                                   "Kwyzq", L"El valor FileCipherKey"},
                      SettingsCase{"KeyWithDigits", "[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=Xq3Zw9Lp\r\n",
                                   "Xq3Zw9Lp", L"El valor FileCipherKey"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VekDnsE2e, NoCipherLibraryEndsWithTheFinalReport) {
  // Done before the start, so the program runs without the library from its first moment.
  run.RemoveCipherLibrary();
  const fs::path folder = run.MakeInstallation("instalacion", true, vektest::Plaintext(SampleConnections()));
  const auto before = Contents(folder);
  run.Start();
  run.BrowseTo(folder);
  // The missing library comes to light after the Sí: the window, the folder dialog and the
  // confirmation must all work without it.
  const Box report = Confirm(run);
  EXPECT_EQ(report.title, L"VekDns");
  EXPECT_EQ(report.text, L"No se encuentra el archivo DLL de cifrado del VEK (VEK.dll).");
  EXPECT_EQ(report.icon, BoxIcon::Error);
  EXPECT_EQ(report.buttons, kOk);
  run.Press(report, L"Aceptar");
  // Unlike a failed load, which keeps the window for another attempt, this ends the program, and
  // with exit code 1 instead of 0.
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(1));
  EXPECT_EQ(Changes(before, folder), "");
}

}  // namespace
}  // namespace e2e
