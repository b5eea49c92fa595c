// The curve editor's texts and pure rules: value and slope texts, the fitted value window, the
// row strip's blocks, a row's cells and the walk between them, and what a typed cell means.
#include "views/curve/curve_editor.h"

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace curve {

namespace {

// Filter values (shift 4) carry 32 steps for each number on screen, so texts divide by this and
// typed numbers multiply by it. For the other ranges the screen and the value agree.
int64_t unit_of(const CurveRange& r) { return r.shift == 4 ? 32 : 1; }

const CurveRamp* ramp_of(const CurveRow& row) { return std::get_if<CurveRamp>(&row); }

// Trailing zeros and a bare point cut from a decimal text.
std::string trim_zeros(std::string s) {
  // Without a point the zeros are significant: "100" must not become "1".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string trimmed(std::string_view t) {
  std::size_t a = 0, b = t.size();
  while (a < b && std::isspace(static_cast<unsigned char>(t[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
  // The second loop stops at a, so a text of nothing but spaces gives an empty string instead of a
  // negative length.
  return std::string(t.substr(a, b - a));
}

// A whole number in base 10 or 16 with one optional sign; none when anything else is in it (a
// second sign among it) or it is past what 64 bits hold either way.
std::optional<int64_t> read_int(std::string_view t, int base) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) neg = t[0] == '-', t.remove_prefix(1);
  // std::from_chars takes a minus sign itself, so a second sign has to be refused here or "--5"
  // would read as 5.
  if (t.empty() || t[0] == '+' || t[0] == '-') return std::nullopt;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  // An overflow sets ec, while a trailing character as in "1x" leaves p short of the end. Both
  // refuse the whole text.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  // v was read without a sign and is never negative here, so negating it cannot overflow.
  return neg ? -v : v;
}

}  // namespace

// Signed ranges show a sign even on zero ("+0"). The others show at least three hex digits, with a
// negative value held to 0 and any part of a unit dropped: 65535 / 32 is $7ff.
std::string value_text(const CurveRange& r, int64_t v) {
  char b[32];
  if (r.is_signed) std::snprintf(b, sizeof b, "%+lld", static_cast<long long>(v));
  else std::snprintf(b, sizeof b, "$%03llx", static_cast<unsigned long long>(std::max<int64_t>(v, 0) / unit_of(r)));
  return b;
}

std::string slope_number(const CurveRange& r, int64_t d, int decimals) {
  char b[48];
  // Only a filter slope that is no whole number of units needs decimals: 16 / 32 prints as "+0.50"
  // and is trimmed to "+0.5", while 64 goes on to the whole-number branch as "+2".
  if (r.shift == 4 && d % 32 != 0) {
    std::snprintf(b, sizeof b, "%+.*f", decimals, double(d) / 32.0);
    return trim_zeros(b);
  }
  std::snprintf(b, sizeof b, "%+lld", static_cast<long long>(d / unit_of(r)));
  return b;
}

std::string slope_text(const CurveRange& r, int64_t d) { return slope_number(r, d, 2) + "/frame"; }

std::pair<int32_t, int32_t> value_range(const std::vector<int32_t>& values, const CurveRange& r, float height) {
  int64_t lo = values.empty() ? 0 : *std::min_element(values.begin(), values.end());
  int64_t hi = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // A signed curve keeps its zero line in the window, even when its values all lie on one side.
  if (r.is_signed) lo = std::min<int64_t>(lo, 0), hi = std::max<int64_t>(hi, 0);
  const int64_t min_span = std::max<int64_t>(r.max / 64, 4);
  if (hi - lo < min_span) {
    const int64_t mid = (lo + hi) / 2;
    // hi is built from lo, not from mid, so an odd span keeps its full size: 63 around 2000 gives
    // 1969 to 2032.
    lo = mid - min_span / 2;
    hi = lo + min_span;
  }
  // Six points' worth of values at this height, rounded up. The floor of 1 on the height avoids a
  // division by zero.
  const int64_t margin = int64_t(std::ceil(double(hi - lo) * 6.0 / std::max(height, 1.0f)));
  lo = std::max(lo - margin, r.lowest());
  hi = std::min(hi + margin, r.highest());
  // Clamping to the scale can close the window when the values lie outside it; the result must
  // keep a span of at least 1.
  if (hi <= lo) hi = lo + 1;
  return {int32_t(lo), int32_t(hi)};
}

// Gives one edge more than there are rows: block i runs from out[i] to out[i + 1]. Each block gets
// 22 points plus its part, by frames, of the width left over.
std::vector<float> row_block_positions(const std::vector<CurveRow>& rows, float x0, float x1) {
  double total = 0;
  for (const CurveRow& row : rows) total += song::row_frames(row);
  if (total == 0) total = 1;
  // When the fixed 22 points already fill the strip, nothing is left to share and the frames stop
  // mattering.
  const float share = std::max(x1 - x0 - 22.0f * float(rows.size()), 0.0f);
  std::vector<float> out{x0};
  for (const CurveRow& row : rows) out.push_back(out.back() + 22 + float(song::row_frames(row) / total) * share);
  out.back() = std::min(out.back(), x1);
  return out;
}

bool holds_at_end(const std::vector<CurveRow>& rows, std::size_t loop) {
  // The size test comes first, so the subtraction cannot wrap on an empty curve. A single row
  // never counts as a hold.
  if (rows.size() < 2 || loop != rows.size() - 1) return false;
  const CurveRamp* r = ramp_of(rows.back());
  return r && r->d == 0;
}

bool skipped_row(const std::vector<CurveRow>& rows, std::size_t loop, std::size_t r) {
  if (r >= rows.size()) return true;
  if (song::is_empty_ramp(rows[r])) return true;
  return r == rows.size() - 1 && holds_at_end(rows, loop);
}

// Column 2 is a jump's value or a ramp's slope, 3 the ramp's frames and 4 the value it lands on. A
// flat ramp has no column 4, and a skipped row has no cells.
std::vector<uint8_t> row_cells(const std::vector<CurveRow>& rows, std::size_t loop, std::size_t r) {
  if (skipped_row(rows, loop, r)) return {};
  if (song::is_set(rows[r])) return {2};
  if (ramp_of(rows[r])->d == 0) return {2, 3};
  return {2, 3, 4};
}

// A row step takes precedence and ignores cells_step. It passes over rows without cells and picks
// the nearest column; otherwise the walk runs through all cells in reading order, across row ends.
std::optional<Cell> cell_step(const std::vector<CurveRow>& rows, std::size_t loop, Cell at, int rows_step, int cells_step) {
  if (rows_step != 0) {
    // The index is signed so that a step up from row 0 goes negative and ends the loop.
    for (int64_t r = int64_t(at.row) + rows_step; r >= 0 && r < int64_t(rows.size()); r += rows_step) {
      const std::vector<uint8_t> cells = row_cells(rows, loop, std::size_t(r));
      if (cells.empty()) continue;
      uint8_t best = cells.front();
      for (uint8_t c : cells)
        if (std::abs(int(c) - int(at.column)) < std::abs(int(best) - int(at.column))) best = c;
      return Cell{std::size_t(r), best};
    }
    return std::nullopt;
  }
  std::vector<Cell> all;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (uint8_t c : row_cells(rows, loop, r)) all.push_back({r, c});
  const auto it = std::find(all.begin(), all.end(), at);
  if (it == all.end()) return std::nullopt;
  const int64_t k = (it - all.begin()) + cells_step;
  if (k < 0 || k >= int64_t(all.size())) return std::nullopt;
  return all[std::size_t(k)];
}

// A ramp's dot is where it arrives, which is the start of the next row. If that row is a jump, two
// dots share the frame, and the ramp owns the line's end, not the landing. For a last ramp the row
// returned equals rows.size().
DotRef row_dot(const std::vector<CurveRow>& rows, std::size_t r) {
  if (r < rows.size() && song::is_set(rows[r])) return {r, DotKind::Landing};
  if (r + 1 < rows.size() && song::is_set(rows[r + 1])) return {r + 1, DotKind::LineEnd};
  return {r + 1, DotKind::Landing};
}

// Filters characters only, not their order: "+-5" passes here and is refused by typed_change.
std::string keep_typed(const CurveRange& r, bool slope, bool frames, std::string_view text) {
  std::string out;
  for (char ch : text) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ch)) != 0;
    bool keep = digit;
    if (slope) keep = digit || ch == '+' || ch == '-' || ch == '.';
    else if (frames) keep = digit;
    else if (r.is_signed) keep = digit || ch == '+' || ch == '-';
    else keep = std::isxdigit(static_cast<unsigned char>(ch)) != 0 || ch == '$';
    if (keep) out += ch;
  }
  return out;
}

