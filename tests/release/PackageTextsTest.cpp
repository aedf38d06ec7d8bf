// The two texts of the release package against the program that reads them and
// the program they describe: the settings template as the settings reader takes
// it, and the guide's quoted messages against the texts the program produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CliTexts.h"
#include "Commands.h"
#include "ExitCode.h"
#include "ConnectionStore.h"
#include "Fixtures.h"
#include "HostResolver.h"
#include "Installation.h"
#include "RecordingPlatform.h"
#include "ScriptedHost.h"
#include "Settings.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"
#include "Utf8Text.h"
#include "Settings.h"
#include "Workflow.h"

namespace {

using vektest::Utf8;

using vektest::PackageSource;

// The shipped template is parsed twice, first untouched and then with nothing but a key added.
// Since that one insertion is enough for the reader to accept it, the missing key is the
// template's sole obstacle, and the other values it ships with are read as they stand.
TEST(SettingsTemplate, RefusedForItsEmptyKeyAloneAndTakenOnceAKeyIsWritten) {
  const std::string shipped = PackageSource("VekDns.ini");
  ASSERT_FALSE(shipped.empty());
  const vek::SettingsResult asShipped = vek::ParseSettings(shipped, L"C:\\VEK\\VekDns.ini");
  EXPECT_FALSE(asShipped.settings);
  EXPECT_EQ(asShipped.problem,
            L"Falta el valor FileCipherKey en la sección [VEK] del archivo de configuración «C:\\VEK\\VekDns.ini».");

  // The search starts with the line feed so that only a line beginning with the name is found, not
  // a mention of it inside another line.
  std::string filled = shipped;
  const auto key = filled.find("\nFileCipherKey=");
  ASSERT_NE(key, std::string::npos);
  // The searched text is 15 characters long (line feed, 13 letters, equals sign), so key + 15 is
  // the place just after the equals sign. The parsed value must then be exactly these eight
  // letters, with nothing picked up from the rest of the line.
  filled.insert(key + 15, "AbCdEfGh");
  const vek::SettingsResult withKey = vek::ParseSettings(filled, L"C:\\VEK\\VekDns.ini");
  // The lines below dereference settings, so the test has to stop here when the reader refuses the
  // text; an EXPECT would let it go on.
  ASSERT_TRUE(withKey.settings) << Utf8(withKey.problem);
  EXPECT_EQ(withKey.settings->fileCipherKey, "AbCdEfGh");
  EXPECT_EQ(withKey.settings->dnsHostName, L"servidor.ejemplo.invalid");
}

// The guide quotes messages in double quotes; in a quote, "…" stands for any
// text (a path, a host name, the rest of a long message).
bool Matches(std::string_view quote, std::string_view text) {
  // The ellipsis as its three UTF-8 bytes. The comparison is byte by byte, so both the quote and
  // the text must be given in UTF-8.
  static constexpr std::string_view kAny = "\xE2\x80\xA6";
  const auto any = quote.find(kAny);
  if (any == std::string_view::npos) return quote == text;
  // A text shorter than the quote's fixed start fails here too, because substr then returns fewer
  // bytes. Past this line any is at most text.size(), which keeps the substr calls in the loop
  // within range.
  if (text.substr(0, any) != quote.substr(0, any)) return false;
  const std::string_view rest = quote.substr(any + kAny.size());
  // Tries each length the ellipsis could cover, from nothing upwards, and matches what remains
  // recursively. With the quote "a…c" and the text "abbc", the rest "c" is tried against "bbc",
  // "bc" and then "c", which fits. The end itself is included because a quote that ends in an
  // ellipsis leaves an empty rest, equal only to the empty remainder at text.size().
  for (std::size_t from = any; from <= text.size(); ++from) {
    if (Matches(rest, text.substr(from))) return true;
  }
  return false;
}

// The quotes of the guide's section MENSAJES, lines joined with one space.
std::vector<std::string> GuideQuotes() {
  const std::string guide = PackageSource("LEEME.txt");
  // The heading must stand alone on its line. Without it the result is empty, which the calling
  // test reports as a failure.
  const auto section = guide.find("\nMENSAJES\n");
  if (section == std::string::npos) return {};
  std::string joined;
  // The text taken runs from the heading to the end of the guide, so a double quote in a later
  // section would count as well.
  std::istringstream lines(guide.substr(section));
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(' ');
    // Indentation is dropped and blank lines are skipped, so a message wrapped over two indented
    // lines reads as one sentence again, just as the program writes it.
    if (first != std::string::npos) joined += line.substr(first) + " ";
  }
  std::vector<std::string> quotes;
  // Quotes are taken in pairs. In "a" y "b" the first pair is at 0 and 2; moving open to the
  // closing mark makes the next search start at 3 and find 6. Without that step the closing mark
  // would be taken as the start of another quote. An unpaired mark at the end is ignored.
  for (auto open = joined.find('"'); open != std::string::npos; open = joined.find('"', open + 1)) {
    const auto close = joined.find('"', open + 1);
    if (close == std::string::npos) break;
    quotes.push_back(joined.substr(open + 1, close - open - 1));
    open = close;
  }
  return quotes;
}

