// VekDnsCmd's exit codes, the same for every command, and the reason words of
// its outcomes; --ayuda and the guide list them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ConnectionStore.h"

namespace vek::cli {

enum ExitCode : int {
  kDone = 0,           // done, or nothing to change
  kFailedWhole = 1,    // failed; the connection file is as it was (checked, or never touched)
  kPending = 2,        // comprobar: changes are pending; recuperar ARCHIVO without --si: shown, not written
  kFailedDamaged = 3,  // failed after the connection file was replaced by a verified new one
  kBadCommand = 4,     // bad command line or settings; nothing read
  kNotInstalled = 5,   // VEK is not installed in the folder: nothing to do there, and nothing read
  kRetryLater = 6      // failed with nothing changed, for a cause that passes: trying again later may succeed
};

// What a reason asks of whoever deploys the program: nothing, a retry later
// (nothing changed, and the cause passes by itself: VEK closed, the file let
// go, the name known to the DNS, the share back), or a person's look.
enum class ReasonClass { Fine, Later, Person };
// The class's word, as resumen shows it: listo, reintentar, persona.
const wchar_t* ClassWord(ReasonClass reasonClass);
// The class of a reason word; one this version does not know (from a later
// one) needs a person.
ReasonClass ClassOf(std::wstring_view reason);
ReasonClass ClassOf(const char* reason);

// The exit code of a store operation's outcome: success is kDone; a failure is
// kFailedDamaged when the file was replaced, otherwise kRetryLater or
// kFailedWhole by its reason's class.
ExitCode ExitCodeOf(const StoreOutcome& outcome);
// The exit code of a failure that came before anything was changed.
ExitCode FailureExitCode(const char* reason);

// Of two exit codes, the more serious, for a command run on every folder that
// --buscar finds: 3 (written, something left to remove), 1 (failed), 4 (the
// line or the settings), 6 (retry later), 2 (changes pending), 0 (done),
// 5 (no VEK). A code this table does not know counts as the most serious.
int MoreSerious(int a, int b);

// The reasons of the outcomes that are the console program's own; a store
// failure's is the store's (ReasonCode). A success's reason is its outcome.
inline constexpr char kReasonDone[] = "hecho";
inline constexpr char kReasonNoChanges[] = "sinCambios";
inline constexpr char kReasonPending[] = "pendiente";
// recuperar: the connection file decrypts to connections, nothing to recover
// (outcome sinCambios); ARCHIVO shown, not encrypted without --si (outcome pendiente).
inline constexpr char kReasonHealthy[] = "archivoSano";
inline constexpr char kReasonUnconfirmed[] = "sinConfirmar";
inline constexpr char kReasonNotInstalled[] = "noInstalado";
inline constexpr char kReasonUsage[] = "uso";
inline constexpr char kReasonSettings[] = "configuracion";
inline constexpr char kReasonNotAdministrator[] = "noAdministrador";  // registrar, without the right
inline constexpr char kReasonNotRegistered[] = "sinRegistrar";        // registrar, the system refused

// An ASCII word as wide text, made when the program is built.
template <std::size_t Size>
struct WideWord {
  wchar_t text[Size] = {};
  constexpr explicit WideWord(const char (&word)[Size]) {
    for (std::size_t i = 0; i < Size; ++i) text[i] = static_cast<wchar_t>(word[i]);
  }
  constexpr std::wstring_view View() const { return {text, Size - 1}; }
};
inline constexpr WideWord kDoneWord(kReasonDone);
inline constexpr WideWord kNoChangesWord(kReasonNoChanges);
inline constexpr WideWord kPendingWord(kReasonPending);
inline constexpr WideWord kNotInstalledWord(kReasonNotInstalled);

// The outcomes of a run, as the record, --json and the event carry them and
// resumen counts them. A success's outcome is its reason's word; a failure
// says whether the connection file is as it was, or the line was wrong.
inline constexpr std::wstring_view kOutcomeDone = kDoneWord.View();
inline constexpr std::wstring_view kOutcomeNoChanges = kNoChangesWord.View();
inline constexpr std::wstring_view kOutcomePending = kPendingWord.View();
inline constexpr std::wstring_view kOutcomeNotInstalled = kNotInstalledWord.View();
inline constexpr std::wstring_view kOutcomeFailed = L"fallido";              // the connection file as it was
inline constexpr std::wstring_view kOutcomeWrittenLeft = L"escritoConAviso";  // replaced, something left behind
inline constexpr std::wstring_view kOutcomeUsage = L"uso";                    // the line or the settings; nothing read
// Every outcome this version writes; any other is a later version's.
inline constexpr std::wstring_view kOutcomes[] = {kOutcomeDone,   kOutcomeNoChanges,   kOutcomePending, kOutcomeNotInstalled,
                                                  kOutcomeFailed, kOutcomeWrittenLeft, kOutcomeUsage};

// Every reason a record or --json may carry, the console program's and the store's.
std::vector<const char*> ReasonCodes();

// Every reason word with its class: the one table that decides both the exit
// code of a failure and how resumen counts a machine.
struct ClassedReason {
  const char* word;
  ReasonClass reasonClass;
};
const std::vector<ClassedReason>& ReasonTable();

// Whether a run's outcome, with its reason, needs a person to look at the
// machine: a change made with something left behind, a deployment whose line
// or settings are wrong, and a failure that does not pass by itself. A reason
// this version does not know (from a later one) needs a person too.
bool NeedsPerson(std::wstring_view outcome, std::wstring_view reason);
// The class of a run's outcome with its reason, as resumen counts machines: a
// person's for what NeedsPerson says, later for a failure whose reason
// passes, fine otherwise.
ReasonClass OutcomeClass(std::wstring_view outcome, std::wstring_view reason);

}  // namespace vek::cli
