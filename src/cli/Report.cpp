/*
 * Turns a finished Report into text for a person (FormatText), a JSON object for a script
 * (FormatJson) or a one-line JSON record (FormatRecord). Both JSON forms build on JsonFields,
 * which appends to a string that the caller owns, and share the helpers for the command, host and
 * resolution, so these look the same in both. Text passes through AppendJsonString, which leaves
 * nothing but ASCII. The text form instead cleans each field with Shown and Cell and lines them up
 * with Table.
 */
#include "Report.h"

#include <algorithm>
#include <cstdint>

#include "CliTexts.h"
#include "DecimalText.h"
#include "Text.h"

namespace vek::cli {

std::wstring CommandName(Command command) {
  // --ayuda and --version make no report.
  return std::wstring(IsInformation(command) ? std::wstring_view(L"ayuda") : CommandRow(command).word);
}

namespace {

void AppendHex(std::wstring& out, unsigned value) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  out += L"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

// Where wchar_t has 16 bits, a character above 0xFFFF is already two surrogates, and the last
// branch escapes each on its own, which is the pair JSON wants. Other control characters and DEL
// also end there.
void AppendJsonString(std::wstring& out, std::wstring_view text) {
  out += L'"';
  for (const wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c == '"') {
      out += L"\\\"";
    } else if (c == '\\') {
      out += L"\\\\";
    } else if (c == '\n') {
      out += L"\\n";
    } else if (c == '\r') {
      out += L"\\r";
    } else if (c == '\t') {
      out += L"\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += wc;
    } else if (c > 0xFFFF) {  // wide characters of 32 bits: a surrogate pair
      AppendHex(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendHex(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendHex(out, c);
    }
  }
  out += L'"';
}

std::wstring JsonString(std::wstring_view text) {
  std::wstring out;
  AppendJsonString(out, text);
  return out;
}

// The opening brace comes with the first name, a comma with each later one. `name` is written
// without escaping, so it must hold no quote, backslash or control character, and must be ASCII
// for the output to stay so.
JsonFields& JsonFields::Name(const wchar_t* name) {
  out_ += first_ ? L"{\"" : L",\"";
  first_ = false;
  out_ += name;
  out_ += L"\":";
  return *this;
}

JsonFields& JsonFields::Text(const wchar_t* name, std::wstring_view value) {
  AppendJsonString(Name(name).out_, value);
  return *this;
}

JsonFields& JsonFields::TextOrNull(const wchar_t* name, std::wstring_view value) {
  return value.empty() ? Raw(name, L"null") : Text(name, value);
}

JsonFields& JsonFields::Number(const wchar_t* name, std::int64_t value) {
  Name(name).out_ += DecimalText(value);
  return *this;
}

// `json` goes in unescaped. After an L"" or an L"[" the caller must finish the value in the output
// before adding the next field, or the object is malformed.
JsonFields& JsonFields::Raw(const wchar_t* name, std::wstring_view json) {
  Name(name).out_ += json;
  return *this;
}

JsonFields& JsonFields::Texts(const wchar_t* name, const std::vector<std::wstring>& values) {
  Name(name).out_ += L'[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out_ += L',';
    AppendJsonString(out_, values[i]);
  }
  out_ += L']';
  return *this;
}

// Call it once, after the last field. With no field written the brace is still missing, hence
// "{}".
void JsonFields::Close() { out_ += first_ ? L"{}" : L"}"; }

namespace {


std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring joined;
  for (const std::wstring& line : lines) joined += (joined.empty() ? L"" : L"\r\n") + line;
  return joined;
}

// An error takes the place of the results: when there is one, they are not in the message.
std::wstring Message(const Report& report) { return report.error.empty() ? Joined(report.results) : report.error; }

}  // namespace

// A cell of the text table: no control character may reach the terminal, to
// move its cursor or start an escape sequence. Besides C0, ESC and DEL, that is
// C1, which the bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become.
std::wstring Cell(std::wstring_view text) {
  // Each character is replaced by exactly one, so the length stays. A CR or LF goes too, and
  // cannot break a table row in two.
  std::wstring cell(text);
  for (wchar_t& c : cell) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) c = L'?';
  }
  return cell;
}

