/*
 * Turns blocks of seven-byte rows into one line of ';'-separated fields and back. The reader takes
 * the fields in a fixed order (signature, optional version, N, C, rows) and gives up on the whole
 * text when one does not fit. Row pieces go through a tolerant hex parser before the count of
 * seven is checked, and the kind in each row is then renumbered for the text's version.
 */
#include "mapping/pattern_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "mapping/small_maps.h"

namespace app {

namespace {

// The pieces are views into text, so text must outlive them. Empty pieces are kept: empty text
// gives one empty piece, and a trailing ';' gives an empty last row, whose zero bytes fail the
// read.
std::vector<std::string_view> split_block_fields(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(sep, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

bool block_flag_field(std::string_view f) { return f.size() == 3 && f[2] == '1'; }

// One or more decimal digits after at most one leading '+', at most 4.
std::optional<uint32_t> block_version(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  uint32_t v = 0;
  // from_chars takes no '+', hence the strip above; the end check refuses trailing characters, as
  // in "4x".
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > 4) return std::nullopt;
  return v;
}

}  // namespace

std::string write_tracker_block_text(const BlockText& b) {
  std::string s = "MORVANE-PAT;V=4;N=" + std::string(b.notes ? "1" : "0") + ";C=" + (b.commands ? "1" : "0");
  for (const BlockRow& r : b.rows) {
    s += ';';
    for (std::size_t i = 0; i < r.size(); ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", r[i]);
      s += (i ? "," : "") + std::string(buf);
    }
  }
  return s;
}

std::optional<uint8_t> parse_block_hex_byte(std::string_view p) {
  if (!p.empty() && p[0] == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : p) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + unsigned(d);
    // Checked after each digit so that long input cannot wrap v: "FFF" goes 15, 255, 4095 and
    // fails, while "0001" gives 1.
    if (v > 255) return std::nullopt;
  }
  return uint8_t(v);
}

std::vector<uint8_t> block_hex_byte_list(std::string_view row) {
  std::vector<uint8_t> out;
  for (std::string_view piece : split_block_fields(row, ','))
    if (auto b = parse_block_hex_byte(piece)) out.push_back(*b);
  return out;
}

std::optional<BlockText> read_tracker_block_text(std::string_view text) {
  const std::vector<std::string_view> f = split_block_fields(text, ';');
  if (f.size() < 2 || f[0] != "MORVANE-PAT") return std::nullopt;
  std::size_t i = 1;
  // A text without a V field counts as version 1.
  uint32_t version = 1;
  if (f[i].starts_with("V=")) {
    auto v = block_version(f[i].substr(2));
    if (!v || i + 1 >= f.size()) return std::nullopt;
    version = *v;
    ++i;
  }
  if (!f[i].starts_with("N=")) return std::nullopt;
  BlockText out;
  out.notes = block_flag_field(f[i]);
  if (++i >= f.size() || !f[i].starts_with("C=")) return std::nullopt;
  out.commands = block_flag_field(f[i]);
  for (++i; i < f.size(); ++i) {
    const std::vector<uint8_t> bytes = block_hex_byte_list(f[i]);
    // The count is taken after unreadable pieces were skipped, so eight pieces with one unreadable
    // still make a row.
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

}  // namespace app
