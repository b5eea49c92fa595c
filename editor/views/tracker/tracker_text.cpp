#include "views/tracker/tracker_text.h"

#include "ui/text_util.h"

#include <cstdio>

namespace tracker {

namespace {

constexpr std::array<std::string_view, 17> kMnemonics = {"---", "TMP", "VOL", "FLT", "MRK", "SWG",
                                                         "ADS", "CTO", "VBC", "AD.", "SR.", "FX.",
                                                         "RPT", "FRT", "VIB", "BND", "ARP"};
constexpr std::array<std::string_view, 17> kNames = {
    "(none)", "Tempo",        "Volume",          "Filter", "Mark",     "Swing",      "ADSR",
    "Cutoff", "Vibrato curve", "Attack/Decay", "Sustain/Release", "Effect", "Re-point", "Filter route",
    "Vibrato", "Pitch bend",  "Arpeggio"};
constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr std::string_view kDot = "\xC2\xB7";  // a middle dot

std::string dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDot;
  return s;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(sep, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

bool flag_field(std::string_view f) { return f.size() == 3 && f[2] == '1'; }

}  // namespace

std::string hex2(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

std::string_view mnemonic(uint8_t kind) { return kind < kMnemonics.size() ? kMnemonics[kind] : "???"; }
std::string_view command_name(uint8_t kind) { return kind < kNames.size() ? kNames[kind] : "???"; }

StepCellText step_cell_text(uint8_t n, uint8_t f, uint8_t i, uint8_t k, uint8_t p1, uint8_t p2) {
  StepCellText t;
  if (n != 0 && n != 96) {
    if (f & 0x80) t.superscript += "T";
    if (f & 0x10) t.superscript += "G";
    if (f & 0x0E) t.superscript += char('0' + ((f >> 1) & 7));
  }
  if (n == 0) t.note = (f & 0x80) ? "+++" : dots(3);
  else if (n == 96) t.note = "---";
  else t.note = std::string(kNoteNames[(n - 1) % 12]) + std::to_string((n - 1) / 12);
  t.instr = (i == 0 && (n == 0 || n == 96)) ? dots(2) : hex2(i);
  t.command = k == 0 ? dots(3) : std::string(mnemonic(k));
  t.p1 = k == 0 ? dots(2) : hex2(p1);
  t.p2 = k == 0 ? dots(2) : hex2(p2);
  t.note_mark = !(n == 0 && !(f & 0x80));
  t.has_command = k != 0;
  return t;
}

std::string write_block_text(const BlockText& b) {
  std::string s = "MORVANE-PAT;V=4;N=" + std::string(b.notes ? "1" : "0") + ";C=" + (b.commands ? "1" : "0");
  for (const BlockRow& r : b.rows) {
    s += ';';
    for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "," : "") + hex2(r[i]);
  }
  return s;
}

std::optional<uint8_t> parse_hex_byte(std::string_view p) {
  if (!p.empty() && p[0] == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : p) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + unsigned(d);
    if (v > 255) return std::nullopt;
  }
  return uint8_t(v);
}

std::vector<uint8_t> hex_byte_list(std::string_view row) {
  std::vector<uint8_t> out;
  for (std::string_view piece : split(row, ','))
    if (auto b = parse_hex_byte(piece)) out.push_back(*b);
  return out;
}

std::optional<BlockText> read_block_text(std::string_view text) {
  const std::vector<std::string_view> f = split(text, ';');
  if (f.size() < 2 || f[0] != "MORVANE-PAT") return std::nullopt;
  std::size_t i = 1;
  uint32_t version = 1;
  if (f[i].starts_with("V=")) {
    // One or more decimal digits after at most one leading '+', fitting 32 bits.
    auto v = ui_text::unsigned_of(f[i].substr(2), 0xFFFFFFFFu);
    if (!v || *v > 4 || i + 1 >= f.size()) return std::nullopt;
    version = uint32_t(*v);
    ++i;
  }
  if (!f[i].starts_with("N=")) return std::nullopt;
  BlockText out;
  out.notes = flag_field(f[i]);
  if (++i >= f.size() || !f[i].starts_with("C=")) return std::nullopt;
  out.commands = flag_field(f[i]);
  for (++i; i < f.size(); ++i) {
    const std::vector<uint8_t> bytes = hex_byte_list(f[i]);
    if (bytes.size() != 7) return std::nullopt;
    BlockRow r;
    std::copy(bytes.begin(), bytes.end(), r.begin());
    if (auto k = migrate_command_kind(r[4], version)) r[4] = *k;
    else r[4] = r[5] = r[6] = 0;
    out.rows.push_back(r);
  }
  if (out.rows.empty()) return std::nullopt;
  return out;
}

}  // namespace tracker