// `columns` must not be 0, and the number of cells should be a multiple of it, since a row gets
// its line end only at its last column. Widths are measured over all rows first, headings
// included. With firstRight and a widest cell of 4, "7" is written as three spaces and the 7, then
// the two that separate columns.
std::wstring Table(const std::vector<std::wstring>& cells, std::size_t columns, bool firstRight,
                   std::wstring_view indent) {
  std::vector<std::size_t> widths(columns, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) widths[i % columns] = std::max(widths[i % columns], cells[i].size());
  std::wstring out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::size_t column = i % columns;
    if (column == 0) out += indent;
    const std::size_t pad = widths[column] - cells[i].size();
    const bool last = column + 1 == columns;
    // The first column right-aligned when asked, the rest left-aligned.
    if (column == 0 && firstRight) out.append(pad, L' ');
    out += cells[i];
    if (!(column == 0 && firstRight) && !last) out.append(pad, L' ');
    if (!last) {
      out += L"  ";
      continue;
    }
    // No spaces at the line's end, nor after empty cells there.
    out.erase(out.find_last_not_of(L' ') + 1);
    out += L"\r\n";
  }
  return out;
}

// Only spaces are trimmed, not tabs: "  LAN " followed by a NUL and leftovers gives "LAN". A field
// that is empty or all spaces gives an empty text.
std::wstring Shown(std::wstring_view field) {
  field = field.substr(0, field.find(L'\0'));
  const auto first = field.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return L"";
  return std::wstring(field.substr(first, field.find_last_not_of(L' ') - first + 1));
}

std::wstring FormatText(const Report& report) {
  std::wstring out;
  const auto line = [&out](const std::wstring& text) { out += text + L"\r\n"; };
  if (!report.folder.empty()) line(texts::FolderLine(report.folder));
  if (report.dnsHostName && report.plan) line(texts::HostLine(*report.dnsHostName));
  // Shown only once the connections were read and if the name was really asked. lanAddressAmong
  // has three states, so its value and whether it is known are passed apart.
  if (report.dnsHostName && report.plan && report.hostCheck && !report.hostCheck->waived) {
    const HostCheck& check = *report.hostCheck;
    std::wstring addresses;
    for (const std::wstring& address : check.resolution.addresses) addresses += (addresses.empty() ? L"" : L", ") + address;
    line(texts::ResolvedLine(check.resolution.resolves, *report.dnsHostName, addresses, check.resolution.why,
                             check.lanAddressAmong.value_or(false), check.lanAddressAmong.has_value()));
  }
  if (report.plan) {
    const ConnectionPlan& plan = *report.plan;
    // Six headings, and below six cells for each record (position, four fields, number): a column
    // added here must be added there and in the call to Table.
    std::vector<std::wstring> cells = {L"Pos.", L"Tipo", L"Nombre", L"Dirección actual", L"Dirección nueva", L"Número"};
    for (const PlannedRecord& r : plan.records) {
      cells.push_back(DecimalText(r.position));
      for (const std::wstring* field : {&r.type, &r.text1, &r.addressBefore, &r.addressAfter}) {
        // Shown must run first: Cell would turn the NUL into "?", and what lies behind it would
        // then be printed.
        cells.push_back(Cell(Shown(*field)));
      }
      // A record whose number stays (recuperar renumbers nothing) shows so.
      cells.push_back(texts::NumberCell(r.numberChanges ? r.numberBefore : static_cast<std::int16_t>(r.position), r.position));
    }
    line(L"");
    out += Table(cells, 6, true, L"");
    line(L"");
    line(texts::Summary(static_cast<int>(plan.records.size()), plan.lanRecords, plan.changedRecords));
    if (plan.trailingBytes > 0) line(texts::TrailingBytes(plan.trailingBytes));
  }
  // report.error is not part of this text; only the JSON forms carry it, in their message.
  for (const std::wstring& result : report.results) line(result);
  for (const std::wstring& notice : report.notices) line(texts::Notice(notice));
  return out;
}

namespace {

// The name is written in either case, with null when there is no command, so a script finds the
// same members each time.
void AppendCommand(JsonFields& fields, const Report& report) {
  if (report.command) {
    fields.Text(L"command", CommandName(*report.command));
  } else {
    fields.Raw(L"command", L"null");
  }
}

void AppendHost(JsonFields& fields, const Report& report) {
  if (report.dnsHostName) {
    fields.Text(L"host", *report.dnsHostName);
  } else {
    fields.Raw(L"host", L"null");
  }
}

// What the host name resolved to: null when it was not asked; otherwise
// whether the check was waived, whether the name resolves, its addresses,
// why it does not, and (once the connections were read) whether a LAN
// connection's current address is among them.
void AppendResolved(JsonFields& fields, const Report& report) {
  if (!report.hostCheck) {
    fields.Raw(L"resolved", L"null");
    return;
  }
  const HostCheck& check = *report.hostCheck;
  // Raw with an empty value writes just the name, and the nested object then goes into the same
  // string. `resolved` keeps its own first_, so it opens its own brace; it must be closed before
  // `fields` writes again.
  std::wstring& out = fields.Raw(L"resolved", L"").Out();
  JsonFields resolved(out);
  resolved.Raw(L"waived", check.waived ? L"true" : L"false");
  // A waived check asked nothing, so "resolves" is null rather than false.
  if (check.waived) {
    resolved.Raw(L"resolves", L"null");
  } else {
    resolved.Raw(L"resolves", check.resolution.resolves ? L"true" : L"false");
  }
  resolved.Texts(L"addresses", check.resolution.addresses).TextOrNull(L"why", check.resolution.why);
  if (check.lanAddressAmong) {
    resolved.Raw(L"lanAddressAmong", *check.lanAddressAmong ? L"true" : L"false");
  } else {
    resolved.Raw(L"lanAddressAmong", L"null");
  }
  resolved.Close();
}

// What --json has besides its first fields, as the record has it: the reason,
// and who ran it, where and when.
void AppendProvenance(JsonFields& fields, const Report& report) {
  fields.Text(L"reason", describe::FromUtf8(report.reason));
  fields.Text(L"version", report.version).Text(L"computer", report.computer).Text(L"account", report.account);
  fields.Text(L"time", report.time);
}

}  // namespace

