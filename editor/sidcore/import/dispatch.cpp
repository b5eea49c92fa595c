#include "sidcore/import/dispatch.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sidcore/import/goattracker/gt_convert.h"
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/import/sf2.h"
#include "sidcore/import/sf2_convert.h"
#include "sidcore/import/swm.h"
#include "sidcore/import/swm_convert.h"
#include "sidcore/song/song_limits.h"

namespace import {
namespace {

using morvane::fail;
using morvane::Result;

bool has(std::span<const uint8_t> b, std::size_t at, const char* mark) {
  const std::size_t n = std::strlen(mark);
  return b.size() >= at + n && std::memcmp(b.data() + at, mark, n) == 0;
}

// Cut at the first zero character, trailing white space stripped.
std::string summary_text(const std::string& s) {
  std::string t = s.substr(0, s.find('\0'));
  const std::size_t end = t.find_last_not_of(" \t\n\r\f\v");
  return end == std::string::npos ? "" : t.substr(0, end + 1);
}

}  // namespace

const char* format_name(ImportFormat format) {
  switch (format) {
    case ImportFormat::GoatTracker: return "GoatTracker";
    case ImportFormat::SidFactory2: return "SID Factory II";
    case ImportFormat::SidWizard: return "SID-Wizard";
    case ImportFormat::Midi: return "MIDI";
    default: return "unknown";
  }
}

namespace {

// A SID Factory II or MIDI file holds one song: a later subtune is refused, as the other
// formats refuse a subtune they do not have.
Result<void> one_song_subtune(ImportFormat f, uint64_t subtune) {
  if ((f == ImportFormat::SidFactory2 || f == ImportFormat::Midi) && subtune > 0)
    return fail("subtune " + std::to_string(subtune) + " requested, the song has 1");
  return {};
}

// Clips past the longest song the player holds (tick 255 x 255) are cut there, or dropped when
// they start past it, each counted in the report: so opening the project mends nothing, and
// what the import reports is what a save keeps. A clip is [start, transpose, pattern, name,
// offset, length], length 0 running to the pattern's end; a pattern holds 4 bytes a step.
void cut_to_player_length(ImportResult& r) {
  constexpr uint64_t kEnd = song::MAX_SONG_TICKS;
  Json* arrangement = r.project.is_object() && r.project.contains("arrangement") ? &r.project["arrangement"] : nullptr;
  if (!arrangement || !arrangement->is_array()) return;
  const Json* pool = r.project.contains("pool") ? &r.project["pool"] : nullptr;
  auto steps_of = [&](uint64_t pattern) -> uint64_t {
    if (!pool || !pool->is_array() || pattern >= pool->size()) return 0;
    const Json& p = (*pool)[pattern];
    return p.is_array() ? p.size() / 4 : 0;
  };
  auto number = [](const Json& clip, std::size_t i) -> uint64_t {
    if (i >= clip.size() || !clip[i].is_number_integer()) return 0;
    return clip[i].is_number_unsigned() ? clip[i].get<uint64_t>()
                                        : uint64_t(std::max<int64_t>(0, clip[i].get<int64_t>()));
  };
  uint32_t cut = 0, dropped = 0;
  for (Json& voice : *arrangement) {
    if (!voice.is_array()) continue;
    Json kept = Json::array();
    for (Json& clip : voice) {
      if (!clip.is_array() || clip.size() < 3) {
        kept.push_back(std::move(clip));
        continue;
      }
      const uint64_t start = number(clip, 0), offset = number(clip, 4);
      const uint64_t steps = steps_of(number(clip, 2));
      uint64_t len = number(clip, 5);
      if (len == 0) len = offset < steps ? steps - offset : 0;
      if (start >= kEnd) {
        ++dropped;
        continue;
      }
      if (start + len > kEnd) {
        ++cut;
        while (clip.size() < 6) clip.push_back(clip.size() == 3 ? Json("") : Json(0));
        clip[5] = kEnd - start;
      }
      kept.push_back(std::move(clip));
    }
    voice = std::move(kept);
  }
  if (cut > 0)
    tally(r.changed, "clips running past tick 65,025, the longest song the player holds: cut there", cut);
  if (dropped > 0)
    tally(r.lost, "clips starting past tick 65,025, the longest song the player holds: dropped", dropped);
}

}  // namespace

ImportFormat sniff_format(std::span<const uint8_t> b) {
  // "SWM" and another version letter (a 2SID or 3SID tune) goes to the SID-Wizard reader too,
  // which says why it does not import.
  if (b.size() >= 6 && has(b, 2, "SWM")) return ImportFormat::SidWizard;
  if (b.size() < 4) return ImportFormat::Unknown;
  if (has(b, 0, "MThd")) return ImportFormat::Midi;
  if (has(b, 0, "GTS") && (b[3] == '!' || (b[3] >= '2' && b[3] <= '5'))) return ImportFormat::GoatTracker;
  if (b[2] == 0x37 && b[3] == 0x13) return ImportFormat::SidFactory2;
  return ImportFormat::Unknown;
}

bool is_morvane_project(std::span<const uint8_t> b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  at = text.find_first_not_of(" \t\r\n", at);
  if (at == std::string_view::npos || text[at] != '{') return false;
  return text.find("\"arrangement\"") != std::string_view::npos &&
         text.find("\"instruments\"") != std::string_view::npos;
}

Result<ImportInfo> probe_file(std::span<const uint8_t> bytes, uint64_t subtune) {
  const ImportFormat f = sniff_format(bytes);
  if (f == ImportFormat::Unknown) return fail(is_morvane_project(bytes) ? kAlreadyMorvane : kNotImportable);
  if (auto one = one_song_subtune(f, subtune); !one) return fail(one.error());
  if (f == ImportFormat::Midi) {
    auto summary = midi::probe(bytes);
    if (!summary) return fail(summary.error());
    ImportInfo info;
    info.format = f;
    info.midi = std::move(*summary);
    return info;
  }
  if (f == ImportFormat::SidFactory2) {
    auto file = sf2::parse_sf2_blocks(bytes);
    if (!file) return fail(file.error());
    ImportInfo info;
    info.format = f;
    return info;
  }
  if (f == ImportFormat::SidWizard) {
    auto file = swm::parse(bytes, subtune);
    if (!file) return fail(file.error());
    ImportInfo info;
    info.author = file->author.substr(0, file->author.find('\0'));
    info.multiplier = file->frame_speed;
    info.subtunes = file->subtunes;
    info.format = f;
    return info;
  }
  // The subtune that will be imported is the one judged: another may name a missing pattern.
  auto song = gt::parse_gt_song(bytes, subtune, std::nullopt);
  if (!song) return fail(song.error());
  ImportInfo info;
  info.title = summary_text(song->title);
  info.author = summary_text(song->author);
  if (auto it = song->extras.find("multiplier"); it != song->extras.end() && it->second != 0)
    info.multiplier = it->second;
  info.subtunes = song->subtune_count;
  info.format = f;
  return info;
}

Result<ImportResult> import_song(std::span<const uint8_t> bytes, const ImportOptions& options) {
  const ImportFormat f = sniff_format(bytes);
  if (f == ImportFormat::Unknown) return fail(is_morvane_project(bytes) ? kAlreadyMorvane : kNotImportable);
  if (auto one = one_song_subtune(f, options.subtune); !one) return fail(one.error());
  Result<ImportResult> r = f == ImportFormat::GoatTracker   ? gt::convert_gt_song(bytes, options)
                           : f == ImportFormat::Midi        ? midi::import_midi(bytes, midi::MidiImportOptions{})
                           : f == ImportFormat::SidFactory2 ? sf2::convert_sf2_song(bytes)
                                                            : swm::import_swm(bytes, options.subtune);
  if (!r) return r;
  cut_to_player_length(*r);
  // Only GoatTracker songs take a multiplier; the others play at their own speed, and say so.
  if (f != ImportFormat::GoatTracker && options.multiplier)
    tally(r->lost, "the multiplier asked for (" + std::to_string(*options.multiplier) +
                       ") does not apply: " + format_name(f) + " songs keep their own speed", 0);
  return r;
}

}  // namespace import
