// The export window's decisions behind its body: the range an audio export plays, the tempo
// reading, the Export action and the poll of a running audio job. UI thread.
#pragma once

#include "export_window.h"

namespace pages {

// The bounds handed to the BPM reading: a retime reaches at most these.
inline constexpr double kLowestBpm = 20.0;
inline constexpr double kHighestBpm = 400.0;

struct ExportRange {
  uint32_t start = 0, end = 0;
  bool loops = false;
  uint32_t loop_tick = 0;
};
// Between the locators once when asked and apart; the locators with their loop when on and
// usable; else the whole song once.
ExportRange export_range_for(const Song& song, bool between_locators);
// The song's BPM over that range and the BPMs it can be exported at; none without a song.
std::optional<ExportTempo> measure_export_tempo(bool between_locators);
std::vector<std::string> song_instrument_names();

// The Export action: the replace rule, then the PSID or MIDI file written now or the audio job
// started.
ExportOutcome run_export_action(ExportWindow& w, const std::vector<std::string>& instrument_names);
// Takes the job's message without waiting.
ExportOutcome poll_export_job(ExportWindow& w);

}  // namespace pages