std::pair<int64_t, int64_t> dot_point(const CurveData& c, DotRef d) {
  return song::curve_row_point(c.trace, d.row, d.kind == DotKind::Landing);
}

std::string cell_text(const CurveData& c, std::size_t row, uint8_t column) {
  if (row >= c.rows.size()) return {};
  const CurveRow& rw = c.rows[row];
  if (const CurveSet* s = std::get_if<CurveSet>(&rw)) return value_text(c.range, c.range.read(s->value) << c.range.shift);
  const CurveRamp& r = std::get<CurveRamp>(rw);
  // One step is 1/32 = 0.03125, so five decimals show every filter slope exactly.
  if (column == 2) return slope_number(c.range, r.d, 5);
  if (column == 3) return std::to_string(r.n);
  const int64_t before = row < c.trace.row_start_values.size() ? c.trace.row_start_values[row] : 0;
  // The product is widened before multiplying, and the landing is wrapped into the range as
  // typed_change does when it compares.
  return value_text(c.range, c.range.wrap(before + int64_t{r.d} * r.n).first);
}

TypedChange typed_change(const CurveData& c, std::size_t row, uint8_t column, std::string_view text, int64_t before,
                         int64_t dot_frame) {
  if (row >= c.rows.size()) return {};
  const std::string t = trimmed(text);
  const CurveRow& rw = c.rows[row];
  const CurveRamp* ramp = ramp_of(rw);
  const int64_t unit = unit_of(c.range);
  if (column == 3 && ramp) {
    std::string_view s = t;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return {};
    const std::optional<int64_t> n = read_int(s, 10);
    if (!n) return {};
    // Zero becomes 1 and 999 becomes 250, whereas a minus sign was already refused above.
    const int64_t frames = std::clamp<int64_t>(*n, 1, 250);
    if (frames == ramp->n) return {};
    // The amount is the dot's new frame: a dot at 40 ending a 10-frame ramp moves to 42 when 12 is
    // typed.
    return {TypedChange::ToFrame, dot_frame + frames - ramp->n};
  }
  if (column == 2 && ramp) {
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also reads "inf" and "nan", and stops quietly at the first character it cannot use,
    // so both cases are checked.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) return {};
    const double scaled = std::round(v * double(unit));
    // The inner clamp works on the double, because converting one that int64_t cannot hold is
    // undefined. The outer clamp then applies the range's own step limit.
    const int64_t d = std::clamp<int64_t>(int64_t(std::clamp(scaled, -2147483648.0, 2147483647.0)), -c.range.step_limit(),
                                          c.range.step_limit());
    if (d == ramp->d) return {};
    // The slope is handed over as the landing value it leads to: 10 a frame over 10 frames is
    // before + 100.
    return {TypedChange::BySlope, before + d * ramp->n};
  }
  if ((column == 2 && !ramp) || (column == 4 && ramp)) {
    std::optional<int64_t> v;
    if (c.range.is_signed) {
      v = read_int(t, 10);
    } else {
      std::string_view s = t;
      while (!s.empty() && s[0] == '$') s.remove_prefix(1);
      v = read_int(s, 16);
      // A number the unit would carry past 64 bits is out of every range.
      if (v && (*v > INT64_MAX / unit || *v < INT64_MIN / unit)) v.reset();
      if (v) v = *v * unit;
    }
    if (!v) return {};
    const int64_t value = std::clamp(*v, c.range.lowest(), c.range.highest());
    const int64_t now = ramp ? c.range.wrap(before + int64_t{ramp->d} * ramp->n).first
                             : c.range.read(std::get<CurveSet>(rw).value) << c.range.shift;
    // Compared after clamping, so a number past the scale changes nothing when the cell already
    // stands at that end.
    if (value == now) return {};
    return {TypedChange::ToValue, value};
  }
  return {};
}

}  // namespace curve
