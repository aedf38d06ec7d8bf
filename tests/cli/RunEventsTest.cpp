// The event each run of VekDnsCmd leaves in the Application log, as the
// program hands it to its event log: which ID and type each outcome gets, and
// the strings its text inserts. Never the key. The texts themselves are the
// message table's, read back from the built program under Wine
// (tests/release/ProgramResourcesTest.cpp).
#include <algorithm>
#include <cstring>
#include "CliSupport.h"
#include "CliTexts.h"
#include "DecimalText.h"
#include "ExitCode.h"
#include "RunEvents.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

using vek::cli::EventType;
using vek::cli::RunEvent;
using vektest::Contains;
using vektest::Op;
using vektest::Utf8;
namespace texts = vek::cli::texts;

// Gives the type as a word, so that a failed comparison prints "warning" rather than a bare enum
// value. A value outside the three enumerators falls out of the switch and becomes "?".
const char* TypeName(EventType type) {
  switch (type) {
    case EventType::Information: return "information";
    case EventType::Warning: return "warning";
    case EventType::Error: return "error";
  }
  return "?";
}

// The IDs are what administrators filter on across every workstation: once
// published, none may change.
TEST(RunEvents, EachOutcomeHasAnIdOfItsOwnAndTheTypeThatFitsIt) {
  // Both the outcome and the exit code go in, because the last two rows share one outcome word and
  // differ only in the code: 0 gives 3100 and 6 gives 3103.
  const struct {
    const wchar_t* outcome;
    int exitCode;
    std::uint32_t id;
    EventType type;
  } cases[] = {
      {L"hecho", 0, 3100, EventType::Information},
      {L"sinCambios", 0, 3101, EventType::Information},
      {L"pendiente", 2, 3102, EventType::Information},
      {L"fallido", 1, 3103, EventType::Error},
      {L"escritoConAviso", 3, 3104, EventType::Warning},
      {L"uso", 4, 3105, EventType::Error},
      {L"noInstalado", 5, 3106, EventType::Warning},
      // An outcome this build does not know is told by its exit code.
      {L"otroResultado", 0, 3100, EventType::Information},
      {L"otroResultado", 6, 3103, EventType::Error},
  };
  for (const auto& c : cases) {
    // A fresh report for each row, so nothing but the outcome and the exit code can decide the ID
    // and the type.
    vek::cli::Report report;
    report.outcome = c.outcome;
    report.exitCode = c.exitCode;
    const RunEvent event = vek::cli::EventOf(report);
    EXPECT_EQ(event.id, c.id) << Utf8(c.outcome);
    EXPECT_STREQ(TypeName(event.type), TypeName(c.type)) << Utf8(c.outcome);
  }
}

TEST(RunEvents, StringsAreTheCommandFolderMessageExitCodeAndReason) {
  vek::cli::Report report;
  report.command = vek::cli::Command::Apply;
  report.folder = L"C:\\VEK";
  report.results = {L"Copia cifrada...", L"Se ha actualizado..."};
  report.notices = {L"resto que quedó"};
  report.exitCode = 0;
  report.outcome = L"hecho";
  report.reason = "motivoDePrueba";
  // The order is part of what is checked, since each string is found by its position. The message
  // joins the results and then the notices with "\r\n", with no line break after the last.
  EXPECT_EQ(vek::cli::EventOf(report).strings,
            (std::vector<std::wstring>{L"aplicar", L"C:\\VEK",
                                       L"Copia cifrada...\r\nSe ha actualizado...\r\n" + texts::Notice(L"resto que quedó"),
                                       L"0", L"motivoDePrueba"}));

  // A failure's message is its error, as --json's message is; what the run does not have is "-".
  vek::cli::Report failed;
  // With an error set, the results stay out of the message. The command, folder and reason were
  // never set, so each becomes "-" and the count stays at five strings.
  failed.error = L"Falta la orden.";
  failed.results = {L"no se muestra"};
  failed.exitCode = 4;
  failed.outcome = L"uso";
  EXPECT_EQ(vek::cli::EventOf(failed).strings,
            (std::vector<std::wstring>{L"-", L"-", L"Falta la orden.", L"4", L"-"}));
}

