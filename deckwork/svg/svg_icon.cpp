/*
 * Reads SVG text into polylines measured from the viewBox corner. SvgIcon::parse finds the tags by
 * plain text search, attr_value cuts out attribute values, and parse_path_data walks the d string
 * with a position shared by its number readers. PathReader holds the pen and turns curves and arcs
 * into short segments. Input that makes no sense yields zeros, dropped shapes or an early end, and
 * the loops rely on the position moving forward to finish.
 */
#include "deckwork/svg/svg_icon.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace deckwork {

namespace svg_icon {

namespace {

constexpr float kPi = 3.14159265358979f;

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void skip_seps(std::string_view d, size_t& pos) {
  while (pos < d.size() && is_sep(d[pos])) ++pos;
}

// Collects the current subpath in cur and moves it to done when it ends. The pen is where the next
// command starts, start is where Z returns to, and mark says which stored control point a
// following S or T may reflect.
struct PathReader {
  std::vector<SvgPolyline> done;
  std::vector<SvgPoint> cur;
  SvgPoint pen, start, cubic_ctl, quad_ctl;
  char mark = 0;  // 'C' cubic, 'Q' quadratic, 0 none

  void finish(bool closed) {
    // A subpath with fewer than two points is dropped, so "M0 0 Z" produces nothing. This keeps
    // the minimum length promised for SvgPolyline.
    if (cur.size() >= 2) done.push_back({std::move(cur), closed});
    // A moved-from vector has an unspecified content, so it is cleared explicitly before reuse.
    cur.clear();
  }
  void to(SvgPoint p) {
    pen = p;
    cur.push_back(p);
  }
  void cubic(SvgPoint c1, SvgPoint c2, SvgPoint e) {
    const SvgPoint p0 = pen;
    // Sixteen equal steps of t, starting at 1 because the start point is not added here. For
    // (0,0), (0,5), (5,10), (10,10) the step i = 8 has weights 0.125, 0.375, 0.375, 0.125 and
    // lands on (3.125, 6.875). The last step uses e itself, so rounding cannot shift the end.
    for (int i = 1; i <= 16; ++i) {
      const float t = float(i) / 16, u = 1 - t;
      const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      cur.push_back(i == 16 ? e
                            : SvgPoint{a * p0.x + b * c1.x + c * c2.x + d * e.x,
                                       a * p0.y + b * c1.y + c * c2.y + d * e.y});
    }
    pen = e;
    cubic_ctl = c2;
    mark = 'C';
  }
  void quad(SvgPoint c1, SvgPoint e) {
    const SvgPoint p0 = pen;
    for (int i = 1; i <= 16; ++i) {
      const float t = float(i) / 16, u = 1 - t;
      cur.push_back(i == 16 ? e
                            : SvgPoint{u * u * p0.x + 2 * u * t * c1.x + t * t * e.x,
                                       u * u * p0.y + 2 * u * t * c1.y + t * t * e.y});
    }
    pen = e;
    // Keeps the control point even when T derived it by reflection, so a chain of T commands goes
    // on reflecting from one to the next.
    quad_ctl = c1;
    mark = 'Q';
  }
  // Endpoint to centre form, after the SVG implementation notes.
  void arc(float rx, float ry, float rot_deg, bool large, bool sweep, SvgPoint e) {
    // An arc leaves no control point, so an S or T after it starts from the pen instead.
    mark = 0;
    const float dx0 = e.x - pen.x, dy0 = e.y - pen.y;
    // A zero radius or coinciding end points would lead to divisions by zero below, so the arc
    // becomes a straight line. The negated comparison sends a NaN distance the same way.
    if (rx == 0 || ry == 0 || !(std::sqrt(dx0 * dx0 + dy0 * dy0) >= 0.000001f)) {
      to(e);
      return;
    }
    rx = std::fabs(rx), ry = std::fabs(ry);
    const float phi = rot_deg * kPi / 180, cp = std::cos(phi), sp = std::sin(phi);
    const float hx = (pen.x - e.x) / 2, hy = (pen.y - e.y) / 2;
    const float x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
    const float lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too short to span the end points are enlarged just enough. From (0,0) to (10,0) with
    // radius 1, lambda is 25, so both radii grow to 5.
    if (lambda > 1) {
      const float k = std::sqrt(lambda);
      rx *= k, ry *= k;
    }
    const float num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const float den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Once the radii have been enlarged, num should be zero but may round slightly below it; the
    // clamp keeps the square root real.
    float coef = den > 0 ? std::sqrt(std::max(num / den, 0.0f)) : 0.0f;
    // Two ellipses pass through both points; the sign picks the centre that matches the flags.
    if (large == sweep) coef = -coef;
    const float cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const float cx = cp * cxp - sp * cyp + (pen.x + e.x) / 2;
    const float cy = sp * cxp + cp * cyp + (pen.y + e.y) / 2;
    auto angle = [](float ux, float uy, float vx, float vy) {
      const float len = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
      float c = len > 0 ? (ux * vx + uy * vy) / len : 1.0f;
      // Rounding can push the cosine just past 1 in size, where acos would return NaN.
      c = std::isnan(c) ? 1.0f : std::min(std::max(c, -1.0f), 1.0f);
      const float a = std::acos(c);
      return ux * vy - uy * vx < 0 ? -a : a;
    };
    const float ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const float vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const float theta1 = angle(1, 0, ux, uy);
    float dtheta = angle(ux, uy, vx, vy);
    // The angle between the vectors lies within half a turn either way, so a full turn is added or
    // taken off when its sign disagrees with the sweep flag.
    if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
    else if (sweep && dtheta < 0) dtheta += 2 * kPi;
    // One segment per 11.25 degrees at most, so half a turn takes 16. NaN is handled and the count
    // capped before the cast, because converting such values to int is undefined.
    const float segs = std::ceil(std::fabs(dtheta) / (kPi / 16));
    const int n = std::isnan(segs) ? 2 : std::max(int(std::min(segs, 64.0f)), 2);
    for (int k = 1; k <= n; ++k) {
      const float a = theta1 + dtheta * float(k) / float(n);
      const float px = rx * std::cos(a), py = ry * std::sin(a);
      cur.push_back({cp * px - sp * py + cx, sp * px + cp * py + cy});
    }
    // The last point pushed comes from sine and cosine; the pen takes the exact end, so the error
    // does not carry into the next command.
    pen = e;
  }
};

// An arc flag: a lone 0 or 1 stands by itself; anything else is read as a number.
bool read_flag(std::string_view d, size_t& pos) {
  skip_seps(d, pos);
  // Takes a single character, so that in "1110 0" the flags are 1 and 1 and the end point is (10,
  // 0).
  if (pos < d.size() && (d[pos] == '0' || d[pos] == '1')) return d[pos++] == '1';
  return read_number(d, pos) != 0;
}

}  // namespace

std::optional<float> parse_float(std::string_view s) {
  // std::from_chars accepts no leading plus sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used, so "12px" is refused. from_chars also reads "nan" and "inf",
  // which the finite check turns away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Scans the extent of the number by hand, then converts it. A second dot or a sign ends it, so
// "0.5.5" gives 0.5 twice and "10-5" gives 10 and -5. On a character that starts no number, pos
// stays there after the separators, which parse_path_data uses to detect a standstill.
float read_number(std::string_view d, size_t& pos) {
  skip_seps(d, pos);
  if (pos >= d.size()) return 0.0f;
  const size_t from = pos;
  if (d[pos] == '+' || d[pos] == '-') ++pos;
  if (pos >= d.size()) return 0.0f;
  bool digits = false, dot = false;
  while (pos < d.size()) {
    const char c = d[pos];
    if (is_digit(c)) digits = true, ++pos;
    else if (c == '.' && !dot) dot = true, ++pos;
    else break;
  }
  // The exponent letter is consumed even without digits after it, so "1e" is taken whole and then
  // yields 0.
  if (digits && pos < d.size() && (d[pos] == 'e' || d[pos] == 'E')) {
    ++pos;
    if (pos < d.size() && (d[pos] == '+' || d[pos] == '-')) ++pos;
    while (pos < d.size() && is_digit(d[pos])) ++pos;
  }
  if (!digits) return 0.0f;
  std::string_view num = d.substr(from, pos - from);
  if (num[0] == '+') num.remove_prefix(1);
  float v = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (end != num.data() + num.size()) return 0.0f;  // an exponent without digits
  if (ec == std::errc::result_out_of_range) return num[0] == '-' ? -HUGE_VALF : HUGE_VALF;
  return ec == std::errc() ? v : 0.0f;
}

// Finds only the form with double quotes and no space around the equals sign. The result is a view
// into tag and is valid no longer than that text.
std::optional<std::string_view> attr_value(std::string_view tag, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t from = at + key.size();
  const size_t end = tag.find('"', from);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(from, end - from);
}

// The outer loop takes a command letter, the inner one repeats that command for each further group
// of arguments. Missing numbers read as 0, so "M0 0 L 5" ends at (5, 0). Whatever was complete
// before an unusable character is still returned.
std::vector<SvgPolyline> parse_path_data(std::string_view d) {
  PathReader r;
  size_t pos = 0;
  auto num = [&] { return read_number(d, pos); };
  auto point = [&](bool rel, SvgPoint base) {
    // Separate declarators are evaluated left to right, so x is read before y.
    const float x = num(), y = num();
    return rel ? SvgPoint{base.x + x, base.y + y} : SvgPoint{x, y};
  };
  while (true) {
    skip_seps(d, pos);
    if (pos >= d.size() || !is_letter(d[pos])) break;
    const char cmd = d[pos++];
    // Clearing bit 0x20 turns an ASCII letter into upper case; a letter changed by this was lower
    // case and so relative.
    const char up = char(cmd & ~0x20);
    const bool rel = cmd != up;
    if (up == 'Z') {
      r.finish(true);
      // The pen goes back to the subpath's start, which is the base for a relative command after
      // Z.
      r.pen = r.start;
      r.mark = 0;
      continue;
    }
    bool first = true;
    while (true) {
      skip_seps(d, pos);
      if (pos >= d.size() || is_letter(d[pos])) break;
      // Taken after the separators, so skipping blanks alone does not count as progress.
      const size_t before = pos;
      // Fixed for the whole group: in a relative curve each control point and the end are offsets
      // from the pen before the command, not from one another.
      const SvgPoint base = r.pen;
      switch (up) {
        case 'M':
          // Only the first pair moves the pen to a new subpath; further pairs draw lines, so "M1 2
          // 3 4 5 6" is one polyline of three points.
          if (first) {
            r.finish(false);
            r.start = point(rel, base);
            r.mark = 0;
            r.to(r.start);
          } else {
            r.mark = 0;
            r.to(point(rel, base));
          }
          break;
        case 'L': r.mark = 0; r.to(point(rel, base)); break;
        case 'H': { const float x = num(); r.mark = 0; r.to({rel ? base.x + x : x, base.y}); break; }
        case 'V': { const float y = num(); r.mark = 0; r.to({base.x, rel ? base.y + y : y}); break; }
        case 'C': {
          const SvgPoint c1 = point(rel, base), c2 = point(rel, base), e = point(rel, base);
          r.cubic(c1, c2, e);
          break;
        }
        case 'S': {
          // Mirrors the last cubic control point through the pen: pen (10, 10) and control (5, 10)
          // give (15, 10). After any other command the pen itself serves.
          const SvgPoint c1 = r.mark == 'C' ? SvgPoint{2 * base.x - r.cubic_ctl.x, 2 * base.y - r.cubic_ctl.y} : base;
          const SvgPoint c2 = point(rel, base), e = point(rel, base);
          r.cubic(c1, c2, e);
          break;
        }
        case 'Q': {
          const SvgPoint c1 = point(rel, base), e = point(rel, base);
          r.quad(c1, e);
          break;
        }
        case 'T': {
          const SvgPoint c1 = r.mark == 'Q' ? SvgPoint{2 * base.x - r.quad_ctl.x, 2 * base.y - r.quad_ctl.y} : base;
          r.quad(c1, point(rel, base));
          break;
        }
        case 'A': {
          const float rx = num(), ry = num(), rot = num();
          // The flags need their own reader, since read_number would swallow "11" as eleven.
          const bool large = read_flag(d, pos), sweep = read_flag(d, pos);
          r.arc(rx, ry, rot, large, sweep, point(rel, base));
          break;
        }
        default:
          // A letter with no argument groups: numbers after it end the path data.
          r.finish(false);
          return std::move(r.done);
      }
      first = false;
      // A character that starts no number: stop rather than repeat the command in place.
      if (pos == before) {
        r.finish(false);
        return std::move(r.done);
      }
    }
  }
  r.finish(false);
  return std::move(r.done);
}

}  // namespace svg_icon

SvgIcon SvgIcon::parse(std::string_view text) {
  SvgIcon icon;
  SvgPoint origin;
  if (auto vb = svg_icon::attr_value(text, "viewBox")) {
    std::vector<float> nums;
    size_t i = 0;
    // Splits at blanks and commas and skips empty pieces. Pieces that are not finite numbers are
    // dropped, so the count then falls short of four and the default 24 by 24 box at origin zero
    // stays.
    while (i <= vb->size()) {
      const size_t j = std::min(vb->find_first_of(" ,", i), vb->size());
      if (j > i)
        if (auto v = svg_icon::parse_float(vb->substr(i, j - i))) nums.push_back(*v);
      i = j + 1;
    }
    if (nums.size() == 4) {
      origin = {nums[0], nums[1]};
      // At least 1 each, because fit divides by these sizes.
      icon.size = {std::max(nums[2], 1.0f), std::max(nums[3], 1.0f)};
    }
  }
  // Calls f with the text after each occurrence of open, cut at the first '>' or, failing that, at
  // the next occurrence or the end of the text.
  auto tags = [&](std::string_view open, auto f) {
    size_t at = text.find(open);
    while (at != std::string_view::npos) {
      const size_t from = at + open.size();
      const size_t next = text.find(open, from);
      const std::string_view piece =
          text.substr(from, (next == std::string_view::npos ? text.size() : next) - from);
      f(piece.substr(0, std::min(piece.find('>'), piece.size())));
      at = next;
    }
  };
  // Paths are gathered before rects, so polylines do not follow document order when both occur.
  tags("<path", [&](std::string_view tag) {
    if (auto d = svg_icon::attr_value(tag, "d"))
      for (SvgPolyline& p : svg_icon::parse_path_data(*d)) icon.polylines.push_back(std::move(p));
  });
  tags("<rect", [&](std::string_view tag) {
    auto get = [&](const char* n) -> std::optional<float> {
      const auto v = svg_icon::attr_value(tag, n);
      return v ? svg_icon::parse_float(*v) : std::nullopt;
    };
    const auto x = get("x"), y = get("y"), w = get("width"), h = get("height");
    // A rect counts only when all four values are present and finite; otherwise it is skipped.
    if (!x || !y || !w || !h) return;
    icon.polylines.push_back(
        {{{*x, *y}, {*x + *w, *y}, {*x + *w, *y + *h}, {*x, *y + *h}}, true});
  });
  // With no shape found through the tags, the first d attribute anywhere in the text is tried.
  if (icon.polylines.empty())
    icon.polylines = svg_icon::parse_path_data(svg_icon::attr_value(text, "d").value_or(""));
  // Moves the viewBox corner to (0, 0), as fit assumes: with a corner of (27, 45) the point (1, 2)
  // becomes (-26, -43).
  if ((origin.x != 0 || origin.y != 0))
    for (SvgPolyline& p : icon.polylines)
      for (SvgPoint& q : p.points) q.x -= origin.x, q.y -= origin.y;
  return icon;
}

}  // namespace deckwork
