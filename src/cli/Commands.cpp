#include "Commands.h"

#include <new>

#include "CliTexts.h"
#include "CommandLine.h"
#include "ConnectionFiles.h"
#include "ConnectionPlan.h"
#include "ConnectionStore.h"
#include "ExitCode.h"
#include "Report.h"
#include "RunEvents.h"
#include "Settings.h"
#include "StoreFailure.h"

namespace vek::cli {

namespace {

std::wstring Full(Environment& environment, const std::wstring& path) {
  return environment.fullPath ? environment.fullPath(path) : path;
}

// A copy named without a folder is one in the installation folder.
std::wstring CopyPath(Environment& environment, const std::wstring& folder, const std::wstring& copy) {
  if (copy.find_first_of(L"\\/:") == std::wstring::npos) return BuildPath(folder, copy);
  return Full(environment, copy);
}

// A failed outcome, or a success, as the report carries it.
void Conclude(Report& report, const StoreOutcome& outcome) {
  report.exitCode = ExitCodeOf(outcome);
  report.notices.insert(report.notices.end(), outcome.notices.begin(), outcome.notices.end());
  if (outcome) return;
  report.error = outcome.Message();
  report.outcome = outcome.file == ConnectionFileState::Unchanged ? L"fallido" : L"escritoConAviso";
}

void Fail(Report& report, int exitCode, std::wstring message) {
  report.exitCode = exitCode;
  report.error = std::move(message);
  report.outcome = exitCode == kBadCommand ? L"uso" : L"fallido";
}

// registrar: the Application log's source, with the program's texts.
void Register(Environment& environment, Report& report) {
  if (!environment.events) return Fail(report, kFailedWhole, texts::RegisterFailed(0));
  const SourceRegistration registration = environment.events->RegisterSource();
  switch (registration.result) {
    case SourceRegistration::Result::Done:
      report.exitCode = kDone;
      report.outcome = L"hecho";
      report.results.push_back(texts::SourceRegistered(registration.messageFile));
      return;
    case SourceRegistration::Result::NotAdministrator:
      return Fail(report, kFailedWhole, texts::RegisterNeedsAdministrator());
    case SourceRegistration::Result::Failed: break;
  }
  Fail(report, kFailedWhole, texts::RegisterFailed(registration.systemCode));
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

// The command itself, once the line is understood. Failures of the platform
// outside the store's operations throw; the caller turns them into exit code 1
// before anything was written, since every write is inside an operation.
void Execute(const CommandLine& line, Environment& environment, Report& report) {
  if (line.command == Command::Register) return Register(environment, report);
  report.folder = Full(environment, line.folder);
  const std::wstring settingsPath =
      line.settingsFile ? Full(environment, *line.settingsFile) : environment.programSettingsFile;
  const SettingsResult settings = environment.readSettings(settingsPath);
  if (!settings.settings) return Fail(report, kBadCommand, settings.problem);
  std::wstring host = settings.settings->dnsHostName;
  if (line.dnsHostName) {
    const std::wstring problem = HostNameProblem(*line.dnsHostName, describe::Quoted(*line.dnsHostName));
    if (!problem.empty()) return Fail(report, kBadCommand, texts::BadDnsOption(problem));
    host = *line.dnsHostName;
  }
  const bool writesHost = line.command == Command::Check || line.command == Command::Apply;
  if (writesHost) report.dnsHostName = host;
  const std::string& key = settings.settings->fileCipherKey;
  Platform& platform = environment.platform;

  // The folder as VEK's library can take it: its short form when its own is
  // too long, or not in the code page.
  const UsableFolder usable = CheckInstallationFolder(platform, report.folder);
  if (!usable) return Fail(report, kFailedWhole, usable.refusal);
  const std::wstring& folder = usable.folder;
  if (!FileExists(platform, BuildPath(folder, VekConfigFile)) ||
      !FileExists(platform, BuildPath(folder, ConnectionFile))) {
    return Fail(report, kFailedWhole, texts::FilesNotFound());
  }

  ConnectionStore store(platform);
  // The library that --biblioteca and --huella name is checked and loaded
  // here, before the store touches the folder: one refused stops the run with
  // nothing read.
  if (environment.useLibrary) {
    environment.useLibrary({line.library ? Full(environment, *line.library) : L"", line.librarySum});
  }

  if (line.command == Command::Restore) {
    report.copy = CopyPath(environment, folder, line.copy);
    const StoreOutcome restored = store.RestoreConnections(folder, report.copy, key);
    Conclude(report, restored);
    if (restored) {
      report.outcome = L"hecho";
      report.results.push_back(texts::RestoredCopy(report.copy, BuildPath(folder, ConnectionFile)));
    }
    return;
  }
  if (line.command == Command::Recover) {
    const std::wstring plaintext = line.copy.empty() ? L"" : CopyPath(environment, folder, line.copy);
    std::wstring recovered, copy;
    const StoreOutcome outcome = store.RecoverConnections(folder, plaintext, environment.stamp(), key, &recovered,
                                                          &copy);
    Conclude(report, outcome);
    report.copy = copy;
    if (!copy.empty()) report.results.push_back(texts::CopyKept(copy));
    if (outcome) {
      report.outcome = L"hecho";
      report.recovered = recovered;
      report.results.push_back(texts::Recovered(recovered, BuildPath(folder, ConnectionFile)));
    }
    return;
  }

  const StoreOutcome read = store.ReadConnections(folder, key);
  if (!read) return Conclude(report, read);
  report.notices = read.notices;
  report.plan = PlanUpdate(store, host);
  const ConnectionPlan& plan = *report.plan;
  if (!plan.AnyChange()) {
    report.exitCode = kDone;
    report.outcome = L"sinCambios";
    report.results.push_back(texts::NothingToChange(host));
    return;
  }
  if (line.command == Command::Check) {
    report.exitCode = kPending;
    report.outcome = L"pendiente";
    report.results.push_back(texts::ChangesPending(plan.changedRecords));
    return;
  }

  if (line.keepCopy) {
    std::wstring copy;
    const StoreOutcome kept = store.KeepEncryptedCopy(folder, environment.stamp(), &copy);
    // Named even when what came after it failed: it is there.
    if (!copy.empty()) {
      report.copy = copy;
      report.results.push_back(texts::CopyKept(copy));
    }
    if (!kept) return Conclude(report, kept);
  }
  const StoreOutcome updated = store.UpdateConnections(folder, host, key);
  Conclude(report, updated);
  if (updated) {
    report.outcome = L"hecho";
    report.results.push_back(texts::Applied(BuildPath(folder, ConnectionFile), host, plan.changedRecords));
  }
}

Output Present(const Report& report, bool json, Environment& environment) {
  WriteEvent(environment, report);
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

}  // namespace

Output RunCommand(const std::vector<std::wstring>& arguments, Environment& environment) {
  Report report;
  report.exitCode = -1;  // set once an operation has run, or the command has ended
  bool json = false;
  try {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    json = parsed.json;
    if (!parsed.line) {
      Fail(report, kBadCommand, parsed.problem);
      return Present(report, json, environment);
    }
    const CommandLine& line = *parsed.line;
    if (line.command == Command::Help) {
      Output help;
      help.exitCode = kDone;
      help.out = texts::Help();
      return help;
    }
    report.command = line.command;
    try {
      Execute(line, environment, report);
    } catch (...) {
      // Every write happens inside a store operation, which traps its own
      // failures: what reaches here comes before anything was written, or
      // after an operation whose exit code is already set.
      const std::wstring description = describe::CurrentFailure();
      if (report.exitCode < 0) {
        Fail(report, kFailedWhole, description);
      } else {
        report.error += (report.error.empty() ? L"" : L"\r\n") + description;
      }
    }
    return Present(report, json, environment);
  } catch (...) {
    // Out of memory while presenting: the exit code still tells what happened.
    Output bare;
    bare.exitCode = report.exitCode < 0 ? kFailedWhole : report.exitCode;
    bare.err = L"Memoria insuficiente.\r\n";
    return bare;
  }
}

}  // namespace vek::cli