// Every text the program shows, each line on its own: made by the program's
// own code, from the workflow's boxes to the store's failure descriptions.
std::vector<std::wstring> ProgramTexts() {
  using namespace vek::describe;
  const std::wstring path = L"C:\\VEK\\Vekconex.cfg";
  const std::wstring ini = L"C:\\VEK\\VekDns.ini";
  // The arguments are samples: where the guide writes an ellipsis their value does not matter,
  // elsewhere it has to agree with the quote. The list is kept by hand, so a new message is
  // compared with the guide only once it is added here or is reached by one of the runs below.
  std::vector<std::wstring> texts = {
      std::wstring(vek::kWorkflowTitle),
      std::wstring(vek::kApplicationTitle),
      vek::MissingSettingsFile(ini),
      vek::UnreadableSettingsFile(ini),
      LibraryNotFound(),
      EntryNotFound(L"DecryptFile"),
      EntryNotFound(L"EncryptFile"),
      Overflow(path, 10321920),
      TooManyRecords(path, 27),
      NotDecrypted(path),
      NotVerified(path),
      Unchanged(),
      NoRecords(path, 314),
      DecryptDisagrees(path),
      Written(path),
      WorkFolderLeft(L"C:\\VEK\\VekDns-0123456789ABCDEF"),
      OutOfMemory(),
      Unexpected(),
      NotConnections(path),
      PathNotAnsi(path),
      FolderBusy(L"C:\\VEK"),
      FolderHeld(L"C:\\VEK", 30, {}),
      FolderHeld(L"C:\\VEK", 30, {L"VekDnsCmd.exe (proceso 1234)", L"VekDns.exe (proceso 88)"}),
      ChangedMeanwhile(path),
      TooLarge(path, 20000000),
      PathTooLong(L"C:\\VEK"),
      ConnectionFileInUse(path),
      ConnectionFileReadOnly(path),
      LeftoverKept(L"C:\\VEK\\VekDns-0123456789ABCDEF\\Vekconex.tmp", L"C:\\VEK"),
      LeftoverIsLink(L"C:\\VEK\\Vekconex.tmp"),
      NothingToRecover(L"C:\\VEK"),
      LeftoversDiffer({L"C:\\VEK\\Vekconex.tmp", L"C:\\VEK\\VekDns-0123456789ABCDEF\\Vekconex.tmp"}),
      NotRecoverable(path),
      RecoveredNotRemoved(path),
      VekRunning(L"C:\\VEK", {vek::RunningProgram{L"C:\\VEK\\Vek.exe", 4242}}, 0),
      ProcessesNotAsked(3),
      HostUnknown(),
      DnsNotAnswering(),
      HostWithoutAddress(),
      NoAnswer(),
      ResolverError(10093),
      vek::UnresolvedQuestion(L"vek.empresa.es", HostUnknown()),
  };
  // Walks the enumeration by number, which relies on its values being consecutive with
  // NotInWorkFolder first and Covered last. A value added outside those two would not be visited.
  for (int check = static_cast<int>(vek::LeftoverCheck::NotInWorkFolder);
       check <= static_cast<int>(vek::LeftoverCheck::Covered); ++check) {
    texts.push_back(LeftoverLeftOut(L"C:\\VEK\\VekDns-0123456789ABCDEF\\Vekconex.tmp",
                                    static_cast<vek::LeftoverCheck>(check),
                                    check == static_cast<int>(vek::LeftoverCheck::CutShort) ? L"472" : L"permiso denegado"));
  }
  using namespace std::string_literals;
  // Each content is meant to draw a complaint from the settings reader. The s suffix matters for
  // those with zero bytes: it keeps the literal's full length, where a plain C string would end at
  // the first zero. The long run of semicolons is one byte over the size limit.
  for (const std::string& content :
       {"[VEK]\nFileCipherKey=AbCdEfGh\n"s, "[VEK]\nDnsHostName=vek_mal\n"s, "[VEK]\nDnsHostName=vek.empresa.es\n"s,
        "[VEK]\nDnsHostName=a\nFileCipherKey=corta\n"s, ""s, "\xFF\xFE[\0V"s, "[\0V\0E\0K\0]\0"s,
        "[VEK]\n\0\0\n"s, std::string(vek::kMaxSettingsFileBytes + 1, ';'),
        "[VEK]\nDnsHostName=10.0.0.1\n"s, "[VEK]\nDnsHostName=a.es\nDnsHostName=b.es\n"s}) {
    texts.push_back(vek::ParseSettings(content, ini).problem);
  }
  for (auto problem : {vek::FileProblem::NotFound, vek::FileProblem::PathNotFound, vek::FileProblem::AccessDenied,
                       vek::FileProblem::InUse, vek::FileProblem::DiskFull, vek::FileProblem::WriteProtected,
                       vek::FileProblem::BadName, vek::FileProblem::Unreachable, vek::FileProblem::Other}) {
    // The reason is listed alone and also placed inside each message that carries one, so the
    // guide has to cover both forms for every kind of problem.
    const std::wstring why = Problem(problem, 1117);
    texts.push_back(why);
    for (auto* message : {CannotOpen, CannotRead, CannotWrite, CannotDelete}) texts.push_back(message(path, why));
    texts.push_back(CannotOpenFolder(L"C:\\VEK", why));
    texts.push_back(FolderNotWritable(L"C:\\VEK", why));
    texts.push_back(LeftoverNotRemoved(L"C:\\VEK\\Vekconex.tmp", CannotDelete(path, why)));
  }

  // The workflow's boxes and the first line of the store's, from real clicks.
  vektest::TempFolder folder, empty;
  // Only folder receives files; empty stays bare, so that picking it leads to the box about VEK's
  // files not being found.
  vektest::WriteBytes(folder.File("Vekconf.cfg"), "configuración del VEK");
  const std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN")};
  const auto system = vektest::MakeSystemPlatform();
  vektest::RecordingPlatform platform(*system);
  vek::ConnectionStore store(platform);
  vektest::ScriptedHost host;
  // The console runs further down are given these same settings through readSettings.
  host.settings.settings = vek::Settings{L"vek.empresa.es", vektest::kTestKey};
  host.picked = empty.Text();
  vek::cmdExaminar_Click(host, platform, store);  // VEK's files not found
  host.picked = folder.Text();
  for (auto failing : {vektest::Op::ReadWholeFile, vektest::Op::Append}) {  // in the load, then in the update
    // Written anew in each round, so that both failures start from the same unchanged connections.
    vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
    platform.FailOn(failing);
    host.answers = {vek::kAnswerYes};
    vek::cmdExaminar_Click(host, platform, store);
  }
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  host.answers = {vek::kAnswerYes};
  vek::cmdExaminar_Click(host, platform, store);  // the question, and success
  for (const vektest::Box& box : host.boxes) {
    // Titles are shown to the user too, so the guide must quote them. Repeats from several clicks
    // do no harm, since duplicates are removed at the end.
    texts.push_back(box.title);
    // The store's boxes: their first line here; every description is listed on its own.
    texts.push_back(box.title == vek::kApplicationTitle ? box.text.substr(0, box.text.find(L"\r\n")) : box.text);
  }

  // The console program's own texts, and the first lines of its store failures from real runs.
  namespace cli = vek::cli::texts;
  texts.insert(texts.end(),
               {cli::NoCommand(), cli::UnknownCommand(L"borrar"), cli::UnknownOption(L"--clave", L"aplicar"),
                cli::OptionValueMissing(L"--dns"), cli::RepeatedOption(L"--ini"), cli::ExtraArgument(L"C:\\otra"),
                cli::MissingFolder(), cli::MissingCopy(), cli::QuoteInPath(L"C:\\VEK\" --json"),
                cli::BadDnsOption(vek::HostNameProblem(L"vek_mal", vek::describe::Quoted(L"vek_mal"))), vek::FilesNotFound(),
                cli::Summary(7, 4, 6), cli::TrailingBytes(5),
                cli::NothingToChange(L"vek.empresa.es"), cli::ChangesPending(6), cli::CopyKept(path),
                cli::Applied(path, L"vek.empresa.es", 6), cli::RestoredCopy(path, path), cli::Recovered(path, path),
                cli::NothingToRecoverHealthy(path), cli::RecoverUnconfirmed(L"C:\\VEK\\conexiones.txt"),
                cli::ConfirmWithoutFile(),
                cli::Notice(RecoveredNotRemoved(path)), CopyNameTaken(path), CopyNotVerified(path), CopyNotFound(path),
                cli::CopyAndNewest(), cli::MissingRecords(), NoRecordedCopy(L"C:\\VEK"), NotRecorded(L"C:\\VEK", Problem(vek::FileProblem::AccessDenied, 5)),
                CopyNotRecorded(path), DamagedCopyPassedOver(path), RecordedCopyMissing(path), CopyNotTheFile(path),
                CopySumDiffers(path), cli::VersionLine(L"1.0.0"),
                cli::RecordNotWritten(L"\\\\srv\\registros\\PC001.jsonl", Problem(vek::FileProblem::InUse, 32)),
                cli::RecordIsLink(), cli::RecordLeadsElsewhere(L"\\\\?\\C:\\Windows\\inicio.cmd"),
                cli::RecordFolderLeadsElsewhere(L"\\\\?\\C:\\Windows"), cli::RecordLinkToNothing(),
                cli::RecordNotAFile(), cli::RecordHasOtherNames(),
                cli::SummarySuspectLines(2),
                cli::SummarySuspectComputer(L"\\\\srv\\registros\\PC001.jsonl", 3, L"PC002"),
                cli::SummarySuspectTime(L"\\\\srv\\registros\\PC001.jsonl", 4, L"9999-12-31T23:59:59Z"),
                cli::SummaryTotals(312, 300, 3), cli::SummaryByClass(292, 5, 3), cli::SummaryByOutcome(), cli::SummaryNeedPerson(5),
                cli::SummaryInvalidLines(2), cli::SummaryInvalidLine(L"\\\\srv\\registros\\PC001.jsonl", 3),
                cli::RecordsUnreadable(L"\\\\srv\\registros\\PC001.jsonl", Problem(vek::FileProblem::NotFound, 2)),
                cli::NoRecordFiles(L"\\\\srv\\registros"), cli::FolderAndSearch(), cli::NothingFound()});
  // The host name's lookup.
  texts.insert(texts.end(),
               {cli::HostNotResolvedRefused(L"vek.empresa.es", HostUnknown()), cli::DnsCheckWaived(L"vek.empresa.es"),
                cli::ResolvedLine(true, L"vek.empresa.es", L"10.1.0.20", L"", true, true),
                cli::ResolvedLine(true, L"vek.empresa.es", L"10.1.0.20", L"", false, true),
                cli::ResolvedLine(false, L"vek.empresa.es", L"", HostUnknown(), false, true)});
  // The library that --biblioteca and --huella name, and registrar.
  const std::wstring library = L"C:\\VEK\\VEK.dll";
  // Reversing the sum gives a second one of the same length and digits but a different value, as
  // the message about differing sums needs.
  const std::wstring sum = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  texts.insert(texts.end(),
               {cli::BadSumOption(L"12345"), PinnedLibraryNotFound(library), PinnedLibraryNotLoaded(library, 193),
                LibrarySumDiffers(library, sum, std::wstring(sum.rbegin(), sum.rend())),
                cli::SourceRegistered(L"C:\\Program Files\\VekDns\\VekDnsCmd.exe"),
                cli::RegisterNeedsAdministrator(), cli::RegisterFailed(1234)});
  // The last click updated the connection file, so it is put back for aplicar to start from the
  // original records.
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  vek::cli::Environment environment(platform);
  // The path asked for is ignored and no settings file is read. The lambda holds host by
  // reference, so host must outlive environment.
  environment.readSettings = [&host](const std::wstring&) { return host.settings; };
  environment.programSettingsFile = ini;
  environment.stamp = [] { return std::wstring(L"20261218-174502"); };
  // The fault is aimed at the copy that aplicar makes. The other two commands name otra.cfg and
  // sin-cifrar.txt, which nothing in this function creates.
  platform.FailOn(vektest::Op::CreateOwnFile);  // the copy
  const vek::cli::Output copyFailed = vek::cli::RunCommand({L"aplicar", folder.Text(), L"--copia"}, environment);
  const vek::cli::Output restoreFailed = vek::cli::RunCommand({L"restaurar", folder.Text(), L"otra.cfg"}, environment);
  const vek::cli::Output recoverFailed = vek::cli::RunCommand({L"recuperar", folder.Text(), L"sin-cifrar.txt", L"--si"}, environment);
  for (const vek::cli::Output* output : {&copyFailed, &restoreFailed, &recoverFailed}) {
    // Only the first line of the error output is kept; when there is no line end, find returns
    // npos and substr takes the whole text.
    texts.push_back(output->err.substr(0, output->err.find(L"\r\n")));
  }

  // Messages are cut into single lines because each is matched against a quote separately.
  // "A\r\n\r\nB \r\n" becomes "A" and "B": the split is at the line feed, the carriage return and
  // trailing spaces are trimmed, and empty or repeated lines are dropped.
  std::vector<std::wstring> lines;
  for (const std::wstring& text : texts) {
    std::wistringstream split(text);
    for (std::wstring line; std::getline(split, line);) {
      while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
      if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
  return lines;
}

// The guide's list of reasons, "- code (outcome, exit code...): ...", one
// bullet per reason, with whether it needs a person as resumen says.
TEST(Guide, ListsEveryReasonWithWhetherItNeedsAPerson) {
  const std::string guide = PackageSource("LEEME.txt");
  const auto start = guide.find("\nMotivos (reason)");
  ASSERT_NE(start, std::string::npos);
  // The list ends at the first blank line, so its bullets must follow one another without a gap.
  // If no blank line follows, the count is so large that substr runs to the end of the guide.
  const std::string section = guide.substr(start, guide.find("\n\n", start) - start);
  std::vector<std::string> listed;
  for (auto bullet = section.find("\n- "); bullet != std::string::npos; bullet = section.find("\n- ", bullet + 1)) {
    const auto open = section.find(" (", bullet);
    // In "\n- abc (bien, 0)" the bullet is at 0 and open at 6, so the code is the three characters
    // from 3, and the outcome the four from 8 up to the comma at 12. A closing bracket ends the
    // outcome when no exit code follows it.
    const std::string code = section.substr(bullet + 3, open - bullet - 3);
    const std::string outcome = section.substr(open + 2, section.find_first_of(",)", open) - open - 2);
    const auto person = section.find("Persona: ", open);
    ASSERT_NE(person, std::string::npos) << code;
    // "Persona: " is nine characters long and "sí" takes three bytes in UTF-8. Any other answer
    // counts as no.
    const bool needs = section.compare(person + 9, 3, "s\xC3\xAD") == 0;
    // Widening byte by byte is correct for ASCII alone, so outcomes and codes in the guide must
    // stay within it.
    EXPECT_EQ(needs, vek::cli::NeedsPerson(std::wstring(outcome.begin(), outcome.end()),
                                           std::wstring(code.begin(), code.end())))
        << code;
    listed.push_back(code);
  }
  std::vector<std::string> codes;
  for (const char* code : vek::cli::ReasonCodes()) codes.push_back(code);
  // Sorting makes the order of the guide's bullets irrelevant while keeping repeats, so a code
  // listed twice fails the comparison just as a missing one does.
  std::sort(listed.begin(), listed.end());
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(listed, codes) << "the guide lists every reason once, and no other";
}

// The check goes both ways: each line the program shows needs a matching quote, and each quote
// needs a line that matches it, so neither an undocumented message nor an outdated quote gets
// through.
TEST(Guide, QuotesEveryMessageAsTheProgramShowsIt) {
  const std::vector<std::string> quotes = GuideQuotes();
  ASSERT_FALSE(quotes.empty());
  const std::vector<std::wstring> texts = ProgramTexts();
  std::vector<bool> quoteUsed(quotes.size());
  for (const std::wstring& text : texts) {
    bool quoted = false;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
      // The loop goes on after a match because several quotes may fit one text, and each of them
      // has to be marked as used.
      if (Matches(quotes[i], Utf8(text))) quoted = quoteUsed[i] = true;
    }
    EXPECT_TRUE(quoted) << "the guide does not quote: " << Utf8(text);
  }
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    EXPECT_TRUE(quoteUsed[i]) << "the program shows no such text: " << quotes[i];
  }
}

}  // namespace
