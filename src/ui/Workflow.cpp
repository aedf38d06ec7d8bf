#include "Workflow.h"

#include "ConnectionFiles.h"
#include "Installation.h"
#include "Text.h"

namespace vek {

std::wstring UnresolvedQuestion(const std::wstring& dnsHostName, const std::wstring& why) {
  return describe::HostNotResolved(dnsHostName, why) +
         describe::FromUtf8(
             " Si sigue, el VEK no conectará con esos servidores hasta que el DNS de este equipo lo "
             "conozca.\r\n¿Desea continuar de todos modos?");
}

void cmdExaminar_Click(WorkflowHost& host, Platform& platform, ConnectionStore& store) {
  // The settings come first: with no valid host name or key, nothing may be
  // read or written, and the user is told what to fix before choosing a folder.
  const SettingsResult settings = host.ReadSettings();
  if (!settings.settings) {
    host.ShowBox(settings.problem, std::wstring(kWorkflowTitle), kStyleExclamation);
    return;
  }
  const std::wstring& dnsHostName = settings.settings->dnsHostName;
  const std::string& fileCipherKey = settings.settings->fileCipherKey;

  const std::wstring picked = host.BrowseForFolder(std::wstring(kBrowsePrompt));
  if (TrimSpaces(picked).empty()) return;  // cancelled

  host.SetPathCaption(picked);
  // VEK's library and the platform's single-byte calls take the path in the
  // ANSI code page, where a name it cannot hold would become another one, and
  // no longer than MAX_PATH. Such a folder is reached through its short name,
  // if the system gives it one that fits; if not, nothing is looked for or
  // read. The label keeps what was picked. Then both of VEK's files must be
  // there.
  const Installation installation = CheckInstallation(platform, host.PathCaption());
  if (!installation) {
    host.ShowBox(installation.problem, std::wstring(kWorkflowTitle), kStyleExclamation);
    return;
  }
  const std::wstring folder = BuildPath(installation.folder, L"");

  // A name this machine cannot resolve leaves VEK without its LAN servers
  // until the DNS knows it: the user decides, with No the default.
  const HostResolution resolution = host.ResolveHost(dnsHostName);
  if (!resolution.resolves &&
      host.ShowBox(UnresolvedQuestion(dnsHostName, resolution.why), std::wstring(kWorkflowTitle),
                   kStyleYesNoWarningNoFirst) != kAnswerYes) {
    return;
  }

  const std::wstring question = describe::Joined(
      {"Se va a cambiar las IP de las conexiones LAN por el DNS ", dnsHostName, "\r\n¿Desea Continuar?"});
  if (host.ShowBox(question, std::wstring(kWorkflowTitle), kStyleYesNoQuestion) != kAnswerYes) return;

  // The store's failures are shown as the store words them, under the program's
  // name, with an OK button and no icon.
  const auto failed = [&host](const StoreOutcome& outcome) {
    if (outcome) return false;
    host.ShowBox(outcome.Message(), std::wstring(kApplicationTitle), kStyleOk);
    return true;
  };
  const StoreOutcome loaded = store.LoadConnections(std::wstring(TrimSpaces(folder)), fileCipherKey);
  if (failed(loaded)) return;
  const StoreOutcome updated = store.UpdateConnections(std::wstring(TrimSpaces(folder)), dnsHostName, fileCipherKey);
  if (failed(updated)) return;

  // What the program could not record of what it wrote (an account without
  // the rights to) comes with the report, once.
  std::wstring report =
      describe::Joined({"Se realizo la actualizacón correcta al DNS ", dnsHostName, " todas las conexiones LAN."});
  const std::wstring& unrecorded = updated.unrecorded.empty() ? loaded.unrecorded : updated.unrecorded;
  if (!unrecorded.empty()) report += L"\r\n\r\n" + unrecorded;
  host.ShowBox(report, std::wstring(kWorkflowTitle), kStyleInformation);
  host.EndProgram();
}

}  // namespace vek
