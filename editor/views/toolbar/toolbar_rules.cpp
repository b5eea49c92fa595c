// The toolbar's rules that draw nothing: tabs, instruments, typed places, the song's timing.
#include "toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/song/song_tempo.h"
#include "sidcore/store/lib.h"

#include <algorithm>
#include <cctype>

namespace toolbar {

// Names are compared in drawing order, so if an id was stored twice in a frame the first rectangle
// wins.
std::optional<ImRect> ToolbarState::control(std::string_view id) const {
  for (const auto& [name, r] : controls)
    if (name == id) return r;
  return std::nullopt;
}

bool instrument_editor_open(uint8_t left, uint8_t right, bool split) { return left == 1 || (split && right == 1); }

std::optional<uint8_t> parse_instrument_number(std::string_view text) {
  // Cutting at the colon lets a whole list row stand as input: "1C: Bass lead" is read as "1C".
  if (const auto colon = text.find(':'); colon != std::string_view::npos) text = text.substr(0, colon);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    // Checking after each digit keeps v from overflowing however long the text is: "100" reaches
    // 256 and is refused, while "0FF" passes as 255.
    if (v > 255) return std::nullopt;
  }
  return uint8_t(v);
}

void clamp_instruments(std::size_t names, uint8_t& entry, uint64_t& open, std::array<std::optional<uint8_t>, 3>& voices) {
  // The test for zero keeps names - 1 from wrapping round to a huge index.
  const uint64_t last = names == 0 ? 0 : names - 1;
  open = std::min(open, last);
  // With 100 names last is 99, so open may reach 99 while entry and the voices stop at 63.
  const uint8_t top = uint8_t(std::min<uint64_t>(last, 63));
  entry = std::min(entry, top);
  for (auto& v : voices)
    if (v) v = std::min(*v, top);
}

std::string instrument_row_text(uint8_t index, std::string_view name) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", index);
  return name.empty() ? std::string(b) : std::string(b) + ": " + std::string(name);
}

bool apply_typed_place(const PlaceEdit& e, double& playhead, const SongTiming& t) {
  std::optional<uint32_t> tick;
  // The same digits mean different places by kind: with 16 ticks a bar, "5" is tick 5 here but
  // tick 64, the start of bar 5, in the other places.
  if (e.kind == PlaceKind::Tick) tick = parse_tick_text(e.text);
  else tick = parse_bars_text(e.text, t);
  // Leaving before the switch is what keeps a refused text from touching the playhead, the engine
  // or the song.
  if (!tick) return false;
  switch (e.kind) {
    case PlaceKind::Tick:
    case PlaceKind::Playhead:
      playhead = double(*tick);
      lib::seek(*tick);
      return true;
    case PlaceKind::Locator: set_locator_point(e.which, *tick, /*keep_switch=*/true); return true;
    case PlaceKind::RangeEnd:
      if (e.which == 0) set_record_range_start(*tick);
      else set_record_range_end(*tick);
      return true;
  }
  return false;
}

SongTiming song_timing() {
  const auto p = lib::song_transport_params();
  SongTiming t;
  if (!p) return t;
  // A stored zero is raised to 1 here and in the three fields below, so callers may divide by
  // them.
  t.ticks_per_beat = std::max<uint32_t>(p->beat_ticks, 1);
  t.beats_per_bar = std::max<uint32_t>(p->time_sig[0], 1);
  t.beat_note = std::max<uint32_t>(p->time_sig[1], 1);
  t.calls_per_frame = std::max<uint32_t>(song::song_calls_per_frame(*p), 1);
  return t;
}

}  // namespace toolbar
