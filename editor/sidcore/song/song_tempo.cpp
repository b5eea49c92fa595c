// Tempo words, lane rates and the lane queries of the command pickers.
#include "sidcore/song/song_tempo.h"

#include <cstdio>
#include <string>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip_util.h"

using morvane::fail;

namespace song {

// Turns a song's speed settings into the packed tempo word, sets the step rate of an instrument's
// lane and answers questions about the lane pool. Setting a nonzero rate asks multispeed_refusal
// first, and an accepted one moves the song to per-lane rates, after which the call count is 1.
// The lane queries scan the pool in index order, so their results ascend, and repoint_targets
// leans on two helpers that look for a lane in used instruments and in RPT commands.
uint8_t song_calls_per_frame(const Params& p) {
  if (p.multispeed_mode == 1) return 1;
  return p.multispeed < 1 ? 1 : p.multispeed;
}

uint32_t tempo_word(const Params& p) {
  return uint32_t{p.swing} | uint32_t{p.speed} << 16 | uint32_t{song_calls_per_frame(p)} << 24;
}

bool audio_export_is_default(const AudioExport& a) {
  return !a.flac && a.rate == 44100 && a.mix && a.tail == 2.0f && a.fade == 0.0f && !a.bpm &&
         a.voices == 0 && a.instruments == 0 && a.passes == 0 && !a.each && !a.minus_chip &&
         !a.noise_file && !a.between_locators && !a.export_image;
}

}  // namespace song

Result<void> Song::set_instr_rate(std::size_t instr, uint8_t slot, uint8_t rate) {
  if (instr >= MAX_INSTRUMENTS || slot > 5)
  {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%02zX", instr);
    return fail("no lane " + std::to_string(slot) + " on instrument " + hex);
  }
  if (rate > 16) return fail("a lane steps 1 to 16 times a frame, not " + std::to_string(rate));
  // Six slots share five bytes: slots 0 and 1 both use byte 0, slot 2 uses byte 1 and slot 5 uses
  // byte 4.
  uint8_t& byte = instr_rates[instr][slot <= 1 ? 0 : slot - 1];
  // Clearing a rate comes before the refusal, so it works under whole-player multispeed too and
  // leaves the mode alone.
  if (rate == 0) {
    byte = 0;
    return {};
  }
  if (auto refusal = multispeed_refusal()) return fail(*refusal);
  byte = rate;
  if (params.multispeed_mode != 1) {
    params.multispeed_mode = 1;
    params.voice_rates = {1, 1, 1};
  }
  return {};
}

std::optional<std::string> Song::multispeed_refusal() const {
  // With mode 0 and multispeed 3, a switch would cut three player calls a frame to one. Below 2
  // the count is 1 either way, so nothing stands against it.
  if (params.multispeed_mode == 1 || params.multispeed < 2) return std::nullopt;
  return "the song calls the whole player " + std::to_string(params.multispeed) +
         " times a frame (Settings, Multispeed), and a lane's own rate steps under Instruments: "
         "switching would re-time the song";
}

bool Song::has_vibrato(std::size_t instr) const {
  if (instr >= MAX_INSTRUMENTS) return false;
  const auto& v = instr_vibrato[instr];
  // A nonzero first byte settles the answer by the second one; the lane in slot 4 matters only
  // when the first byte is 0.
  if (v[0] != 0) return v[1] != 0;
  const uint16_t lane = instr_lanes[instr][4];
  return lane != 0 && lane < lanes.size() && !lanes[lane].data.empty();
}

std::string Song::lane_label(std::size_t lane) const {
  if (lane >= lanes.size()) return {};
  const Lane& l = lanes[lane];
  if (!l.name.empty()) return l.name;
  const char* word = l.kind == 2 ? "Pulse" : l.kind == 3 ? "Cutoff" : l.kind == 4 ? "Vibrato" : "Curve";
  return std::string(word) + " " + std::to_string(lane);
}

std::vector<uint8_t> Song::vibrato_curves() const {
  std::vector<uint8_t> out;
  // Lane numbers are returned as bytes, so lane 255 is the last one looked at.
  for (std::size_t i = 0; i < std::min<std::size_t>(lanes.size(), 256); ++i)
    if (!lanes[i].rows.empty() && lanes[i].kind == 4) out.push_back(static_cast<uint8_t>(i));
  return out;
}

namespace {

// A new song points the slots of its unused instruments at lanes 1 to 6, so a reference counts
// only when the instrument is in use.
bool slot_plays(const Song& s, std::size_t lane, std::size_t slot) {
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    if (s.instr_lanes[i][slot] == lane && s.instrument_in_use(i)) return true;
  return false;
}

bool rpt_names(const Song& s, uint8_t p1, std::size_t lane) {
  bool found = false;
  song_clip::each_command(s, [&](uint8_t kind, uint8_t a, uint8_t b) {
    found = found || (kind == CMD_RPT && a == p1 && b == lane);
  });
  return found;
}

}  // namespace

std::vector<uint8_t> Song::repoint_targets(uint8_t kind) const {
  std::vector<uint8_t> out;
  if (kind < 1 || kind > 3) return out;
  // Lane 0 stands for no lane, and an RPT holds its lane in one byte, so the candidates are 1 to
  // 255.
  for (std::size_t i = 1; i < std::min<std::size_t>(lanes.size(), 256); ++i) {
    const Lane& l = lanes[i];
    const bool curve = !l.rows.empty(), table = !curve && !l.data.empty();
    bool ok = false;
    if (kind == 1) ok = table && slot_plays(*this, i, 1);
    // An unmarked curve (kind 0) is offered only once an RPT already names it for this kind.
    if (kind == 2) ok = curve && (l.kind == 2 || (l.kind == 0 && rpt_names(*this, 2, i)));
    if (kind == 3)
      ok = (curve && l.kind == 3) || (table && slot_plays(*this, i, 3)) ||
           ((curve || table) && l.kind == 0 && rpt_names(*this, 3, i));
    if (ok) out.push_back(static_cast<uint8_t>(i));
  }
  return out;
}

std::vector<uint64_t> Song::curves_for_slot(uint8_t slot) const {
  std::vector<uint64_t> out;
  for (std::size_t i = 0; i < lanes.size(); ++i)
    if (!lanes[i].rows.empty() && (lanes[i].kind == 0 || lanes[i].kind == slot)) out.push_back(i);
  return out;
}

void Song::name_arpeggio(std::size_t lane, std::string name) {
  if (lane < 1 || lane >= lanes.size() || !lanes[lane].rows.empty()) return;
  lanes[lane].name = std::move(name);
  lanes[lane].kind = 5;
}