// Ties each event to the run that wrote it: EventOfRun makes the run and keeps its output in last,
// and Expect then compares the event with that output. Expect therefore has to come before the
// next EventOfRun.
class Events : public ::testing::Test, public vektest::CliRun {
 protected:
  // The one event of the run `arguments` make.
  RunEvent EventOfRun(const std::vector<std::wstring>& arguments) {
    // One test makes several runs; without this the count below would include the events of
    // earlier ones.
    events.written.clear();
    last = Cli(arguments);
    EXPECT_EQ(events.written.size(), 1u) << "events of " << testing::PrintToString(arguments);
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a run without an
    // event hands back an empty one instead of calling back() on an empty vector. Expect then
    // stops at its check of the five strings.
    return events.written.empty() ? RunEvent{} : events.written.back();
  }
  RunEvent EventOfRun(const std::wstring& command, std::vector<std::wstring> options = {}) {
    // The command and the folder go before the options: aplicar with {--copia} becomes aplicar,
    // the folder, --copia.
    options.insert(options.begin(), {command, folder.Text()});
    return EventOfRun(options);
  }

  void Expect(const RunEvent& event, std::uint32_t id, EventType type, const std::wstring& command,
              const std::wstring& message) {
    EXPECT_EQ(event.id, id);
    EXPECT_STREQ(TypeName(event.type), TypeName(type));
    // Fatal, because the lines below index up to strings[4].
    ASSERT_EQ(event.strings.size(), 5u);
    EXPECT_EQ(event.strings[0], command);
    EXPECT_EQ(event.strings[2], message);
    EXPECT_EQ(event.strings[3], vek::DecimalText(last.exitCode));
    // The run's reason, one of the words every record and --json may carry.
    const std::vector<const char*> codes = vek::cli::ReasonCodes();
    // The codes are narrow strings and the event's are wide, so each code is widened before the
    // comparison. The whole word must match, not a part of it.
    EXPECT_NE(std::find_if(codes.begin(), codes.end(),
                           [&](const char* code) { return event.strings[4] == std::wstring(code, code + std::strlen(code)); }),
              codes.end())
        << Utf8(event.strings[4]);
    for (const std::wstring& text : event.strings) {
      // The end less one leaves out the array's closing null; with it, the search would miss a key
      // followed by more text.
      EXPECT_FALSE(Contains(text, std::wstring(std::begin(vektest::kTestKey), std::end(vektest::kTestKey) - 1)))
          << "the key in the event: " << Utf8(text);
    }
  }

  // Needs at least two lines, each ended by "\r\n". For "a\r\nb\r\n" the last two characters go,
  // the remaining break is found at 1, and the text from 3 on is "b".
  static std::wstring LastLine(const std::wstring& out) {
    const std::wstring text = out.substr(0, out.size() - 2);
    return text.substr(text.rfind(L"\r\n") + 2);
  }

  vek::cli::Output last;
};

TEST_F(Events, EveryRunOnAFolderWritesTheEventOfItsOutcome) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());

  const RunEvent check = EventOfRun(L"comprobar");
  ASSERT_EQ(last.exitCode, 2) << Utf8(last.err);
  // The message is only the last line of what comprobar prints; the lines before it stay out of
  // the event.
  Expect(check, 3102, EventType::Information, L"comprobar", LastLine(last.out));
  EXPECT_TRUE(Contains(check.strings[2], L"Hay cambios pendientes en ")) << Utf8(check.strings[2]);
  EXPECT_EQ(check.strings[1], folder.Text());

  const RunEvent apply = EventOfRun(L"aplicar", {L"--copia"});
  ASSERT_EQ(last.exitCode, 0) << Utf8(last.err);
  const std::wstring copy = folder.Text() + L"\\" + std::wstring(std::begin(vektest::kCopyName), std::end(vektest::kCopyName) - 1);
  Expect(apply, 3100, EventType::Information, L"aplicar",
         texts::CopyKept(copy) + L"\r\n" + LastLine(last.out));
  EXPECT_TRUE(Contains(apply.strings[2], L"Se ha actualizado el archivo de conexiones")) << Utf8(apply.strings[2]);

  // Relies on the aplicar just above having rewritten the file, which leaves nothing to change.
  // The message is plain text although the run prints JSON.
  const RunEvent again = EventOfRun(L"aplicar", {L"--json"});
  Expect(again, 3101, EventType::Information, L"aplicar", texts::NothingToChange(vektest::kWholeRunHost));

  // The update's work folder, the run's second, stays: written, checked, and something left.
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  // The original file is back in place by now; otherwise aplicar would have nothing to change and
  // would end as 3101 again.
  platform.FailOn(Op::RemoveWorkFolder, 2);
  const RunEvent left = EventOfRun(L"aplicar");
  ASSERT_EQ(last.exitCode, 3) << Utf8(last.err);
  Expect(left, 3104, EventType::Warning, L"aplicar", last.err.substr(0, last.err.size() - 2));
  platform.ClearFailures();
  // Clears away the work folder that was left, so the next run does not start with remains of this
  // one.
  for (const std::string& stray : vektest::Stray(folder)) std::filesystem::remove_all(folder.File(stray));

  settings.settings->fileCipherKey = "OtraClav";
  const RunEvent wrongKey = EventOfRun(L"aplicar");
  ASSERT_EQ(last.exitCode, 1);
  Expect(wrongKey, 3103, EventType::Error, L"aplicar", last.err.substr(0, last.err.size() - 2));
  // Expect looks only for the test key, so the key set for this run needs a check of its own.
  EXPECT_FALSE(Contains(wrongKey.strings[2], L"OtraClav"));
}

