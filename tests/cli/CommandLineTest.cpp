// VekDnsCmd's command line, a table of lines and what each must give, and the
// exit code of every outcome a store operation can return.
#include <gtest/gtest.h>

#include "CliTexts.h"
#include "CommandLine.h"
#include "CommandLineOracle.h"
#include "ExitCode.h"

namespace {

using vek::cli::Command;
using vek::cli::ParseCommandLine;
namespace texts = vek::cli::texts;

// SHA-256 of "abc".
constexpr wchar_t kSum[] = L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

TEST(CommandLine, ReadsEveryCommandAndOption) {
  struct Case {
    std::vector<std::wstring> arguments;
    Command command;
    std::wstring folder, copy;
    // An empty pair of braces in a row means the option was not given, which the comparison tells
    // apart from an option given with empty text.
    std::optional<std::wstring> dns, ini;
    bool json, keepCopy;
  };
  const Case cases[] = {
      {{L"comprobar", L"C:\\VEK"}, Command::Check, L"C:\\VEK", L"", {}, {}, false, false},
      {{L"APLICAR", L"--copia", L"C:\\Program Files\\VEK\\", L"--JSON", L"--dns", L"vek.empresa.es", L"--ini",
        L"D:\\conf\\VekDns.ini"},
       Command::Apply,
       L"C:\\Program Files\\VEK\\",
       L"",
       L"vek.empresa.es",
       L"D:\\conf\\VekDns.ini",
       true,
       true},
      {{L"restaurar", L"C:\\VEK", L"Vekconex-20261218-174502.cfg", L"--ini", L"x.ini"},
       Command::Restore,
       L"C:\\VEK",
       L"Vekconex-20261218-174502.cfg",
       {},
       L"x.ini",
       false,
       false},
      {{L"--ayuda"}, Command::Help, L"", L"", {}, {}, false, false},
      {{L"/?"}, Command::Help, L"", L"", {}, {}, false, false},
  };
  for (const Case& c : cases) {
    // The trace lives until the end of the loop body, so a failure in any check below it prints
    // the arguments of its own row.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto parsed = ParseCommandLine(c.arguments);
    // This has to be fatal, because the checks below dereference the line. It ends the whole test,
    // so the rows after a refused one are not tried.
    ASSERT_TRUE(parsed.line) << testing::PrintToString(parsed.problem);
    EXPECT_EQ(parsed.line->command, c.command);
    EXPECT_EQ(parsed.line->folder, c.folder);
    EXPECT_EQ(parsed.line->copy, c.copy);
    EXPECT_EQ(parsed.line->dnsHostName, c.dns);
    EXPECT_EQ(parsed.line->settingsFile, c.ini);
    EXPECT_EQ(parsed.line->json, c.json);
    EXPECT_EQ(parsed.line->keepCopy, c.keepCopy);
  }
}

// The expected messages come from the same functions of texts that the program's messages do, with
// the offending argument put in, so each row pins the reason and the argument blamed but not the
// wording.
TEST(CommandLine, RefusesEveryWrongLineWithItsReason) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring problem;
    // Whether the line asked for JSON has to be known even when the line is refused. It is true in
    // the rows where --json is an argument of its own, and false where a quote glued it to a path.
    bool json;
  };
  // Some rows are wrong in one subtle way. "--dns --json" gives --dns no value, because the next
  // option is not taken as one, and json is still true. "--ini a --INI b" is a repeat, named in
  // lower case. The sum made with substr(1) and an added x still has 64 characters, so a check of
  // its length alone would let it through; only the x, which is no hexadecimal digit, makes it
  // wrong.
  const Case cases[] = {
      {{}, texts::NoCommand(), false},
      {{L"borrar", L"C:\\VEK"}, texts::UnknownCommand(L"borrar"), false},
      {{L"--json"}, texts::UnknownCommand(L"--json"), true},
      {{L"comprobar"}, texts::MissingFolder(), false},
      {{L"comprobar", L""}, texts::MissingFolder(), false},
      {{L"restaurar", L"C:\\VEK", L"--json"}, texts::MissingCopy(), true},
      {{L"comprobar", L"C:\\VEK", L"C:\\otra"}, texts::ExtraArgument(L"C:\\otra"), false},
      {{L"restaurar", L"C:\\VEK", L"a.cfg", L"b.cfg"}, texts::ExtraArgument(L"b.cfg"), false},
      // --copia belongs to aplicar alone, --dns to the commands that rewrite addresses.
      {{L"comprobar", L"C:\\VEK", L"--copia"}, texts::UnknownOption(L"--copia", L"comprobar"), false},
      {{L"restaurar", L"C:\\VEK", L"a.cfg", L"--dns", L"h.es"}, texts::UnknownOption(L"--dns", L"restaurar"), false},
      {{L"aplicar", L"C:\\VEK", L"--clave", L"AbCdEfGh"}, texts::UnknownOption(L"--clave", L"aplicar"), false},
      {{L"aplicar", L"C:\\VEK", L"--dns"}, texts::OptionValueMissing(L"--dns"), false},
      {{L"aplicar", L"C:\\VEK", L"--dns", L"--json"}, texts::OptionValueMissing(L"--dns"), true},
      {{L"aplicar", L"C:\\VEK", L"--ini", L""}, texts::OptionValueMissing(L"--ini"), false},
      {{L"aplicar", L"C:\\VEK", L"--ini", L"a", L"--INI", L"b"}, texts::RepeatedOption(L"--ini"), false},
      {{L"aplicar", L"C:\\VEK", L"--copia", L"--copia"}, texts::RepeatedOption(L"--copia"), false},
      {{L"aplicar", L"C:\\VEK", L"--json", L"--json"}, texts::RepeatedOption(L"--json"), true},
      // "C:\VEK\" --json, as the system splits it: the last backslash kept the quote.
      {{L"comprobar", L"C:\\VEK\" --json"}, texts::QuoteInPath(L"C:\\VEK\" --json"), false},
      {{L"--ayuda", L"comprobar"}, texts::ExtraArgument(L"comprobar"), false},
      {{L"--version", L"--json"}, texts::ExtraArgument(L"--json"), true},
      // restaurar takes its copy or --ultima, not both; --ultima is restaurar's alone.
      {{L"restaurar", L"C:\\VEK", L"a.cfg", L"--ultima"}, texts::CopyAndNewest(), false},
      {{L"restaurar", L"C:\\VEK", L"--ultima", L"--ULTIMA"}, texts::RepeatedOption(L"--ultima"), false},
      {{L"aplicar", L"C:\\VEK", L"--ultima"}, texts::UnknownOption(L"--ultima", L"aplicar"), false},
      {{L"restaurar", L"--ultima"}, texts::MissingFolder(), false},
      // --si confirms recuperar's ARCHIVO: once, with ARCHIVO, and on recuperar alone.
      {{L"recuperar", L"C:\\VEK", L"--si", L"--json"}, texts::ConfirmWithoutFile(), true},
      {{L"recuperar", L"C:\\VEK", L"a.txt", L"--si", L"--SI"}, texts::RepeatedOption(L"--si"), false},
      {{L"aplicar", L"C:\\VEK", L"--si"}, texts::UnknownOption(L"--si", L"aplicar"), false},
      {{L"aplicar", L"C:\\VEK", L"--registro"}, texts::OptionValueMissing(L"--registro"), false},
      {{L"aplicar", L"C:\\VEK", L"--registro", L"a", L"--registro", L"b"}, texts::RepeatedOption(L"--registro"),
       false},
      {{L"aplicar", L"C:\\VEK", L"--registro", L"C:\\registro\" --json"},
       texts::QuoteInPath(L"C:\\registro\" --json"), false},
      // resumen reads records: it writes none, and needs no settings.
      {{L"resumen"}, texts::MissingRecords(), false},
      {{L"resumen", L"--json"}, texts::MissingRecords(), true},
      {{L"resumen", L"a.jsonl", L"--registro", L"b.jsonl"}, texts::UnknownOption(L"--registro", L"resumen"), false},
      {{L"resumen", L"a.jsonl", L"--ini", L"x.ini"}, texts::UnknownOption(L"--ini", L"resumen"), false},
      // The library's options: a path and a sum, each once, on the commands on a folder.
      {{L"comprobar", L"C:\\VEK", L"--biblioteca"}, texts::OptionValueMissing(L"--biblioteca"), false},
      {{L"comprobar", L"C:\\VEK", L"--biblioteca", L""}, texts::OptionValueMissing(L"--biblioteca"), false},
      {{L"comprobar", L"C:\\VEK", L"--huella", L"--json"}, texts::OptionValueMissing(L"--huella"), true},
      {{L"aplicar", L"C:\\VEK", L"--biblioteca", L"a.dll", L"--BIBLIOTECA", L"b.dll"},
       texts::RepeatedOption(L"--biblioteca"), false},
      {{L"aplicar", L"C:\\VEK", L"--huella", kSum, L"--huella", kSum}, texts::RepeatedOption(L"--huella"), false},
      {{L"aplicar", L"C:\\VEK", L"--huella", L"ba7816bf"}, texts::BadSumOption(L"ba7816bf"), false},
      {{L"restaurar", L"C:\\VEK", L"a.cfg", L"--huella", std::wstring(kSum).substr(1) + L"x"},
       texts::BadSumOption(std::wstring(kSum).substr(1) + L"x"), false},
      {{L"recuperar", L"C:\\VEK", L"--biblioteca", L"C:\\VEK\" --json"},
       texts::QuoteInPath(L"C:\\VEK\" --json"), false},
      // registrar: nothing but --json.
      {{L"registrar", L"C:\\VEK"}, texts::ExtraArgument(L"C:\\VEK"), false},
      {{L"registrar", L"--biblioteca", L"a.dll"}, texts::UnknownOption(L"--biblioteca", L"registrar"), false},
      {{L"registrar", L"--json", L"--json"}, texts::RepeatedOption(L"--json"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto parsed = ParseCommandLine(c.arguments);
    // Nothing below dereferences the line, so the check need not be fatal and one bad row does not
    // hide the next.
    EXPECT_FALSE(parsed.line);
    // Comparing the whole message makes a line that is refused for another reason fail too.
    EXPECT_EQ(parsed.problem, c.problem);
    EXPECT_EQ(parsed.json, c.json);
  }
}

TEST(CommandLine, ReadsTheRecordTheNewestCopyAndTheSummary) {
  // The option's word is read in any case, while its value, here a network path, has to come back
  // exactly as typed.
  const auto record = ParseCommandLine({L"comprobar", L"C:\\VEK", L"--REGISTRO", L"\\\\srv\\r\\PC001.jsonl"});
  ASSERT_TRUE(record.line);
  EXPECT_EQ(record.line->command, Command::Check);
  EXPECT_EQ(record.line->recordFile, L"\\\\srv\\r\\PC001.jsonl");
  // The path is held twice, in the line and in the result around it. On a good line both must
  // agree; on a refused one only the result's is left to read.
  EXPECT_EQ(record.recordFile, record.line->recordFile);

  // With --ultima the copy's argument may be left out: newest is set and copy stays empty, so a
  // caller has to look at newest before it uses copy.
  const auto newest = ParseCommandLine({L"restaurar", L"C:\\VEK", L"--ultima", L"--registro", L"r.jsonl"});
  ASSERT_TRUE(newest.line) << testing::PrintToString(newest.problem);
  EXPECT_EQ(newest.line->command, Command::Restore);
  EXPECT_TRUE(newest.line->newest);
  EXPECT_EQ(newest.line->copy, L"");

  // The summary takes no folder: each plain argument is one more source.
  const auto summary = ParseCommandLine({L"Resumen", L"a.jsonl", L"\\\\srv\\registros", L"--json"});
  ASSERT_TRUE(summary.line) << testing::PrintToString(summary.problem);
  EXPECT_EQ(summary.line->command, Command::Summary);
  // The sources keep the order they were typed in. The parentheses around the vector are needed,
  // or the macro would split its arguments at the comma inside the braces.
  EXPECT_EQ(summary.line->sources, (std::vector<std::wstring>{L"a.jsonl", L"\\\\srv\\registros"}));
  EXPECT_TRUE(summary.line->json);

  const auto version = ParseCommandLine({L"--version"});
  ASSERT_TRUE(version.line);
  EXPECT_EQ(version.line->command, Command::Version);
}

// A line that is wrong still leaves its record where --registro says, when it
// says it: the first one followed by a value.
TEST(CommandLine, FindsTheRecordFileOnALineThatIsWrong) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::optional<std::wstring> recordFile;
  };
  // The value is found without the rest of the line being valid: an unknown command such as borrar
  // still gives r.jsonl, and of two --registro the first wins. An empty value or an option in its
  // place counts as none. resumen gives none either, because it is a known command that does not
  // take the option.
  const Case cases[] = {
      {{L"aplicar", L"--registro", L"r.jsonl"}, L"r.jsonl"},
      {{L"borrar", L"C:\\VEK", L"--Registro", L"r.jsonl"}, L"r.jsonl"},
      {{L"aplicar", L"C:\\VEK", L"--registro", L"a.jsonl", L"--registro", L"b.jsonl"}, L"a.jsonl"},
      {{L"aplicar", L"C:\\VEK", L"--registro", L"--json"}, std::nullopt},
      {{L"aplicar", L"C:\\VEK", L"--registro", L""}, std::nullopt},
      {{L"aplicar", L"C:\\VEK", L"--registro"}, std::nullopt},
      {{L"resumen", L"--registro", L"r.jsonl"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseCommandLine(c.arguments);
    // Each row must really be refused, or it would say nothing about lines that are wrong.
    EXPECT_FALSE(parsed.line) << testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.recordFile, c.recordFile) << testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, ReadsTheLibraryAndItsSumOnEveryCommandOnAFolder) {
  const std::optional<vek::Sha256> sum = vek::ParseSha256(kSum);
  // Without this stop an unreadable constant would leave sum empty, and it would then compare
  // equal to a librarySum that the parser never filled in.
  ASSERT_TRUE(sum);
  // The four lines differ in command, order and case, yet all must give the same folder, library
  // and sum.
  const std::vector<std::wstring> lines[] = {
      {L"comprobar", L"C:\\VEK", L"--biblioteca", L"C:\\VEK\\VEK.dll", L"--huella", kSum},
      {L"aplicar", L"--HUELLA", kSum, L"C:\\VEK", L"--copia", L"--Biblioteca", L"C:\\VEK\\VEK.dll"},
      {L"restaurar", L"C:\\VEK", L"a.cfg", L"--biblioteca", L"C:\\VEK\\VEK.dll", L"--huella", kSum},
      {L"recuperar", L"C:\\VEK", L"--huella", kSum, L"--biblioteca", L"C:\\VEK\\VEK.dll"},
  };
  for (const auto& arguments : lines) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(parsed.line) << testing::PrintToString(parsed.problem);
    EXPECT_EQ(parsed.line->folder, L"C:\\VEK");
    EXPECT_EQ(parsed.line->library, L"C:\\VEK\\VEK.dll");
    EXPECT_EQ(parsed.line->librarySum, sum);
  }
  // Either alone: the sum checks the library the search finds.
  const auto onlySum = ParseCommandLine({L"comprobar", L"C:\\VEK", L"--huella", kSum});
  ASSERT_TRUE(onlySum.line);
  EXPECT_FALSE(onlySum.line->library);
  EXPECT_EQ(onlySum.line->librarySum, sum);
  // With neither option both fields stay empty, so a caller can tell "not asked for" from a value.
  const auto neither = ParseCommandLine({L"comprobar", L"C:\\VEK"});
  ASSERT_TRUE(neither.line);
  EXPECT_FALSE(neither.line->library);
  EXPECT_FALSE(neither.line->librarySum);

  const auto registrar = ParseCommandLine({L"REGISTRAR", L"--json"});
  ASSERT_TRUE(registrar.line) << testing::PrintToString(registrar.problem);
  EXPECT_EQ(registrar.line->command, Command::Register);
  EXPECT_TRUE(registrar.line->json);
}

