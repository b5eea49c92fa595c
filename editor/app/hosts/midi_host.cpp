// The App's MIDI inputs: settings, ports, the per-frame drain and the MIDI page.
#include "app/hosts/midi_host.h"

#include "app/hosts/live_host.h"
#include "app/parts/take_part.h"
#include "app/windows/about_window.h"

#include "live/take_ops.h"
#include "hid/kontrol_hid.h"
#include "midi/rtmidi_device.h"

#include "views/instrument/instrument_page.h"
#include "views/toolbar/toolbar.h"

#include "ui/midi_texts.h"

#include "sidcore/base/read_file.h"
#include "sidcore/base/replace_file.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace app {

namespace {

// A folder as a file URL, each byte outside the plain path characters percent-encoded.
std::string file_url(const std::filesystem::path& dir) {
  std::string out = "file://";
  // The bytes are read as unsigned char because std::isalnum is undefined for negative values and
  // c >> 4 must stay within 0 to 15. A space, 0x20, comes out as %20.
  for (const unsigned char c : dir.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      out += char(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Shows the take logs' folder (made first when no take has been logged yet) in the system's file
// manager; T03 when there is none to show.
void show_take_logs(App& a) {
  if (!a.files.config_dir) {
    a.set_status(StatusCode::T03, "there is no config folder to keep take logs in");
    return;
  }
  const std::filesystem::path dir = *a.files.config_dir / "takes";
  std::error_code ec;
  // A folder that exists already is no error here; ec is set when the folder can't be made, so the
  // same call serves before and after the first take.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    a.set_status(StatusCode::T03, dir.string() + " could not be made: " + ec.message());
    return;
  }
  url_opener()(file_url(dir));
}

bool among(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

// The line a port that went away leaves in the status bar, and its start (to clear only it).
constexpr std::string_view kGonePrefix = "MIDI input ";
// midi_input_frame builds this text again to see whether the status bar still shows it, so it must
// depend on the name alone.
std::string gone_text(const std::string& name) {
  return std::string(kGonePrefix) + name + " went away; it opens again when it comes back";
}

// A port's thread asks for a frame: an event in the window system's queue wakes the frame loop.
void wake_ui() {
  // SDL_PushEvent may be called from any thread, so a port's thread can call this directly. The
  // event carries no data.
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

// Opens one port by name unless it is open already. The callback shares ownership of the context,
// so the name and the queue pointer live as long as the callback does. A port that gives no
// connection is not listed in m.open.
void open_midi_input(MidiState& m, const std::string& name) {
  if (std::any_of(m.open.begin(), m.open.end(), [&](const MidiState::Open& o) { return *o.name == name; })) return;
  auto context = std::make_shared<live::MidiPortContext>();
  context->name = std::make_shared<const std::string>(name);
  context->queue = m.queue;
  context->wake = &wake_ui;
  auto conn = m.device->open_input(name, [context](std::span<const uint8_t> bytes) {
    live::midi_input_message(*context, bytes);
  });
  if (conn) m.open.push_back({context->name, std::move(conn)});
}

// The App's midi.txt; none for an App without a config folder (it keeps its settings to itself).
std::optional<std::filesystem::path> midi_txt(const App& a) {
  if (!a.files.config_dir) return std::nullopt;
  return *a.files.config_dir / "midi.txt";
}

// Without a config folder the parser gets an empty input, so m.settings is filled either way. The
// stick vibrato and the bend range are then copied out to the engine, the toolbar and the piano,
// because save_midi_settings takes those two from the engine and the piano, not from m.settings.
void read_midi_settings_file(App& a, MidiState& m) {
  m.read = true;
  const auto path = midi_txt(a);
  m.settings = path ? live::read_midi_settings_file(*path, lib::stick_vibrato())
                    : live::read_midi_settings({}, lib::stick_vibrato());
  lib::set_stick_vibrato(m.settings.stick_vib[0], m.settings.stick_vib[1]);
  if (a.toolbar) a.toolbar->stick_vib = m.settings.stick_vib;  // the toolbar's Vib shows the file's
  a.transport.piano.bend_range = m.settings.bend_range;
}

// A MIDI key of a controller the play-along did not know yet when it came in, played here.
void play_unhandled(App& a, const MidiState& m, const live::MidiEvent& e) {
  const auto& cs = m.settings.controllers;
  const auto it = std::find_if(cs.begin(), cs.end(), [&](const live::ControllerSettings& c) { return c.name == *e.port; });
  if (it == cs.end() || !it->notes) return;
  // A key with an action learned onto it makes no note, whether the binding is the controller's
  // own or one for every controller.
  for (const auto* list : {&it->bindings, &m.settings.global})
    for (const keys::MidiBinding& b : *list)
      if (b.type == 1 && b.channel == e.channel && b.number == e.data1) return;
  follow_held_keys(a);  // publishes the controllers first
  live::Shared& sh = live::shared();
  std::lock_guard<std::mutex> g(sh.lock);
  if (sh.state.hold_back) return;
  // The controller's place in the settings serves as the key's source number, held to a byte:
  // place 300 would go in as 255.
  live::press_midi_key(sh.state,
                       live::HeldKey::midi(uint8_t(std::min<std::ptrdiff_t>(it - cs.begin(), 255)), e.data1),
                       e.kind == live::MidiEventKind::NoteOn, e.time, true, e.channel);
}

// All Notes Off or All Sound Off with nothing learned onto it: the keys held from its channel
// go up as their note-offs would take them, and the voices let their notes go.
void release_channel(App& a, const MidiState& m, const live::MidiEvent& e) {
  const auto& cs = m.settings.controllers;
  const auto it = std::find_if(cs.begin(), cs.end(),
                               [&](const live::ControllerSettings& c) { return c.name == *e.port; });
  if (it == cs.end()) return;
  follow_held_keys(a);  // publishes the controllers first
  live::Shared& sh = live::shared();
  std::lock_guard<std::mutex> g(sh.lock);
  // The number is worked out just as in play_unhandled, so that the release meets the keys pressed
  // under it.
  live::release_midi_channel(sh.state, uint8_t(std::min<std::ptrdiff_t>(it - cs.begin(), 255)), e.channel,
                             e.time, true);
}

// The action learned onto a control (type 0 a control change, 1 a key): the controller's own
// bindings first, then those of every controller.
std::optional<keys::Action> bound_action(const MidiState& m, const std::string& port, uint8_t type, uint8_t channel,
                                         uint8_t number) {
  const auto& cs = m.settings.controllers;
  const auto it = std::find_if(cs.begin(), cs.end(), [&](const live::ControllerSettings& c) { return c.name == port; });
  std::vector<const std::vector<keys::MidiBinding>*> lists;
  // A port without a settings entry still gets the bindings made for every controller.
  if (it != cs.end()) lists.push_back(&it->bindings);
  lists.push_back(&m.settings.global);
  for (const auto* list : lists)
    for (const keys::MidiBinding& b : *list)
      if (b.type == type && b.channel == channel && b.number == number) return b.action;
  return std::nullopt;
}

bool known_controller(const MidiState& m, const std::string& port) {
  const auto& cs = m.settings.controllers;
  return std::any_of(cs.begin(), cs.end(), [&](const live::ControllerSettings& c) { return c.name == port; });
}

// The knobs' pending step, recorded before a turn of the other kind or after half a second.
void knob_touched(MidiState& m, const char* label, double now) {
  // Callers call this before they change an instrument. If "Vibrato (MIDI)" is pending and an ADSR
  // knob turns, the vibrato step is recorded here, without the ADSR edit in it. Another turn of
  // the same kind just moves the time on, so a sweep becomes one undo step.
  if (m.knob_step && m.knob_step->first != label) lib::record_undo_step(m.knob_step->first);
  m.knob_step = std::pair<std::string, double>(label, now);
}

std::string controller_label(const std::string& name) { return std::string(live::without_port_address(name)); }

}  // namespace

// Makes the state on first use. midi_setup, midi_keys_held and midi_keys_ready take a const App
// and can't do so; they read a.midi themselves and treat null as no MIDI.
MidiState& midi_state(App& a) {
  if (!a.midi) a.midi = std::make_shared<MidiState>();
  return *a.midi;
}

void save_midi_settings(App& a) {
  // The bend range and the stick vibrato are in use outside m.settings, so they are fetched before
  // the text is made. m.settings is brought up to date even when there is no config folder to
  // write to.
  MidiState& m = midi_state(a);
  m.settings.bend_range = a.transport.piano.bend_range;
  m.settings.stick_vib = lib::stick_vibrato();
  const auto path = midi_txt(a);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  (void)morvane::write_file_replacing(*path, live::midi_settings_text(m.settings));
}

// Fits the ports plugged in now to the stored controllers, then opens those that should listen.
// Controllers are renamed or added here but not removed or reordered, so the places kept in match
// and m.page_controller still point at the same entries.
void refresh_midi_inputs(App& a) {
  MidiState& m = midi_state(a);
  if (!m.device) m.device = midi::make_rtmidi_device();
  const std::vector<std::string> ports = m.device->list_inputs();
  auto& cs = m.settings.controllers;
  std::vector<bool> was_present(cs.size());
  // This must be noted before the names change and known_ports is replaced below: it tells a
  // controller that has just come in from one that was there at the last look.
  for (std::size_t i = 0; i < cs.size(); ++i) was_present[i] = among(m.known_ports, cs[i].name);
  // Each port to a controller: exact names first, then names equal less their address suffix.
  std::vector<std::optional<std::size_t>> match(ports.size());
  // A claimed entry is not given to a second port, so two like-named keyboards that differ only in
  // their address get an entry each.
  std::vector<bool> claimed(cs.size(), false);
  // This pass runs over every port before the looser one starts. Otherwise the first of two
  // like-named ports could take the entry that matches the second exactly.
  for (std::size_t p = 0; p < ports.size(); ++p)
    for (std::size_t c = 0; c < cs.size(); ++c)
      if (cs[c].name == ports[p]) {
        match[p] = c;
        claimed[c] = true;
        break;
      }
  for (std::size_t p = 0; p < ports.size(); ++p) {
    if (match[p]) continue;
    for (std::size_t c = 0; c < cs.size(); ++c)
      if (!claimed[c] && live::without_port_address(cs[c].name) == live::without_port_address(ports[p])) {
        match[p] = c;
        claimed[c] = true;
        break;
      }
  }
  for (std::size_t p = 0; p < ports.size(); ++p) {
    if (match[p]) {
      // The entry takes the port's present address, because events and open connections are later
      // compared with the controllers by full name.
      cs[*match[p]].name = ports[p];
    } else {
      live::ControllerSettings fresh;
      fresh.name = ports[p];
      cs.push_back(std::move(fresh));
      // The two lists grow together, since the loop below reads was_present at every place in cs.
      was_present.push_back(false);
    }
  }
  std::vector<std::size_t> newly;
  for (std::size_t c = 0; c < cs.size(); ++c)
    if (among(ports, cs[c].name) && !was_present[c]) newly.push_back(c);
  // A port that went away loses its mark as played, so on its return it must be played again
  // before it can hold the page.
  std::erase_if(m.played_ports, [&](const std::string& n) { return !among(ports, n); });
  // The page goes to the first controller that has just come in, unless one that was there before
  // is listening and has been played. In that case the page stays where it is.
  bool keep = false;
  for (std::size_t c = 0; c < cs.size(); ++c)
    keep |= std::find(newly.begin(), newly.end(), c) == newly.end() && cs[c].listen && among(ports, cs[c].name) &&
            among(m.played_ports, cs[c].name);
  if (!keep && !newly.empty()) m.page_controller = newly.front();
  // Every connection is dropped and made again, also for ports that stayed, so m.open follows the
  // present names and listen switches.
  m.open.clear();
  for (const live::ControllerSettings& c : cs)
    if (c.listen && among(ports, c.name)) open_midi_input(m, c.name);
  m.known_ports = ports;
  // A note-off could be lost while its port is closed, so the keys held from MIDI are let go
  // rather than left sounding.
  if (live::release_midi_keys(live::shared())) follow_held_keys(a);
}

// Adds the MIDI part to the setup that play_along_setup builds. The controllers keep the order of
// the settings, so a place in s.controllers is the same number that play_unhandled and
// release_channel use for a key's source.
void midi_setup(const App& a, live::PlayAlongSetup& s) {
  if (!a.midi) return;
  const MidiState& m = *a.midi;
  s.computer_voices = m.settings.computer_voices;
  // The flag is only ever added to: a learn that holds the keys back or a running key-range learn
  // sets it, and one set by the caller stays.
  s.hold_back = s.hold_back || live::learn_holds_keys(a.listen.midi_learn_target) || !m.range_learn.idle();
  s.controllers.clear();
  for (const live::ControllerSettings& c : m.settings.controllers) {
    live::PlayAlongSetup::Controller pc;
    pc.live.name = c.name;
    pc.live.notes = c.notes;
    // The setup has no list for every controller, so those bindings are copied into each
    // controller's own. Control changes, type 0, are left out because they are not keys.
    for (const auto* list : {&c.bindings, &m.settings.global})
      for (const keys::MidiBinding& b : *list)
        if (b.type == 1) pc.live.bound.emplace_back(b.channel, b.number);
    pc.voices = c.voices;
    pc.range = c.keys;
    s.controllers.push_back(std::move(pc));
  }
}

// live_input_frame asks this once a frame. While it is true, the end of the voices' hold moves on
// to 0.8 seconds after the current frame.
bool midi_keys_held(const App& a) {
  if (!a.midi || a.midi->open.empty()) return false;
  live::Shared& sh = live::shared();
  std::lock_guard<std::mutex> g(sh.lock);
  return std::any_of(sh.state.held.begin(), sh.state.held.end(), [](live::HeldKey k) { return k.source == 1; });
}

// While this is true, send_keys_voices hands over the play-along voices before a key is struck. It
// is false while the song plays, so the song keeps its voices until a key is pressed.
bool midi_keys_ready(const App& a) {
  if (!a.midi || a.midi->open.empty() || lib::transport_state() == lib::PlayState::playing) return false;
  const auto& cs = a.midi->settings.controllers;
  return std::any_of(a.midi->open.begin(), a.midi->open.end(), [&](const MidiState::Open& o) {
    return std::any_of(cs.begin(), cs.end(), [&](const live::ControllerSettings& c) { return c.name == *o.name && c.notes; });
  });
}

// Each message goes to the first taker: a waiting learn, the key-range learn, a button action, the
// notes and the bend, then the knobs, the stick and the all-off messages. Knob values are gathered
// in the loop and applied after it, and the Kontrol's actions run last.
void midi_input_frame(App& a) {
  MidiState& m = midi_state(a);
  midi_learn_frame_start(a);
  // The controller list drops open only on the MIDI page: closing Preferences or leaving the page
  // closes it.
  if (a.windows.prefs_page != 2) m.page.picker_open = m.page.picker_was_open = false;
  // The first pass goes through refresh_midi_inputs, which makes m.device; the check once a second
  // below relies on the device being there.
  if (!m.read) {
    read_midi_settings_file(a, m);
    m.last_port_check = a.frame_time;
    refresh_midi_inputs(a);
  } else if (a.frame_time >= m.last_port_check + 1.0) {
    m.last_port_check = a.frame_time;
    const std::vector<std::string> ports = m.device->list_inputs();
    // The look for lost ports needs the old m.open, so it comes before refresh_midi_inputs, which
    // fills the list with present ports alone.
    if (ports != m.known_ports) {
      // An open port that went away says so; one that came back is opened by the refresh.
      for (const MidiState::Open& o : m.open)
        if (!among(ports, *o.name) && !among(m.gone, *o.name)) {
          m.gone.push_back(*o.name);
          a.set_status(StatusCode::D01, gone_text(*o.name));
        }
      std::erase_if(m.gone, [&](const std::string& n) {
        if (!among(ports, n)) return false;
        const auto& msg = a.status.message();
        // The message is taken back only while the status bar still shows this port's own text; a
        // newer message stays.
        if (msg && msg->code == StatusCode::D01 && msg->text == gone_text(n)) a.status.clear();
        return true;
      });
      refresh_midi_inputs(a);
    }
  }
  // The knobs: each value control takes the last value it received this frame.
  std::vector<std::pair<keys::Action, uint8_t>> knobs;
  for (const live::MidiEvent& e : live::drain_midi_events(*m.queue)) {
    if (!e.port) continue;
    // The take is given the message before a learn or a button action can end this turn of the
    // loop.
    note_take_midi(a, e);
    if (!among(m.played_ports, *e.port)) m.played_ports.push_back(*e.port);
    // A waiting learn or key-range learn takes the message first.
    const auto& cs = m.settings.controllers;
    // This equals cs.size() when the port has no entry, and both learns below are then passed
    // over.
    const std::size_t controller = std::size_t(
        std::find_if(cs.begin(), cs.end(), [&](const live::ControllerSettings& c) { return c.name == *e.port; }) -
        cs.begin());
    if (controller < cs.size() && take_learn_event(a, controller, e)) continue;
    if (controller < cs.size() && !m.range_learn.idle() && cs[controller].notes &&
        (e.kind == live::MidiEventKind::NoteOn || e.kind == live::MidiEventKind::NoteOff)) {
      // While the range learn runs, note-offs are swallowed along with the note-ons. A key that
      // range_learn_key accepts changes the settings, so they are saved and published at once.
      if (e.kind == live::MidiEventKind::NoteOn && live::range_learn_key(m.range_learn, m.settings, controller, e.data1)) {
        save_midi_settings(a);
        follow_held_keys(a);
      }
      continue;
    }
    // A key or a button learned onto a button action runs it (a control change above 0).
    if (e.kind == live::MidiEventKind::NoteOn || e.kind == live::MidiEventKind::Control) {
      const uint8_t type = e.kind == live::MidiEventKind::Control ? 0 : 1;
      // An action that value_kind reports as a value goes on to the knobs further down.
      if (auto k = bound_action(m, *e.port, type, e.channel, e.data1); k && !live::value_kind(k->kind)) {
        // A button that sends 127 when pressed and 0 when let go runs its action once, on the
        // press. The message is used up in both cases.
        if (type == 1 || e.data2 > 0) run_action(a, k->kind, k->param, a.frame_time);
        continue;
      }
    }
    if (!e.handled && (e.kind == live::MidiEventKind::NoteOn || e.kind == live::MidiEventKind::NoteOff))
      play_unhandled(a, m, e);
    if (!e.handled && e.kind == live::MidiEventKind::Bend && known_controller(m, *e.port)) {
      follow_held_keys(a);  // publishes the controllers and the bend range first
      std::lock_guard<std::mutex> g(live::shared().lock);
      live::apply_midi_bend(live::shared().state, e.bend(), e.time);
    }
    if (e.kind != live::MidiEventKind::Control) continue;
    if (auto k = bound_action(m, *e.port, 0, e.channel, e.data1)) {
      // One entry is kept for each action. If a fast turn queues 40, 41 and 42 in one frame,
      // apply_midi_knobs runs once, with 42.
      auto it = std::find_if(knobs.begin(), knobs.end(), [&](const auto& p) { return p.first == *k; });
      if (it == knobs.end()) knobs.emplace_back(*k, e.data2);
      else it->second = e.data2;
    } else if (e.data1 == 1) {
      // Control 1 is MIDI's modulation wheel. It moves the vibrato stick unless an action was
      // learned onto it.
      set_vibrato_stick(a, e.data2, e.time);
    } else if (e.data1 == live::kAllNotesOff || e.data1 == live::kAllSoundOff) {
      release_channel(a, m, e);
    }
  }
  for (const auto& [k, v] : knobs) apply_midi_knobs(a, k.kind, k.param, v, a.frame_time);
  // The half second runs from the last change: with changes at 10.0 and 10.3 the step is recorded
  // in the first frame from 10.8 on.
  if (m.knob_step && a.frame_time - m.knob_step->second >= 0.5) {
    lib::record_undo_step(m.knob_step->first);
    m.knob_step.reset();
  }
  poll_kontrol(a);
}

void poll_kontrol(App& a) {
  MidiState& m = midi_state(a);
  // The reader is started on the first call and gets the same wake function as the MIDI ports.
  if (!m.kontrol) m.kontrol = hid::spawn_kontrol(&wake_ui);
  for (const uint8_t code : live::take_kontrol_actions(*m.kontrol))
    if (const auto kind = live::kontrol_action_kind(code)) run_action(a, *kind, 0, a.frame_time);
}

// Spreads a control value of 0 to 127 over the range of its target. The form (v * top + 63) / 127
// rounds to the nearest step and reaches both 0 and top. For vibrato and ADSR, a value the
// instrument already has returns before knob_touched, so it starts no undo step.
void apply_midi_knobs(App& a, uint8_t kind, uint8_t param, uint8_t value, double now) {
  MidiState& m = midi_state(a);
  const unsigned v = std::min<unsigned>(value, 127);
  // The instrument on screen while the Instrument tab shows, else the one the keys play.
  const bool tab = a.tabs.left_tab == kTabInstrument || (a.tabs.side_by_side && a.tabs.right_tab == kTabInstrument);
  const uint8_t instr = uint8_t(std::min<uint64_t>(tab ? a.transport.open_instrument : a.transport.entry_instrument, 63));
  // This is a lambda so that the picked instruments are worked out only once the value is known to
  // change something.
  auto targets = [&] {
    const std::size_t count = std::size_t(live::highest_instrument().value_or(0)) + 1;
    return instrument::edit_targets(a.instrument_picks, instr, count, instr);
  };
  switch (kind) {
    case keys::kind::VibRate:
    case keys::kind::VibDepth:
    case keys::kind::VibDelay: {
      const std::optional<std::array<uint8_t, 3>> vib = live::instr_vibrato_bytes(instr);
      if (!vib) return;
      // This relies on VibRate, VibDepth and VibDelay being consecutive kinds: they give 0, 1 and
      // 2, the index into the three vibrato bytes.
      const uint8_t which = uint8_t(kind - keys::kind::VibRate);
      uint8_t next = 0, mask = 0xFF;
      if (which == 0) {
        // The low seven bits run from 2 to 127: a value of 0 gives 2, 64 gives 65 and 127 gives
        // 127. The top bit is a separate switch and is carried over.
        next = uint8_t((*vib)[0] & 0x80) | uint8_t(2 + (v * 125 + 63) / 127);
        mask = 0x7F;  // each target keeps its own Depth follows the note
      } else if (which == 1) {
        // With the top bit of the first byte set, the depth is the value itself, up to 127;
        // otherwise it is spread over 0 to 255. A value of 64 gives 64 in the first case and 129
        // in the second.
        next = uint8_t(((*vib)[0] & 0x80) ? v : (v * 255 + 63) / 127);
      } else {
        next = uint8_t(v);
      }
      if (((*vib)[which] & mask) == (next & mask)) return;
      knob_touched(m, "Vibrato (MIDI)", now);
      const std::vector<uint8_t> t = targets();
      if (auto refusal = live::knob_set_vibrato(t, which, next, mask, instr)) a.set_status(StatusCode::C04, *refusal);
      return;
    }
    case keys::kind::EnvAttack:
    case keys::kind::EnvDecay:
    case keys::kind::EnvSustain:
    case keys::kind::EnvRelease: {
      // Attack and decay share byte 4, sustain and release byte 5, with attack and sustain in the
      // high nibble, as in the SID's own envelope registers. The comparison relies on the order of
      // the kinds.
      const std::size_t byte = kind <= keys::kind::EnvDecay ? 4 : 5;
      const uint8_t shift = (kind == keys::kind::EnvAttack || kind == keys::kind::EnvSustain) ? 4 : 0;
      // A value of 64 gives (960 + 63) / 127 = 8, and values up to 4 give 0.
      const uint8_t nibble = uint8_t((v * 15 + 63) / 127);
      const std::optional<uint8_t> now_byte = live::instr_record_byte(instr, byte);
      if (!now_byte || ((*now_byte >> shift) & 15) == nibble) return;
      knob_touched(m, "ADSR (MIDI)", now);
      std::vector<uint8_t> t = targets();
      std::erase_if(t, [](uint8_t i) { return i > 63; });
      live::knob_set_envelope_nibble(t, byte, shift, nibble);
      return;
    }
    // Octaves run from 0 to 7, and 64 gives 4. This case and the next change the App's own state,
    // not an instrument, so they leave no undo step.
    case keys::kind::Octave: a.transport.entry_octave = uint8_t((v * 7 + 63) / 127); return;
    case keys::kind::Instr: {
      const unsigned last = live::highest_instrument().value_or(0);
      // The knob's whole turn covers the instruments there are: with 11 as the highest, a value of
      // 64 gives (704 + 63) / 127 = 6.
      a.transport.entry_instrument = uint8_t(std::min<unsigned>((v * last + 63) / 127, 63));
      a.transport.open_instrument = a.transport.entry_instrument;
      return;
    }
    default: (void)param; return;  // step actions and the rest are keys' and buttons'
  }
}

void set_vibrato_stick(App& a, uint8_t value, std::optional<live::Moment> at) {
  MidiState& m = midi_state(a);
  a.transport.piano.stick = std::min<uint8_t>(value, 127);
  // Two thresholds keep a trembling stick from switching back and forth. It switches on at 4 and
  // off below 2, so a value of 3 leaves the state as it was.
  const bool on = a.transport.piano.stick >= (m.stick_on ? 2 : 4);
  if (on == m.stick_on) return;
  m.stick_on = on;
  // The serial is read before the switch is made, so the take gets the count as it stood ahead of
  // this event.
  const uint32_t serial = lib::live_event_serial(3);
  // A running take keeps each switch the engine took, to be placed where it was heard.
  if (lib::set_stick_on(on)) note_take_stick(a, serial, on, at.value_or(live::Clock::now()));
}

// Builds what the page shows from the settings, draws it, and then carries out what the result
// asks for.
void draw_midi_section(App& a, const ImRect& rect, const deckwork::Theme& t, pages::SettingsRows* rows) {
  MidiState& m = midi_state(a);
  auto& cs = m.settings.controllers;
  pages::MidiPageEnv env{.theme = t, .takes_folder = {}, .entries = {}, .bindings = {}};
  env.bend_range = a.transport.piano.bend_range;
  env.take_logs = m.settings.take_logs;
  // The badge function holds a and t by reference, so env must not outlive this call.
  env.badge = [&a, &t](ImDrawList* list, ImVec2 at, std::size_t place) {
    return controller_badge(list, at, place, t, a.theme_index());
  };
  if (a.files.config_dir) env.takes_folder = (*a.files.config_dir / "takes").string();
  for (const live::ControllerSettings& c : cs) {
    const bool present = among(m.known_ports, c.name);
    env.entries.push_back(controller_label(c.name) + (!present ? " (not plugged in)" : c.listen ? "" : " (off)"));
  }
  // Without the check for an empty list, cs.size() - 1 would wrap round to a huge number.
  if (!cs.empty()) m.page_controller = std::min(m.page_controller, cs.size() - 1);
  env.selected = m.page_controller;
  // The selected controller's own bindings, then those of any controller.
  std::vector<std::pair<bool, keys::MidiBinding>> shown;
  if (!cs.empty()) {
    const live::ControllerSettings& c = cs[m.page_controller];
    env.listen = c.listen;
    env.notes = c.notes;
    for (const keys::MidiBinding& b : c.bindings) shown.emplace_back(false, b);
    for (const keys::MidiBinding& b : m.settings.global) shown.emplace_back(true, b);
    for (const auto& [any, b] : shown) {
      const keys::ActionDef* def = keys::action_def(b.action);
      // There is one text for each entry of shown, in the same order, because remove_binding comes
      // back as a place in that list. An action without a definition keeps its row, with an empty
      // label.
      env.bindings.push_back(midi_binding_text(b.type, b.channel, b.number) + " -> " +
                             (def ? std::string(def->label) : std::string()) + (any ? ", any controller" : ""));
    }
  }
  const pages::MidiPageResult r = pages::draw_midi_page(m.page, env, rect, rows);
  bool changed = false;
  if (r.bend_range) {
    a.transport.piano.bend_range = *r.bend_range;
    changed = true;
  }
  if (r.take_logs) {
    m.settings.take_logs = *r.take_logs;
    changed = true;
  }
  if (r.show_take_logs) show_take_logs(a);
  if (r.select && *r.select < cs.size()) m.page_controller = *r.select;
  if (!cs.empty()) {
    live::ControllerSettings& c = cs[m.page_controller];
    if (r.listen) {
      c.listen = *r.listen;
      // This branch writes the file itself and leaves changed alone, so the switch by itself does
      // not cause a second write at the end.
      save_midi_settings(a);
      refresh_midi_inputs(a);
    }
    if (r.notes) {
      c.notes = *r.notes;
      changed = true;
      // Keys held from MIDI are let go before the new setting is published, so a key that is down
      // when the notes are switched off does not go on sounding.
      live::release_midi_keys(live::shared());
      follow_held_keys(a);
    }
    if (r.remove_binding && *r.remove_binding < shown.size()) {
      const auto& [any, gone] = shown[*r.remove_binding];
      // The flag stored with each row tells which of the two lists the binding came from.
      live::remove_midi_binding(any ? m.settings.global : c.bindings, gone);
      changed = true;
    }
  }
  if (r.look_again) refresh_midi_inputs(a);
  if (changed) save_midi_settings(a);
}

}  // namespace app
