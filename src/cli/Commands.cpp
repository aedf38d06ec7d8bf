#include "Commands.h"

#include <algorithm>
#include <new>

#include "AnsiText.h"
#include "CliTexts.h"
#include "CommandLine.h"
#include "ConnectionFiles.h"
#include "ConnectionPlan.h"
#include "ConnectionStore.h"
#include "Detection.h"
#include "ExitCode.h"
#include "Installation.h"
#include "Report.h"
#include "RunEvents.h"
#include "Search.h"
#include "Settings.h"
#include "StoreFailure.h"
#include "Summary.h"
#include "Text.h"

namespace vek::cli {

namespace {

// A copy named without a folder is one in the installation folder.
std::wstring CopyPath(Environment& environment, const std::wstring& folder, const std::wstring& copy) {
  if (copy.find_first_of(L"\\/:") == std::wstring::npos) return BuildPath(folder, copy);
  return environment.Full(copy);
}

// Notices of one operation after another's, each said once: two operations of
// one command (the copy and the update, the read and the write) may find the same.
void AddNotices(Report& report, const std::vector<std::wstring>& notices) {
  for (const std::wstring& notice : notices) {
    if (std::find(report.notices.begin(), report.notices.end(), notice) == report.notices.end()) {
      report.notices.push_back(notice);
    }
  }
}

// A failed outcome, or a success, as the report carries it.
void Conclude(Report& report, const StoreOutcome& outcome) {
  report.exitCode = ExitCodeOf(outcome);
  AddNotices(report, outcome.notices);
  if (outcome) return;
  report.error = outcome.Message();
  report.outcome = outcome.file == ConnectionFileState::Unchanged ? kOutcomeFailed : kOutcomeWrittenLeft;
  report.reason = ReasonCode(outcome.reason);
}

void Succeed(Report& report, int exitCode, const char* reason, std::wstring result) {
  report.exitCode = exitCode;
  report.outcome = describe::FromUtf8(reason);
  report.reason = reason;
  report.results.push_back(std::move(result));
}

void Fail(Report& report, int exitCode, std::wstring message, const char* reason) {
  report.exitCode = exitCode;
  report.error = std::move(message);
  report.outcome = exitCode == kBadCommand ? kOutcomeUsage : kOutcomeFailed;
  report.reason = reason;
}

}  // namespace

namespace {

// registrar: the Application log's source, with the program's texts.
void Register(Environment& environment, Report& report) {
  if (!environment.events) return Fail(report, kFailedWhole, texts::RegisterFailed(0), kReasonNotRegistered);
  const SourceRegistration registration = environment.events->RegisterSource();
  switch (registration.result) {
    case SourceRegistration::Result::Done:
      return Succeed(report, kDone, kReasonDone, texts::SourceRegistered(registration.messageFile));
    case SourceRegistration::Result::NotAdministrator:
      return Fail(report, kFailedWhole, texts::RegisterNeedsAdministrator(), kReasonNotAdministrator);
    case SourceRegistration::Result::Failed: break;
  }
  Fail(report, kFailedWhole, texts::RegisterFailed(registration.systemCode), kReasonNotRegistered);
}

// The run's one event; registrar's result is on the console alone. Writing it
// never changes how the run ends.
void WriteEvent(Environment& environment, const Report& report) {
  if (!environment.events || report.command == Command::Register) return;
  try {
    environment.events->Write(EventOf(report));
  } catch (...) {
  }
}

// The settings that the line names, with --dns's host name in place of the
// file's; or what is wrong with the one or the other, and its reason.
struct LineSettings {
  std::optional<Settings> settings;
  std::wstring problem;
  const char* reason = nullptr;
};

LineSettings SettingsOf(const CommandLine& line, Environment& environment) {
  SettingsResult read =
      environment.readSettings(line.settingsFile ? environment.Full(*line.settingsFile) : environment.programSettingsFile);
  LineSettings result;
  if (!read.settings) {
    result.problem = std::move(read.problem);
    result.reason = kReasonSettings;
    return result;
  }
  if (line.dnsHostName) {
    const std::wstring problem = HostNameProblem(*line.dnsHostName, describe::Quoted(*line.dnsHostName));
    if (!problem.empty()) {
      result.problem = texts::BadDnsOption(problem);
      result.reason = kReasonUsage;
      return result;
    }
    read.settings->dnsHostName = *line.dnsHostName;
  }
  result.settings = std::move(read.settings);
  return result;
}

// The folder as VEK's library can take it: its short form when its own is
// too long, or not in the code page. None, with the run ended, when the
// folder is refused or VEK is not there; no VEK there is no failure: a
// deployment to every machine meets some without it.
std::optional<std::wstring> InstallationFolder(Platform& platform, Report& report) {
  Installation installation = CheckInstallation(platform, report.folder);
  switch (installation.result) {
    case Installation::Result::Refused:
      Fail(report, FailureExitCode(ReasonCode(installation.reason)), installation.problem,
           ReasonCode(installation.reason));
      return std::nullopt;
    case Installation::Result::NotInstalled:
      Succeed(report, kNotInstalled, kReasonNotInstalled, installation.problem);
      return std::nullopt;
    case Installation::Result::Found: break;
  }
  return std::move(installation.folder);
}

// The name looked up the way VEK will, before anything is read: a name this
// machine cannot resolve (yet) would cut VEK off, so aplicar changes nothing
// and says to try later, unless told the name comes later. False when the
// run ends here.
bool LookUpHost(const CommandLine& line, Environment& environment, const std::wstring& host, Report& report) {
  HostCheck check;
  if (line.skipDnsCheck) {
    check.waived = true;
    report.notices.push_back(texts::DnsCheckWaived(host));
  } else if (environment.resolver != nullptr) {
    check.resolution = environment.resolver->Resolve(host);
  }
  const bool asked = check.waived || environment.resolver != nullptr;
  if (asked) report.hostCheck = check;
  if (asked && !check.waived && !check.resolution.resolves && line.command == Command::Apply) {
    Fail(report, kRetryLater, texts::HostNotResolvedRefused(host, check.resolution.why),
         ReasonCode(Reason::HostNotResolved));
    return false;
  }
  return true;
}

// A command on VEK's folder, once its line, its settings and the folder are known.
struct FolderWork {
  const CommandLine& line;
  Environment& environment;
  ConnectionStore& store;
  const std::wstring& folder;  // as VEK's library can take it
  const std::string& key;
  const std::wstring& host;
  Report& report;
};

// restaurar; with --ultima, the copy the program's own record vouches for,
// never one chosen by its name.
void RestoreCopy(const FolderWork& work) {
  Report& report = work.report;
  if (!work.line.newest) report.copy = CopyPath(work.environment, work.folder, work.line.copy);
  const StoreOutcome restored =
      work.line.newest ? work.store.RestoreNewestCopy(work.folder, work.key, work.environment.ledger, &report.copy)
                       : work.store.RestoreConnections(work.folder, report.copy, work.key);
  Conclude(report, restored);
  if (restored) {
    Succeed(report, kDone, kReasonDone, texts::RestoredCopy(report.copy, BuildPath(work.folder, ConnectionFile)));
  }
}

// What recuperar encrypts (or would encrypt) into place, as comprobar shows
// connections: the records as they are.
ConnectionPlan PlanAsTheyAre(const ConnectionStore& store) {
  ConnectionPlan plan = PlanUpdate(store, L"");
  plan.changedRecords = 0;
  for (PlannedRecord& record : plan.records) {
    record.addressAfter = record.addressBefore;
    record.addressChanges = record.numberChanges = record.bytesChange = false;
  }
  return plan;
}

// recuperar, with or without its ARCHIVO.
void Recover(const FolderWork& work) {
  const CommandLine& line = work.line;
  Report& report = work.report;
  const bool named = !line.copy.empty();
  const std::wstring plaintext = named ? CopyPath(work.environment, work.folder, line.copy) : L"";
  std::wstring recovered, copy;
  const StoreOutcome outcome = work.store.RecoverConnections(work.folder, plaintext, work.environment.stamp(), work.key,
                                                             &recovered, &copy, !named || line.confirmed);
  Conclude(report, outcome);
  report.copy = copy;
  if (!copy.empty()) report.results.push_back(texts::CopyKept(copy));
  if (!outcome) return;
  const std::wstring connection = BuildPath(work.folder, ConnectionFile);
  if (recovered.empty()) {
    // The connection file decrypts to connections: nothing was needed.
    Succeed(report, kDone, kReasonHealthy, texts::NothingToRecoverHealthy(connection));
    report.outcome = kOutcomeNoChanges;
    return;
  }
  report.plan = PlanAsTheyAre(work.store);
  if (named && !line.confirmed) {
    Succeed(report, kPending, kReasonUnconfirmed, texts::RecoverUnconfirmed(recovered));
    report.outcome = kOutcomePending;
    return;
  }
  report.recovered = recovered;
  Succeed(report, kDone, kReasonDone, texts::Recovered(recovered, connection));
}

// Whether a LAN connection's current address is among those the name resolves to.
void NoteLanAddressAmong(Report& report) {
  if (!report.hostCheck || report.hostCheck->waived) return;
  std::vector<std::wstring> lanAddresses;
  for (const PlannedRecord& record : report.plan->records) {
    if (record.lan) lanAddresses.push_back(Shown(record.addressBefore));
  }
  report.hostCheck->lanAddressAmong = AnyAmong(lanAddresses, report.hostCheck->resolution.addresses);
}

// aplicar --copia: the encrypted file kept as it is, before the update. False
// when the run ends here.
bool KeepCopy(const FolderWork& work) {
  Report& report = work.report;
  std::wstring copy;
  const StoreOutcome kept = work.store.KeepEncryptedCopy(work.folder, work.environment.stamp(), &copy);
  // Named even when what came after it failed: it is there.
  if (!copy.empty()) {
    report.copy = copy;
    report.results.push_back(texts::CopyKept(copy));
  }
  if (!kept) {
    Conclude(report, kept);
    return false;
  }
  AddNotices(report, kept.notices);
  return true;
}

// comprobar and aplicar: the connections read and planned; aplicar writes
// the plan when it changes anything.
void CheckOrApply(const FolderWork& work) {
  const Command command = work.line.command;
  Report& report = work.report;
  const StoreOutcome read = work.store.ReadConnections(work.folder, work.key, command == Command::Apply);
  if (!read) return Conclude(report, read);
  AddNotices(report, read.notices);
  report.plan = PlanUpdate(work.store, work.host);
  NoteLanAddressAmong(report);
  const ConnectionPlan& plan = *report.plan;
  if (!plan.AnyChange()) {
    if (command == Command::Apply) {
      const std::wstring unrecorded = work.store.RecordUnchanged(work.folder);
      if (!unrecorded.empty()) report.notices.push_back(unrecorded);
    }
    return Succeed(report, kDone, kReasonNoChanges, texts::NothingToChange(work.host));
  }
  if (command == Command::Check) {
    return Succeed(report, kPending, kReasonPending, texts::ChangesPending(plan.changedRecords));
  }
  if (work.line.keepCopy && !KeepCopy(work)) return;
  const StoreOutcome updated = work.store.UpdateConnections(work.folder, work.host, work.key);
  Conclude(report, updated);
  if (updated) {
    Succeed(report, kDone, kReasonDone,
            texts::Applied(BuildPath(work.folder, ConnectionFile), work.host, plan.changedRecords));
  }
}

// The command itself, once the line is understood. Failures of the platform
// outside the store's operations throw; the caller turns them into exit code 1
// before anything was written, since every write is inside an operation.
void Execute(const CommandLine& line, Environment& environment, Report& report) {
  if (line.command == Command::Register) return Register(environment, report);
  report.folder = environment.Full(line.folder);
  const LineSettings settings = SettingsOf(line, environment);
  if (!settings.settings) return Fail(report, kBadCommand, settings.problem, settings.reason);
  const std::wstring& host = settings.settings->dnsHostName;
  const bool writesHost = line.command == Command::Check || line.command == Command::Apply;
  if (writesHost) report.dnsHostName = host;
  const std::optional<std::wstring> folder = InstallationFolder(environment.platform, report);
  if (!folder) return;
  if (writesHost && !LookUpHost(line, environment, host, report)) return;

  ConnectionStore store(environment.platform);
  store.UseLedger(environment.ledger);
  // The library that --biblioteca and --huella name is checked and loaded
  // here, before the store touches the folder: one refused stops the run with
  // nothing read.
  if (environment.useLibrary) {
    environment.useLibrary({line.library ? environment.Full(*line.library) : L"", line.librarySum});
  }
  const FolderWork work{line, environment, store, *folder, settings.settings->fileCipherKey, host, report};
  if (line.command == Command::Restore) return RestoreCopy(work);
  if (line.command == Command::Recover) return Recover(work);
  CheckOrApply(work);
}

Output Present(const Report& report, bool json) {
  Output output;
  output.exitCode = report.exitCode;
  if (json) {
    output.out = FormatJson(report);
  } else {
    output.out = FormatText(report);
    if (!report.error.empty()) output.err = report.error + L"\r\n";
  }
  return output;
}

// The record of the run, appended to the file of --registro; what could not
// be, on standard error. The exit code stays the work's.
void Record(const std::wstring& recordFile, Report& report, Environment& environment, Output& output) noexcept {
  try {
    const std::wstring path = environment.Full(recordFile);
    std::wstring why = environment.appendRecord ? environment.appendRecord(path, FormatRecord(report)) : L"";
    if (!why.empty()) output.err += texts::RecordNotWritten(path, why) + L"\r\n";
  } catch (...) {
    try {
      output.err += describe::kOutOfMemoryLine;
    } catch (...) {
    }
  }
}

std::wstring Asked(const std::function<std::wstring()>& ask) { return ask ? ask() : std::wstring(); }

// A failure that the work threw, into its report. Every write happens inside
// a store operation, which traps its own failures: what reaches here comes
// before anything was written, or after an operation whose exit code is
// already set.
void TakeThrown(Report& report) {
  const StoreFailure failure = describe::CurrentStoreFailure();
  if (report.exitCode < 0) {
    Fail(report, FailureExitCode(ReasonCode(failure.reason())), failure.Description(), ReasonCode(failure.reason()));
  } else {
    report.error += (report.error.empty() ? L"" : L"\r\n") + failure.Description();
  }
}

// One run: what `work` does to its report, presented, with its event and its
// record. Never throws.
Output Run(Environment& environment, bool json, const std::optional<std::wstring>& recordFile,
           const std::function<void(Report&)>& work) {
  Report report;
  report.exitCode = -1;  // set once an operation has run, or the command has ended
  Output output;
  try {
    report.version = environment.version;
    report.computer = Asked(environment.computerName);
    report.account = Asked(environment.accountName);
    try {
      work(report);
    } catch (...) {
      TakeThrown(report);
    }
    report.time = Asked(environment.utcTime);
    output = Present(report, json);
    WriteEvent(environment, report);
  } catch (...) {
    // Out of memory while presenting: the exit code still tells what happened.
    output = Output();
    output.exitCode = report.exitCode < 0 ? kFailedWhole : report.exitCode;
    output.err = describe::kOutOfMemoryLine;
    if (report.exitCode < 0) {
      report.exitCode = kFailedWhole;
      report.outcome = kOutcomeFailed;
      report.reason = ReasonCode(Reason::OutOfMemory);
    }
  }
  if (recordFile) Record(*recordFile, report, environment, output);
  return output;
}

// The command on every folder that buscar finds, one run each, one after the
// other; the exit code is the most serious of theirs. With --json, one object
// that holds each run's.
Output RunOnEachFound(const CommandLine& line, Environment& environment) {
  const std::vector<std::wstring> folders = FindInstallations(environment);
  if (folders.empty()) {
    return Run(environment, line.json, line.recordFile, [&line](Report& report) {
      report.command = line.command;
      Succeed(report, kNotInstalled, kReasonNotInstalled, texts::NothingFound());
    });
  }
  std::vector<Output> runs;
  int exitCode = kNotInstalled;
  for (const std::wstring& folder : folders) {
    CommandLine one = line;
    one.search = false;
    one.folder = folder;
    runs.push_back(Run(environment, line.json, line.recordFile, [&one, &environment](Report& report) {
      report.command = one.command;
      Execute(one, environment, report);
    }));
    exitCode = MoreSerious(exitCode, runs.back().exitCode);
  }
  Output output;
  output.exitCode = exitCode;
  if (line.json) {
    JsonFields fields(output.out);
    fields.Text(L"command", CommandName(line.command)).Number(L"exitCode", exitCode).Raw(L"runs", L"[");
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::wstring& out = runs[i].out;
    if (line.json) {
      if (out.size() >= 2 && out.compare(out.size() - 2, 2, L"\r\n") == 0) out.resize(out.size() - 2);
      output.out += (i > 0 ? L"," : L"") + out;
    } else {
      output.out += (i > 0 ? L"\r\n" : L"") + out;
    }
    output.err += runs[i].err;
  }
  if (line.json) output.out += L"]}\r\n";
  return output;
}

// detectar: one line on standard output for each folder where the change is
// in place, nothing otherwise, and exit code 0 either way; settings that
// cannot be read are a line that is wrong (4), said on standard error. With
// --buscar, the lines only when the change is in place in every folder found:
// one left to do is work for the installation. No event and no record: a
// deployment tool runs it every few hours on every machine.
Output Detect(const CommandLine& line, Environment& environment) {
  Output output;
  output.exitCode = kDone;
  const LineSettings settings = SettingsOf(line, environment);
  if (!settings.settings) {
    output.exitCode = kBadCommand;
    output.err = settings.problem + L"\r\n";
    return output;
  }
  const std::wstring& host = settings.settings->dnsHostName;
  const std::vector<std::wstring> folders =
      line.search ? FindInstallations(environment) : std::vector<std::wstring>{environment.Full(line.folder)};
  for (const std::wstring& folder : folders) {
    const std::wstring inPlace = DetectIn(folder, host, environment);
    if (inPlace.empty()) return Output{kDone, L"", L""};
    output.out += inPlace;
  }
  return output;
}

}  // namespace

Output RunCommand(const std::vector<std::wstring>& arguments, Environment& environment) {
  std::optional<ParsedCommandLine> parsed;
  try {
    parsed = ParseCommandLine(arguments);
  } catch (...) {
    return OutOfMemoryOutput();
  }
  if (!parsed->line) {
    return Run(environment, parsed->json, parsed->recordFile,
               [&parsed](Report& report) { Fail(report, kBadCommand, parsed->problem, kReasonUsage); });
  }
  const CommandLine& line = *parsed->line;
  try {
    if (IsInformation(line.command)) {
      Output output;
      output.exitCode = kDone;
      output.out = line.command == Command::Help ? texts::Help(environment.version)
                                                 : texts::VersionLine(environment.version) + L"\r\n";
      return output;
    }
    if (line.command == Command::Summary) return Summarise(line, environment);
    if (line.command == Command::Search) return SearchOutput(FindInstallations(environment), line.json, environment);
    if (line.command == Command::Detect) return Detect(line, environment);
    if (line.search) return RunOnEachFound(line, environment);
  } catch (...) {
    return OutOfMemoryOutput();
  }
  return Run(environment, line.json, parsed->recordFile, [&line, &environment](Report& report) {
    report.command = line.command;
    Execute(line, environment, report);
  });
}

}  // namespace vek::cli
