#include "sidcore/import/dispatch.h"

#include <cstring>

#include "sidcore/import/gt_convert.h"
#include "sidcore/import/gt_song.h"
#include "sidcore/import/sf2.h"
#include "sidcore/import/sf2_convert.h"
#include "sidcore/import/swm.h"
#include "sidcore/import/swm_convert.h"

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

Result<ImportInfo> probe_file(std::span<const uint8_t> bytes, uint64_t subtune) {
  const ImportFormat f = sniff_format(bytes);
  if (f == ImportFormat::Unknown) return fail(kNotImportable);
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
  if (f == ImportFormat::Unknown) return fail(kNotImportable);
  if (f == ImportFormat::GoatTracker) return gt::convert_gt_song(bytes, options);
  if (auto one = one_song_subtune(f, options.subtune); !one) return fail(one.error());
  Result<ImportResult> r = f == ImportFormat::Midi          ? midi::import_midi(bytes, midi::MidiImportOptions{})
                           : f == ImportFormat::SidFactory2 ? sf2::convert_sf2_song(bytes)
                                                            : swm::import_swm(bytes, options.subtune);
  // Only GoatTracker songs take a multiplier; the others play at their own speed, and say so.
  if (r && options.multiplier)
    tally(r->lost, "the multiplier asked for (" + std::to_string(*options.multiplier) +
                       ") does not apply: " + format_name(f) + " songs keep their own speed", 0);
  return r;
}

}  // namespace import
