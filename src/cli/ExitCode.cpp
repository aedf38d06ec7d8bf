#include "ExitCode.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Environment.h"
#include "Text.h"

namespace vek::cli {

namespace {

constexpr ReasonClass kFine = ReasonClass::Fine, kLater = ReasonClass::Later, kPerson = ReasonClass::Person;

// The class of each of the store's reasons, in the enumeration's order. Later:
// what another program, another run, the network or the clock holds, which
// lets go by itself, with nothing changed. Person: what stays as it is until
// someone acts (permissions, a full disk, a key or a library that is not the
// right one, a file that is not connections, a leftover to be looked at).
constexpr ReasonClass kStoreClasses[] = {
    kFine,    // None
    kPerson,  // rutaNoAnsi
    kPerson,  // rutaLarga
    kLater,   // carpetaOcupada: another VekDns at work, and the run did not wait
    kPerson,  // carpetaRetenida: still held after the whole wait, by what may never let go
    kLater,   // archivoEnUso: VEK or another program holds the file
    kPerson,  // soloLectura
    kPerson,  // carpetaSinEscritura
    kPerson,  // permisoDenegado
    kPerson,  // discoLleno
    kPerson,  // errorDeArchivo
    kPerson,  // bibliotecaNoEncontrada
    kPerson,  // entradaNoEncontrada
    kPerson,  // bibliotecaNoCarga
    kPerson,  // huellaDistinta
    kPerson,  // noDescifra
    kPerson,  // noConexiones
    kPerson,  // sinRegistros
    kPerson,  // demasiadosRegistros
    kPerson,  // descifradoInestable
    kPerson,  // demasiadoGrande
    kPerson,  // noComprobado
    kLater,   // cambiadoEntretanto: VEK saved the file meanwhile
    kPerson,  // copiaNoEncontrada
    kPerson,  // copiaNoComprobada
    kLater,   // nombresDeCopiaAgotados: the names of this second, free the next
    kPerson,  // nadaQueRecuperar
    kPerson,  // restosDistintos
    kPerson,  // noRecuperable
    kPerson,  // carpetaDeTrabajoQueda
    kPerson,  // restoQueda
    kPerson,  // sinCopiaRegistrada
    kPerson,  // copiaAlterada
    kLater,   // memoria
    kLater,   // vekAbierto
    kLater,   // dnsNoResuelve
    kLater,   // sinConexion
    kPerson,  // inesperado
};
static_assert(std::size(kStoreClasses) == kReasonCount, "every reason of the store has its class");

std::vector<ClassedReason> MakeTable() {
  // The console program's own first: the outcomes of runs that did their work,
  // and what a line, the settings or registrar got wrong.
  std::vector<ClassedReason> table = {
      {kReasonDone, kFine},         {kReasonNoChanges, kFine},         {kReasonPending, kFine},
      {kReasonNotInstalled, kFine}, {kReasonUsage, kPerson},           {kReasonSettings, kPerson},
      {kReasonNotAdministrator, kPerson}, {kReasonNotRegistered, kPerson},
      {kReasonHealthy, kFine},      {kReasonUnconfirmed, kFine},
  };
  for (int reason = static_cast<int>(Reason::None) + 1; reason < kReasonCount; ++reason) {
    table.push_back({ReasonCode(static_cast<Reason>(reason)), kStoreClasses[reason]});
  }
  return table;
}

bool SameWord(std::wstring_view wide, const char* ascii) {
  return wide.size() == std::char_traits<char>::length(ascii) &&
         std::equal(wide.begin(), wide.end(), ascii, [](wchar_t a, char b) { return a == static_cast<wchar_t>(b); });
}

}  // namespace

const std::vector<ClassedReason>& ReasonTable() {
  static const std::vector<ClassedReason> table = MakeTable();
  return table;
}

const wchar_t* ClassWord(ReasonClass reasonClass) {
  switch (reasonClass) {
    case ReasonClass::Fine: return L"listo";
    case ReasonClass::Later: return L"reintentar";
    case ReasonClass::Person: break;
  }
  return L"persona";
}

ReasonClass ClassOf(std::wstring_view reason) {
  for (const ClassedReason& entry : ReasonTable()) {
    if (SameWord(reason, entry.word)) return entry.reasonClass;
  }
  return ReasonClass::Person;
}

ReasonClass ClassOf(const char* reason) {
  const std::string_view word = reason != nullptr ? reason : "";
  return ClassOf(std::wstring(word.begin(), word.end()));
}

ExitCode FailureExitCode(const char* reason) {
  return ClassOf(reason) == ReasonClass::Later ? kRetryLater : kFailedWhole;
}

ExitCode ExitCodeOf(const StoreOutcome& outcome) {
  if (outcome.succeeded) return kDone;
  // Rewritten and verified, yet failed: a work folder that could not be removed.
  if (outcome.file != ConnectionFileState::Unchanged) return kFailedDamaged;
  return FailureExitCode(ReasonCode(outcome.reason));
}

int MoreSerious(int a, int b) {
  // Least serious first.
  constexpr int kOrder[] = {kNotInstalled, kDone, kPending, kRetryLater, kBadCommand, kFailedWhole, kFailedDamaged};
  const auto rank = [&kOrder](int code) {
    const auto* at = std::find(std::begin(kOrder), std::end(kOrder), code);
    return at - std::begin(kOrder);  // one past the last for a code not in it
  };
  return rank(b) > rank(a) ? b : a;
}

std::vector<const char*> ReasonCodes() {
  std::vector<const char*> codes;
  for (const ClassedReason& entry : ReasonTable()) codes.push_back(entry.word);
  return codes;
}

ReasonClass OutcomeClass(std::wstring_view outcome, std::wstring_view reason) {
  if (outcome == kOutcomeWrittenLeft || outcome == kOutcomeUsage) return ReasonClass::Person;
  if (outcome != kOutcomeFailed) return ReasonClass::Fine;
  // A failure whose reason says all is well is not one this program wrote.
  return ClassOf(reason) == ReasonClass::Later ? ReasonClass::Later : ReasonClass::Person;
}

bool NeedsPerson(std::wstring_view outcome, std::wstring_view reason) {
  return OutcomeClass(outcome, reason) == ReasonClass::Person;
}

Output OutOfMemoryOutput() {
  Output output;
  output.exitCode = kFailedWhole;
  output.err = describe::kOutOfMemoryLine;
  return output;
}

}  // namespace vek::cli