TEST_F(Events, ALineOrSettingsNotTakenWriteTheUsageEvent) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  // A line that is not taken names no command in its event, even where the word before the faulty
  // option was a valid one.
  Expect(EventOfRun({L"borrar", folder.Text()}), 3105, EventType::Error, L"-", texts::UnknownCommand(L"borrar"));
  Expect(EventOfRun(L"aplicar", {L"--clave", L"PruebaKy"}), 3105, EventType::Error, L"-",
         texts::UnknownOption(L"--clave", L"aplicar"));
  // Here the line is valid and the settings are not, so the event does carry the command and the
  // folder.
  settings = vek::ParseSettings("[VEK]\nDnsHostName=vek.empresa.es\nFileCipherKey=PruebaKy1\n", L"C:\\VekDns.ini");
  const RunEvent badKey = EventOfRun(L"comprobar");
  Expect(badKey, 3105, EventType::Error, L"comprobar", settings.problem);
  EXPECT_EQ(badKey.strings[1], folder.Text());
}

TEST_F(Events, HelpAndRegistrarWriteNone) {
  // Lets registrar succeed, so the missing event is not down to a failed registration.
  events.registration.result = vek::cli::SourceRegistration::Result::Done;
  for (const std::vector<std::wstring>& arguments :
       std::vector<std::vector<std::wstring>>{{L"--ayuda"}, {L"/?"}, {L"registrar"}}) {
    Cli(arguments);
  }
  // Nothing clears the list between the runs, so one check covers all three.
  EXPECT_TRUE(events.written.empty());
}

TEST_F(Events, RegistrarSaysWhatTheSystemDidWithTheExitCodeOfAFailure) {
  using Result = vek::cli::SourceRegistration::Result;
  events.registration = {Result::Done, L"C:\\Program Files\\VekDns\\VekDnsCmd.exe", 0};
  const vek::cli::Output done = Cli(std::vector<std::wstring>{L"registrar"});
  EXPECT_EQ(done.exitCode, 0);
  EXPECT_EQ(done.out, texts::SourceRegistered(L"C:\\Program Files\\VekDns\\VekDnsCmd.exe") + L"\r\n");
  EXPECT_EQ(done.err, L"");

  // The system's code 5 appears in neither the exit code, which is 1, nor the text, which is
  // compared whole.
  events.registration = {Result::NotAdministrator, L"", 5};
  const vek::cli::Output denied = Cli(std::vector<std::wstring>{L"registrar"});
  EXPECT_EQ(denied.exitCode, 1);
  EXPECT_EQ(denied.out, L"");
  EXPECT_EQ(denied.err, texts::RegisterNeedsAdministrator() + L"\r\n");

  events.registration = {Result::Failed, L"", 1234};
  const vek::cli::Output failed = Cli(std::vector<std::wstring>{L"registrar", L"--json"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Contains(failed.out, L"\"command\":\"registrar\",\"folder\":null")) << Utf8(failed.out);
  EXPECT_TRUE(Contains(failed.out, L"\"outcome\":\"fallido\",\"exitCode\":1")) << Utf8(failed.out);
  EXPECT_TRUE(Contains(failed.out, L"(c\\u00f3digo 1234).")) << Utf8(failed.out);
  // One registration for each of the three runs above, the failed ones included.
  EXPECT_EQ(events.registrations, 3);
  EXPECT_TRUE(platform.calls.empty()) << "registrar reached the store's platform";
}

}  // namespace
