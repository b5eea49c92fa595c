// The export window (File > Export...): a modal window that writes the open song as a packed
// PSID file with its optional manifest, as WAV or FLAC audio (the mix, voice or instrument stems,
// the chip's noise) or as a Standard MIDI file. Its whole state is one `ExportWindow`, which the
// App owns while the window is open.
//
//   open:   App::open_export  ->  w = pages::open_export_window(inputs)        (File > Export...)
//   frame:  ExportOutcome out = pages::export_window_update(*w, theme, area);  (once a frame)
//           Nothing: keep it. Closed: drop it. Failed: keep it, status line out.sentence with
//           F03 (Sid), F05 (Audio) or F08 (Midi). Written: drop it; out.paths' folder becomes
//           save_dir and goes first among the recent folders.
//   choose: when w->choose is set after a frame, the App opens its file window with that request
//           (browser::export_target_request(choose->filter, choose->initial_name), start folder
//           choose->folder), clears w->choose, draws it through `over` of the next updates and
//           hands a picked path to w->take_picked(path).
//
// The PSID and MIDI exports run on the UI thread in the frame Export is pressed; the audio export
// runs on a worker thread ("export") with a deep copy of the song, its progress polled once a
// frame. Every file is written under a temporary name and moved into place when whole, so Stop
// or a failure leaves no partial file under a final name.
//
// Thread contract: UI thread, except `report_progress` and the job's worker.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/render/render.h"
#include "sidcore/song/song.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/theme.h"

namespace pages {

namespace fs = std::filesystem;

enum class ExportTarget : uint8_t { Sid = 0, Audio = 1, Midi = 2 };

// The one message of an audio job: done, or a sentence.
struct JobMailbox {
  std::mutex mutex;
  std::optional<morvane::Result<void>> result;
};

struct ExportJob {
  std::shared_ptr<JobMailbox> mailbox;
  std::vector<fs::path> paths;
  std::shared_ptr<std::atomic<uint32_t>> progress;  // thousandths, written by the worker
  std::shared_ptr<std::atomic<bool>> stop;          // set by the UI thread
  std::shared_ptr<std::atomic<bool>> worker_alive;  // cleared when the worker ends
};

struct ExportOutcome {
  enum class Kind : uint8_t { Nothing, Written, Failed, Closed };
  Kind kind = Kind::Nothing;
  std::vector<fs::path> paths;  // Written
  std::string sentence;         // Failed
  ExportTarget target = ExportTarget::Sid;
  static ExportOutcome nothing() { return {}; }
  static ExportOutcome closed() { return {Kind::Closed, {}, {}, ExportTarget::Sid}; }
  static ExportOutcome failed(std::string s, ExportTarget t) { return {Kind::Failed, {}, std::move(s), t}; }
  static ExportOutcome written(std::vector<fs::path> p) { return {Kind::Written, std::move(p), {}, ExportTarget::Sid}; }
};

// One audio output; the list decides how many files an audio export writes.
struct StemSpec {
  uint8_t selector = 0;  // 0 voices, 1 instruments
  uint64_t instrument_mask = 0;
  bool minus_chip = false;
  uint8_t voice_mask = 7;
  std::string suffix;
  bool operator==(const StemSpec&) const = default;
};

struct ExportTempo {
  double own = 0, lowest = 0, highest = 0;
};

// What "Choose..." asks the App's file window for.
struct ExportChoose {
  uint8_t filter = 0;  // 0 Packed PSID, 1 MIDI, 2 WAV, 3 FLAC (browser::export_target_request)
  std::string initial_name;
  fs::path folder;
};

// The heard voices and instruments when the window opens with a mute or a solo on.
struct SoloPreset {
  uint8_t voices = 7;
  uint64_t instruments = 0;
  uint64_t all_instruments = 0;
};

// Where the body drew its controls this frame (for tests and screenshots).
struct ExportDrawn {
  std::string status_line;  // the Writes line, the message, the question or "progress N%"
  std::string range_line;   // what stretch of the song the export holds, as the page says it
  std::string bpm_range;    // the Audio page's BPMs the song can be exported at, as it says them
  ImRect export_button, cancel_button, replace_button, keep_button, choose_button, name_field;
  std::vector<std::pair<std::string, ImRect>> controls;  // labelled controls of the page
};

struct ExportWindow {
  std::optional<ExportTempo> tempo;
  bool tempo_measured = false;
  bool tempo_between = false;
  std::optional<std::optional<double>> midi_bpm;  // outer none: not yet measured
  std::optional<ExportJob> job;
  std::string name;
  fs::path folder;
  std::optional<std::vector<fs::path>> pending_replace;
  std::optional<std::string> message;
  AudioExport audio;
  MidiExport midi;
  ExportTarget target = ExportTarget::Sid;
  bool audio_changed = false;
  bool midi_changed = false;
  // The song's settings as the window last read or wrote them.
  AudioExport audio_seen;
  MidiExport midi_seen;
  bool heard_only = false;
  std::optional<ExportChoose> choose;  // set by Choose...; the App takes it
  std::optional<std::string> layout_refusal;
  std::array<std::string, 5> psid_buffers;
  // The layout estimate, made again only when the song or its layout settings change.
  std::optional<std::tuple<uint32_t, bool, std::optional<uint16_t>, std::optional<uint8_t>>> estimate_key;
  std::string estimate;
  ExportDrawn drawn;
  bool export_request = false;

  static ExportWindow make(ExportTarget target, std::string name, fs::path folder,
                           std::optional<SoloPreset> preset);
  // A path picked in the file window behind Choose...: its folder and stem are taken.
  void take_picked(const fs::path& path);
  bool busy() const { return job.has_value(); }
};

// What App::open_export hands in: the App's own fields.
struct ExportOpenInputs {
  ExportTarget target = ExportTarget::Sid;  // export_kind
  std::optional<fs::path> save_dir, song_file, load_dir, home;
  uint8_t soloed_voices = 0, muted_voices = 0;  // bit v: voice v + 1
  uint64_t instrument_solos = 0, instrument_mutes = 0;
};
// File > Export...: the name, the folder and the solo preset by the App's fields and the song.
ExportWindow open_export_window(const ExportOpenInputs& in);

// Once a frame while the window is open: polls the job, takes Escape, writes the working copies
// back, draws the window over `area` and runs the Export action. `over`, when set, draws a modal
// window over this one (the file window of Choose...) inside its popup; Escape and the Export
// action are then left alone.
ExportOutcome export_window_update(ExportWindow& w, const deckwork::Theme& theme, ImVec2 area,
                                   const std::function<void()>& over = {});

// ---- The pieces, for the tests -----------------------------------------------------------

// Control characters and / \ : * ? " < > | become "_"; trimmed; trailing full stops removed.
std::string safe_file_name(std::string_view text);
std::vector<StemSpec> export_stems(const AudioExport& audio, const std::vector<std::string>& names);
std::string export_extension(const ExportWindow& w);
std::vector<std::string> export_file_names(const ExportWindow& w,
                                           const std::vector<std::string>& instrument_names);
// The render's progress callback: stores thousandths; false once the stop flag is up.
bool report_progress(float fraction, std::atomic<uint32_t>& progress, const std::atomic<bool>& stop);
// The PSID export of the current song to `path` (and its manifest when asked).
morvane::Result<void> write_sid(const fs::path& path, std::string_view name, bool manifest);

}  // namespace pages
