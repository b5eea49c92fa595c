/*
 * Turns raw MIDI bytes into played notes, bend and queued events. midi_input_message parses a
 * message, looks up its port among the known controllers and, through act_on, may play it at once.
 * The event is then queued with a flag telling the UI thread whether that happened. Note and
 * channel releases change the held list first and then call live_apply, which works from the
 * updated state. Each held MIDI key also has a channel mask, which lets release_midi_channel find
 * the keys of one channel.
 */
#include "live/midi_input.h"

#include "sidcore/engine/control.h"
#include "ui/env_flags.h"

#include <algorithm>

namespace live {

std::atomic<bool> MIDI_NOTE_WAITING{false};

std::optional<ParsedMidi> parse_midi_message(std::span<const uint8_t> b) {
  if (b.empty()) return std::nullopt;
  const uint8_t s = b[0];
  // The transport messages are a single byte, so they are matched before the test below, which
  // demands three bytes and turns away every status from 0xF0 up.
  if (s == 0xFA) return ParsedMidi{MidiEventKind::Start};
  if (s == 0xFB) return ParsedMidi{MidiEventKind::Continue};
  if (s == 0xFC) return ParsedMidi{MidiEventKind::Stop};
  if (s < 0x80 || s >= 0xF0 || b.size() < 3) return std::nullopt;
  const uint8_t ch = s & 0x0F;
  switch (s >> 4) {
    case 0x8: return ParsedMidi{MidiEventKind::NoteOff, ch, uint8_t(b[1] & 0x7F), 0};
    case 0x9:
      return ParsedMidi{b[2] != 0 ? MidiEventKind::NoteOn : MidiEventKind::NoteOff, ch, uint8_t(b[1] & 0x7F), 0};
    case 0xB: return ParsedMidi{MidiEventKind::Control, ch, uint8_t(b[1] & 0x7F), uint8_t(b[2] & 0x7F)};
    case 0xE: {
      // The second data byte is the high half: 0x00, 0x60 gives 0x60 << 7 = 12288, less 8192 =
      // 4096 (0x1000), sent on as data1 0x00 and data2 0x10.
      const int value = ((b[2] & 0x7F) << 7 | (b[1] & 0x7F)) - 8192;
      const uint16_t u = uint16_t(int16_t(value));
      return ParsedMidi{MidiEventKind::Bend, ch, uint8_t(u & 0xFF), uint8_t(u >> 8)};
    }
    default: return std::nullopt;
  }
}

void stamp_key_event(LiveState& s, bool note_on, Moment moment) {
  if (note_on) {
    const bool midi_held = std::any_of(s.held.begin(), s.held.end(), [](HeldKey k) { return k.source == 1; });
    const bool quiet = !s.last_key_event || moment - *s.last_key_event >= std::chrono::milliseconds(500);
    if (!midi_held && quiet) ++s.phrase_count;
  }
  s.last_key_event = moment;
}

namespace {

// The channels a MIDI key is held on (bit c for channel c); the table grows to the controller.
uint16_t& key_channel_bits(LiveState& s, HeldKey key) {
  // The resize can move the table, so a returned reference holds only until the next call with a
  // higher controller number.
  if (s.key_channels.size() <= key.a)
    s.key_channels.resize(std::size_t(key.a) + 1, std::array<uint16_t, 128>{});
  return s.key_channels[key.a][key.b & 0x7F];
}

// Plays a note or the wheel of the controller at `c` (caller holds the lock); whether it did.
bool act_on(LiveState& s, std::size_t c, const ParsedMidi& m, Moment now) {
  const LiveController& ctl = s.controllers[c];
  const bool note = m.kind == MidiEventKind::NoteOn || m.kind == MidiEventKind::NoteOff;
  if (note) {
    // A note bound on this controller is not played here; it stays unhandled in the queue.
    const bool bound = std::find(ctl.bound.begin(), ctl.bound.end(), std::pair<uint8_t, uint8_t>(m.channel, m.data1)) !=
                       ctl.bound.end();
    if (!ctl.notes || bound || s.hold_back) return false;
    press_midi_key(s, HeldKey::midi(uint8_t(std::min<std::size_t>(c, 255)), m.data1),
                   m.kind == MidiEventKind::NoteOn, now, false, m.channel);
    return true;
  }
  if (m.kind != MidiEventKind::Bend) return false;
  apply_midi_bend(s, int16_t(uint16_t(m.data1 | (m.data2 << 8))), now);
  return true;
}

}  // namespace

void press_midi_key(LiveState& s, HeldKey key, bool on, Moment arrived, bool from_ui, uint8_t channel) {
  const bool midi = key.source == 1;
  if (on) {
    // Stamped before the key joins the held list, or the key would count as already held and no
    // MIDI press could start a phrase.
    stamp_key_event(s, true, arrived);
    if (std::none_of(s.held.begin(), s.held.end(), [&](HeldKey k) { return k.same(key); })) {
      s.held.push_back(key);
      if (midi) key_channel_bits(s, key) = 0;  // channels of a key let go some other way are gone
    }
    if (midi) key_channel_bits(s, key) |= uint16_t(1u << (channel & 15));
  } else {
    s.last_key_event = arrived;
    std::erase_if(s.held, [&](HeldKey k) { return k.same(key); });
    if (midi) key_channel_bits(s, key) = 0;  // a note-off on any channel lets the key go
  }
  live_apply(s, arrived, from_ui);
  // A note that sounds now has waited since it arrived; one left pending is measured when the
  // per-frame dispatcher starts it.
  if (on && app::debug() && key_sounds_now(s, key)) record_latency(s, arrived);
}

bool release_midi_channel(LiveState& s, uint8_t controller, uint8_t channel, Moment arrived, bool from_ui) {
  const uint16_t bit = uint16_t(1u << (channel & 15));
  const std::size_t before = s.held.size();
  std::erase_if(s.held, [&](HeldKey k) {
    if (k.source != 1 || k.a != controller) return false;
    uint16_t& on = key_channel_bits(s, k);
    if (!(on & bit)) return false;
    // The whole mask goes, not just this bit: a key held on channels 0 and 1 (mask 3) goes up when
    // either channel is released.
    on = 0;
    return true;
  });
  if (s.held.size() == before) return false;
  s.last_key_event = arrived;
  live_apply(s, arrived, from_ui);
  return true;
}

void apply_midi_bend(LiveState& s, int16_t value, Moment moment) {
  s.bend = value;
  // With a range of 2, a value of 4096 gives 4096 / 8192 * 2 = 1 semitone.
  const float semis = float(s.bend) * (1.0f / 8192.0f) * float(std::clamp<uint8_t>(s.bend_range, 1, 24));
  uint8_t mask = s.midi_mask;
  if (s.strip_held)
    for (uint8_t v = 0; v < 3; ++v)
      if (!s.sounding[v].is_none()) mask = uint8_t(mask | (1u << v));
  post_live_bend(s, mask, semis, moment);
}

void midi_input_message(const MidiPortContext& port, std::span<const uint8_t> bytes, Shared& sh) {
  const std::optional<ParsedMidi> m = parse_midi_message(bytes);
  if (!m || !port.name || !port.queue) return;
  // Taken before the lock, so time spent waiting for it counts towards a note's latency.
  const Moment now = Clock::now();
  bool handled = false;
  {
    std::lock_guard<std::mutex> g(sh.lock);
    LiveState& s = sh.state;
    for (std::size_t c = 0; c < s.controllers.size(); ++c)
      if (s.controllers[c].name == *port.name) {
        handled = act_on(s, c, *m, now);
        break;
      }
  }
  {
    std::lock_guard<std::mutex> g(port.queue->lock);
    port.queue->events.push_back(MidiEvent{now, port.name, m->kind, m->channel, m->data1, m->data2, handled});
  }
  if (m->kind == MidiEventKind::NoteOn || m->kind == MidiEventKind::NoteOff) MIDI_NOTE_WAITING = true;
  if (port.wake) port.wake();
}

std::vector<MidiEvent> drain_midi_events(MidiQueue& q) {
  // Cleared before the swap: a note queued after the swap sets the flag again, whereas clearing
  // last could wipe that out and leave the note waiting unseen.
  MIDI_NOTE_WAITING = false;
  std::vector<MidiEvent> out;
  std::lock_guard<std::mutex> g(q.lock);
  out.swap(q.events);
  return out;
}

bool release_midi_keys(Shared& sh) {
  std::lock_guard<std::mutex> g(sh.lock);
  // The channel masks stay as they were; press_midi_key zeroes a key's mask when it is next added.
  return std::erase_if(sh.state.held, [](HeldKey k) { return k.source == 1; }) > 0;
}

bool hidden_midi_port(const std::string& name) { return name.find("Midi Through") != std::string::npos; }

std::string_view without_port_address(std::string_view name) {
  const std::size_t sp = name.rfind(' ');
  if (sp == std::string_view::npos) return name;
  const std::string_view tail = name.substr(sp + 1);
  const std::size_t colon = tail.find(':');
  // Both sides of the colon must be non-empty, because all_of below accepts an empty range.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= tail.size()) return name;
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  if (!digits(tail.substr(0, colon)) || !digits(tail.substr(colon + 1))) return name;
  // The result views the caller's characters, so they must outlive it.
  return name.substr(0, sp);
}

}  // namespace live