// Every command has its row, and the messages for a missing or wrong command
// name every command of the table.
TEST(CommandLine, Table) {
  // This list is kept by hand: a new Command has to be added here for the lookup of its row to be
  // tried.
  for (const Command command : {Command::Help, Command::Version, Command::Check, Command::Apply, Command::Restore,
                                Command::Recover, Command::Summary, Command::Register, Command::Search,
                                Command::Detect}) {
    EXPECT_EQ(vek::cli::CommandRow(command).command, command);
  }
  const std::wstring help = texts::Help(L"1.0");
  for (const vek::cli::CommandSpec& command : vek::cli::Commands()) {
    // The addresses are compared, not the contents. The lookup must return the table's own row,
    // and two rows with the same word would fail, since one of them could never be found. The loop
    // variable has to stay a reference for the same reason.
    EXPECT_EQ(vek::cli::FindCommand(command.word), &command);
    // A row that is not named must still be found by its word, but the help and the messages need
    // not mention it.
    if (!command.named) continue;
    const std::wstring word(command.word);
    // Commands that only give information are looked for in the help alone, not in a usage line
    // nor in the messages that list the commands.
    if (vek::cli::IsInformation(command.command)) {
      EXPECT_NE(help.find(L" " + word), std::wstring::npos) << testing::PrintToString(word);
      continue;
    }
    EXPECT_NE(help.find(L"  VekDnsCmd " + word), std::wstring::npos) << testing::PrintToString(word);
    EXPECT_NE(texts::NoCommand().find(L" " + word), std::wstring::npos) << testing::PrintToString(word);
    // The wrong word given is "x", so that the message cannot pass by merely repeating the word
    // looked for.
    EXPECT_NE(texts::UnknownCommand(L"x").find(L" " + word), std::wstring::npos) << testing::PrintToString(word);
  }
  // Each option is in the help as a word of its own: in the list ("--dns  "), or in a usage line, "[--copia]".
  for (const vek::cli::OptionSpec& option : vek::cli::Options()) {
    const std::wstring word(option.word);
    // The space or bracket after the word keeps a longer option that begins with the same letters
    // from counting as this one.
    EXPECT_TRUE(help.find(word + L" ") != std::wstring::npos || help.find(word + L"]") != std::wstring::npos)
        << testing::PrintToString(option.word);
  }
  // The searches above do not see order or punctuation, so the full sentence is pinned once. A new
  // named command that is not an information one changes it, and this text has to follow.
  EXPECT_EQ(texts::NoCommand(),
            L"Falta la orden: comprobar, aplicar, restaurar, recuperar, detectar, resumen, registrar o buscar. Vea "
            L"«VekDnsCmd --ayuda».");
}

