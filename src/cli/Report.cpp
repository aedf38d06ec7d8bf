#include "Report.h"

#include <algorithm>

#include "CliTexts.h"
#include "DecimalText.h"

namespace vek::cli {

const wchar_t* CommandName(Command command) {
  switch (command) {
    case Command::Check: return L"comprobar";
    case Command::Apply: return L"aplicar";
    case Command::Restore: return L"restaurar";
    case Command::Recover: return L"recuperar";
    case Command::Register: return L"registrar";
    case Command::Help: break;
  }
  return L"ayuda";
}

namespace {

// A cell of the text table: no control character may move the terminal's cursor.
std::wstring Cell(std::wstring_view text) {
  std::wstring cell(text);
  for (wchar_t& c : cell) {
    if (c < 0x20 || c == 0x7F) c = L'?';
  }
  return cell;
}

void AppendHex(std::wstring& out, unsigned value) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  out += L"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

std::wstring JsonString(std::wstring_view text) {
  std::wstring out = L"\"";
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
  return out + L"\"";
}

std::wstring JsonOptional(const std::optional<std::wstring>& text) { return text ? JsonString(*text) : L"null"; }

std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring joined;
  for (const std::wstring& line : lines) joined += (joined.empty() ? L"" : L"\r\n") + line;
  return joined;
}

}  // namespace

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
  if (report.plan) {
    const ConnectionPlan& plan = *report.plan;
    std::vector<std::vector<std::wstring>> rows = {
        {L"Pos.", L"Tipo", L"Nombre", L"Dirección actual", L"Dirección nueva", L"Número"}};
    for (const PlannedRecord& r : plan.records) {
      rows.push_back({DecimalText(r.position), Cell(Shown(r.type)), Cell(Shown(r.text1)), Cell(Shown(r.addressBefore)),
                      Cell(Shown(r.addressAfter)), texts::NumberCell(r.numberBefore, r.position)});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    line(L"");
    for (const auto& row : rows) {
      std::wstring text;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const std::wstring pad(widths[i] - row[i].size(), L' ');
        // The position right-aligned, the rest left-aligned; no spaces at the line's end.
        text += i == 0 ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : L"");
        if (i + 1 < row.size()) text += L"  ";
      }
      line(text);
    }
    line(L"");
    line(texts::Summary(static_cast<int>(plan.records.size()), plan.lanRecords, plan.changedRecords));
    if (plan.trailingBytes > 0) line(texts::TrailingBytes(plan.trailingBytes));
  }
  for (const std::wstring& result : report.results) line(result);
  for (const std::wstring& notice : report.notices) line(texts::Notice(notice));
  return out;
}

std::wstring FormatJson(const Report& report) {
  std::wstring out = L"{";
  out += L"\"command\":" + (report.command ? JsonString(CommandName(*report.command)) : L"null");
  out += L",\"folder\":" + (report.folder.empty() ? L"null" : JsonString(report.folder));
  out += L",\"host\":" + JsonOptional(report.dnsHostName);
  if (report.plan) {
    const ConnectionPlan& plan = *report.plan;
    out += L",\"records\":" + DecimalText(plan.records.size());
    out += L",\"lanRecords\":" + DecimalText(plan.lanRecords);
    out += L",\"trailingBytes\":" + DecimalText(plan.trailingBytes);
    out += L",\"changes\":[";
    bool first = true;
    for (const PlannedRecord& r : plan.records) {
      if (!r.Changes()) continue;
      out += first ? L"{" : L",{";
      first = false;
      out += L"\"position\":" + DecimalText(r.position);
      out += L",\"type\":" + JsonString(Shown(r.type));
      out += L",\"name\":" + JsonString(Shown(r.text1));
      out += L",\"before\":" + JsonString(Shown(r.addressBefore));
      out += L",\"after\":" + JsonString(Shown(r.addressAfter));
      out += L",\"numberBefore\":" + DecimalText(r.numberBefore);
      out += L",\"numberAfter\":" + DecimalText(r.position);
      out += L"}";
    }
    out += L"]";
  } else {
    out += L",\"records\":null,\"lanRecords\":null,\"trailingBytes\":null,\"changes\":null";
  }
  out += L",\"copy\":" + (report.copy.empty() ? L"null" : JsonString(report.copy));
  out += L",\"recovered\":" + (report.recovered.empty() ? L"null" : JsonString(report.recovered));
  out += L",\"notices\":[";
  for (std::size_t i = 0; i < report.notices.size(); ++i) out += (i ? L"," : L"") + JsonString(report.notices[i]);
  out += L"]";
  out += L",\"outcome\":" + JsonString(report.outcome);
  out += L",\"exitCode\":" + DecimalText(report.exitCode);
  out += L",\"message\":" + JsonString(report.error.empty() ? Joined(report.results) : report.error);
  return out + L"}\r\n";
}

}  // namespace vek::cli