// `fields` and the code below write to the same `out`, so the order of the calls is the order of
// the output. The members are the same with or without a plan; what is unknown is null.
std::wstring FormatJson(const Report& report) {
  std::wstring out;
  JsonFields fields(out);
  AppendCommand(fields, report);
  fields.TextOrNull(L"folder", report.folder);
  AppendHost(fields, report);
  AppendResolved(fields, report);
  if (report.plan) {
    const ConnectionPlan& plan = *report.plan;
    fields.Number(L"records", static_cast<std::int64_t>(plan.records.size())).Number(L"lanRecords", plan.lanRecords);
    fields.Number(L"trailingBytes", static_cast<std::int64_t>(plan.trailingBytes)).Raw(L"changes", L"[");
    // JsonFields puts commas between an object's members, not between an array's elements, so the
    // loop keeps its own flag. With no changed record the result is [].
    bool first = true;
    for (const PlannedRecord& r : plan.records) {
      // Records that stay as they are count in "records" but are not listed.
      if (!r.Changes()) continue;
      if (!first) out += L',';
      first = false;
      // A new JsonFields for each record, since each must open its own brace.
      JsonFields change(out);
      change.Number(L"position", r.position).Text(L"type", Shown(r.type)).Text(L"name", Shown(r.text1));
      change.Text(L"before", Shown(r.addressBefore)).Text(L"after", Shown(r.addressAfter));
      change.Number(L"numberBefore", r.numberBefore).Number(L"numberAfter", r.position).Close();
    }
    out += L']';
  } else {
    fields.Raw(L"records", L"null").Raw(L"lanRecords", L"null").Raw(L"trailingBytes", L"null");
    fields.Raw(L"changes", L"null");
  }
  fields.TextOrNull(L"copy", report.copy).TextOrNull(L"recovered", report.recovered).Texts(L"notices", report.notices);
  fields.Text(L"outcome", report.outcome).Number(L"exitCode", report.exitCode).Text(L"message", Message(report));
  AppendProvenance(fields, report);
  fields.Close();
  return out + L"\r\n";
}

// The line breaks inside a message are escaped, so the CR LF at the end is the only one and each
// record stays on one line. The narrowing at the end relies on that same escaping, and on names
// and raw values that are ASCII.
std::string FormatRecord(const Report& report) {
  // When and where first, as a person reading the file looks for them.
  std::wstring out;
  JsonFields fields(out);
  fields.Text(L"time", report.time).Text(L"computer", report.computer).Text(L"account", report.account);
  fields.Text(L"version", report.version);
  AppendCommand(fields, report);
  fields.TextOrNull(L"folder", report.folder);
  AppendHost(fields, report);
  AppendResolved(fields, report);
  fields.Text(L"outcome", report.outcome).Text(L"reason", describe::FromUtf8(report.reason));
  fields.Number(L"exitCode", report.exitCode);
  if (report.plan) {
    fields.Number(L"records", static_cast<std::int64_t>(report.plan->records.size()));
    // "changes" is a count here, whereas FormatJson gives an array of the changed records under
    // the same name.
    fields.Number(L"lanRecords", report.plan->lanRecords).Number(L"changes", report.plan->changedRecords);
  } else {
    fields.Raw(L"records", L"null").Raw(L"lanRecords", L"null").Raw(L"changes", L"null");
  }
  fields.TextOrNull(L"copy", report.copy).Text(L"message", Message(report));
  fields.Close();
  out += L"\r\n";
  // Every character is ASCII by now.
  return std::string(out.begin(), out.end());
}

}  // namespace vek::cli