// The fuzzer's seeds, made from the table: each one that the fuzzer's rules
// take (every option on every command that takes it, and all of them at once)
// the parser reads into the same line, and each one they refuse it refuses.
TEST(CommandLine, ReadsTheFuzzersSeedsAsTheirRulesDo) {
  // Both kinds are counted, so that an empty or one-sided set of seeds cannot pass unnoticed.
  std::size_t taken = 0, refused = 0;
  for (const vekfuzz::Seed& seed : vekfuzz::TableSeeds()) {
    SCOPED_TRACE(seed.name);
    const auto expected = vekfuzz::ExpectedLine(seed.arguments);
    const auto parsed = ParseCommandLine(seed.arguments);
    // This comes before the check that can end the test, and so covers the refused seeds as well
    // as the taken ones.
    EXPECT_EQ(parsed.recordFile, vekfuzz::ExpectedRecordFile(seed.arguments));
    // Fatal when only one side takes the seed, since both lines are dereferenced further down.
    ASSERT_EQ(parsed.line.has_value(), expected.has_value()) << testing::PrintToString(parsed.problem);
    if (!expected) {
      ++refused;
      continue;
    }
    ++taken;
    const char* difference = vekfuzz::Difference(*expected, *parsed.line);
    // A null pointer means that the lines are equal. The text is streamed only when the check
    // fails, and then it is not null.
    EXPECT_EQ(difference, nullptr) << difference;
  }
  // Strictly more than the number of options: one taken seed for each would not be enough.
  EXPECT_GT(taken, vek::cli::Options().count);
  EXPECT_GT(refused, 0u);
}

TEST(ExitCode, OnlyAFileKnownToBeAsItWasGivesOne) {
  using vek::ConnectionFileState;
  struct Case {
    bool succeeded;
    ConnectionFileState file;
    int exitCode;
  };
  // Success gives 0 whether or not the file was rewritten. A failure gives 1 only when the file is
  // unchanged; if it was rewritten before the failure the code is 3, so a script that sees 1 can
  // rely on the file being as it was.
  const Case cases[] = {
      {true, ConnectionFileState::Rewritten, 0},  {true, ConnectionFileState::Unchanged, 0},
      {false, ConnectionFileState::Unchanged, 1}, {false, ConnectionFileState::Rewritten, 3},
  };
  for (const Case& c : cases) {
    // A new outcome for each row, so that nothing carries over. The two fields set here are the
    // ones the rows vary; the others keep their initial values.
    vek::StoreOutcome outcome;
    outcome.succeeded = c.succeeded;
    outcome.file = c.file;
    EXPECT_EQ(vek::cli::ExitCodeOf(outcome), c.exitCode) << c.succeeded << " " << static_cast<int>(c.file);
  }
}

}  // namespace
