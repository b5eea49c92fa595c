// The export window's decisions: opening, the stems and file names, the Export action for each
// target and the audio worker.
#include "export_job.h"
#include "page_widgets.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "sidcore/export/midi_file.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/render/analysis/midi_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/retime.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

namespace pages {

namespace {

// Turns the export window's choices into written files. open_export_window fills an ExportWindow
// from the song, its settings and what is soloed or muted, and run_export_action turns that into
// file names, paths and a write. SID and MIDI files are written during the call, while audio goes
// to a detached thread that works on its own copy of the song. The window and that thread share a
// mailbox under a mutex and three atomics, and poll_export_job has to be called again and again to
// collect the result. File names and audio outputs both come from export_stems, so the two lists
// match by position.
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// Replaces what a file name cannot hold with underscores, then cuts outer whitespace and trailing
// dots: "A/B: C?" becomes "A_B_ C_". A text of nothing but dots or blanks comes out empty, which
// callers must take as no name at all.
std::string safe_file_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F arrive as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // One underscore stands for the two-byte character, so the second byte is skipped here as
      // well as by the loop.
      out += '_';
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos)
      out += '_';
    else
      out += char(c);
  }
  out = trimmed(out);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// The stem order is mix, voices, instruments, chip noise. Voice masks have bit 0 for voice 1, so 7
// is all three and voice 3 alone is 4. Selector 1 marks a stem limited to its instrument mask;
// with selector 0 start_audio ignores that mask.
std::vector<StemSpec> export_stems(const AudioExport& a, const std::vector<std::string>& names) {
  std::vector<StemSpec> stems;
  if (a.mix) stems.push_back({0, 0, a.minus_chip, 7, " - Mix"});
  for (int n = 1; n <= 3; ++n)
    if (a.voices & (1u << (n - 1)))
      stems.push_back({0, 0, a.minus_chip, uint8_t(1u << (n - 1)), strf(" - Voice %d", n)});
  // The instrument choice is a 64-bit mask, so a name past the 64th has no bit and a larger shift
  // would be undefined.
  const std::size_t count = std::min<std::size_t>(names.size(), 64);
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < count; ++i)
    if (a.instruments & (uint64_t{1} << i)) picked.push_back(i);
  // The index leads in hex, so instrument 10 named "Bass" gives " - 0A Bass" and two instruments
  // of the same name still get different files.
  auto one_suffix = [&](std::size_t i) {
    return strf(" - %02X %s", unsigned(i), safe_file_name(i < names.size() ? names[i] : "").c_str());
  };
  if (a.each) {
    for (std::size_t i : picked) stems.push_back({1, uint64_t{1} << i, a.minus_chip, 7, one_suffix(i)});
  } else if (!picked.empty()) {
    // Without one file per instrument the picks share a single stem: instruments 0 and 2 give mask
    // 5 and the suffix " - Instruments", while a lone pick keeps its own name.
    uint64_t mask = 0;
    for (std::size_t i : picked) mask |= uint64_t{1} << i;
    stems.push_back({1, mask, a.minus_chip, 7, picked.size() == 1 ? one_suffix(picked[0]) : " - Instruments"});
  }
  if (a.noise_file) stems.push_back({0, 0, false, 0, " - Chip noise"});
  // A mix that is the sole output takes the plain name, "Tune.wav" and not "Tune - Mix.wav".
  if (a.mix && stems.size() == 1) stems[0].suffix.clear();
  return stems;
}

std::string export_extension(const ExportWindow& w) {
  switch (w.target) {
    case ExportTarget::Sid: return "sid";
    case ExportTarget::Midi: return "mid";
    case ExportTarget::Audio: return w.audio.flac ? "flac" : "wav";
  }
  return "sid";
}

// An empty list means the name has nothing usable in it. For a SID the manifest, when switched on,
// is the second entry, and export_sid_now reads the count of paths as that switch.
std::vector<std::string> export_file_names(const ExportWindow& w, const std::vector<std::string>& names) {
  const std::string base = safe_file_name(w.name);
  if (base.empty()) return {};
  switch (w.target) {
    case ExportTarget::Sid: {
      std::vector<std::string> out{base + ".sid"};
      auto s = lib::export_settings();
      if (s && s->manifest) out.push_back(base + ".sid.json");
      return out;
    }
    case ExportTarget::Midi: return {base + ".mid"};
    case ExportTarget::Audio: {
      std::vector<std::string> out;
      const std::string ext = export_extension(w);
      for (const StemSpec& s : export_stems(w.audio, names)) out.push_back(base + s.suffix + "." + ext);
      return out;
    }
  }
  return {};
}

// Called from the render thread. Progress is kept in thousandths, so 0.25 is stored as 250, and a
// false return asks the renderer to stop. Relaxed order is enough, as no other data is read on the
// strength of these two values.
bool report_progress(float fraction, std::atomic<uint32_t>& progress, const std::atomic<bool>& stop) {
  // The negated test is what catches NaN, since "fraction < 0" is false for it and converting NaN
  // to an integer is undefined.
  if (!(fraction >= 0)) fraction = 0;  // NaN too
  if (fraction > 1) fraction = 1;
  progress.store(static_cast<uint32_t>(fraction * 1000.0f), std::memory_order_relaxed);
  return !stop.load(std::memory_order_relaxed);
}

morvane::Result<void> write_sid(const fs::path& path, std::string_view name, bool manifest) {
  // Works on a copy, so the song is not held locked while the file is built.
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!song) return morvane::fail("no song is open");
  // Bend lines measured on the live player and a later start point's state, as the probe does.
  return pack3::export_sid_file(*song, path.string(), name, manifest, pack3::default_main_pass(),
                                lib::trace_probe, lib::seek_memory);
}

std::vector<std::string> song_instrument_names() {
  return lib::with_song([](const Song* s) { return s ? s->names : std::vector<std::string>{}; });
}

// Ticks with A=0, R=96, B=384 and the loop on give 0 to 384 looping back to 96; asking for the
// stretch between the locators gives the same ends without the loop. That request is tested first
// and so wins over the loop. With A at or past B both tests fail and the whole song is taken.
ExportRange export_range_for(const Song& song, bool between_locators) {
  const uint32_t A = song.loop_a, R = song.loop_r, B = song.loop_b;
  if (between_locators && A < B) return {A, B, false, 0};
  if (song.loop_on && R < B && A < B) return {A, B, true, R};
  return {0, song.end_tick(), false, 0};
}

std::optional<ExportTempo> measure_export_tempo(bool between_locators) {
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!song) return std::nullopt;
  const ExportRange r = export_range_for(*song, between_locators);
  // An empty song, or one ending at tick 0, has no tempo to read.
  if (r.end <= r.start) return std::nullopt;
  auto range = render::bpm_range(*song, r.start, r.end, kLowestBpm, kHighestBpm);
  if (!range) return std::nullopt;
  // The lower bound is held at or below the highest, so the pair stays a valid range for clamping.
  return ExportTempo{range->own, std::min(range->lower, range->highest), range->highest};
}

ExportWindow ExportWindow::make(ExportTarget target, std::string name, fs::path folder,
                                std::optional<SoloPreset> preset) {
  ExportWindow w;
  w.target = target;
  w.name = std::move(name);
  w.folder = std::move(folder);
  if (auto s = lib::export_settings()) {
    // The seen copies are taken before the preset below changes the audio choice, so they keep the
    // song's stored values.
    w.audio = w.audio_seen = s->audio;
    w.midi = w.midi_seen = s->midi;
  }
  if (preset) {
    w.audio.mix = false;
    // A side that is heard in full adds no stems of its own. With voice 1 soloed and every
    // instrument heard, voices is 1 and instruments is 0, which gives one voice file and no
    // instrument files.
    w.audio.voices = preset->voices == 7 ? 0 : preset->voices;
    w.audio.instruments = preset->instruments == preset->all_instruments ? 0 : preset->instruments;
    w.heard_only = true;
  }
  w.tempo_between = w.audio.between_locators;
  return w;
}

// The picked extension is dropped because export_file_names adds the target's own: "tune.wav"
// leaves the name "tune". Consent to replace files is forgotten, so it has to be given again for
// the new place.
void ExportWindow::take_picked(const fs::path& path) {
  if (path.has_parent_path()) folder = path.parent_path();
  if (path.has_stem()) name = path.stem().string();
  pending_replace.reset();
}

ExportWindow open_export_window(const ExportOpenInputs& in) {
  std::string name;
  if (auto s = lib::export_settings()) name = trimmed(s->title);
  if (name.empty() && in.song_file && in.song_file->has_stem()) name = in.song_file->stem().string();
  if (name.empty()) name = "untitled";
  // The first folder known wins: the last save, the song's own, the last load, home, then the
  // current directory.
  fs::path folder = in.save_dir ? *in.save_dir
                    : in.song_file && in.song_file->has_parent_path() ? in.song_file->parent_path()
                    : in.load_dir ? *in.load_dir
                    : in.home     ? *in.home
                                  : fs::path(".");
  const std::size_t n = lib::with_song([](const Song* s) { return s ? s->names.size() : std::size_t{0}; });
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. Three instruments give 7.
  const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  // A solo overrides the mutes; without one the mutes are inverted, so muting voice 2 (bit value
  // 2) leaves 5. Instruments follow the same rule, and masking with all drops bits past the song's
  // instruments.
  const uint8_t voices = in.soloed_voices ? uint8_t(in.soloed_voices & 7) : uint8_t(~in.muted_voices & 7);
  const uint64_t heard = all & (in.instrument_solos ? in.instrument_solos : ~in.instrument_mutes);
  std::optional<SoloPreset> preset;
  if (voices != 7 || heard != all) preset = SoloPreset{voices, heard, all};
  return ExportWindow::make(in.target, std::move(name), std::move(folder), preset);
}

namespace {

// The error code overload does not throw on a file system error; such a path counts as not there.
std::vector<fs::path> existing_of(const std::vector<fs::path>& paths) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::path& p : paths)
    if (fs::exists(p, ec)) out.push_back(p);
  return out;
}

ExportOutcome export_midi_now(const ExportWindow& w, const std::vector<fs::path>& paths) {
  const std::string first = paths.front().string();
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!song) return ExportOutcome::failed(first + ": no song is open", ExportTarget::Midi);
  // The range comes from the song itself, not from export_range_for, so the audio choice between
  // the locators has no effect on a MIDI file.
  const auto [start, end] = song->export_range();
  auto bytes = midifile::export_midi(*song, start, end, safe_file_name(w.name), w.midi);
  if (!bytes) return ExportOutcome::failed(first + ": " + bytes.error(), ExportTarget::Midi);
  auto written = midifile::write_midi_file(first, *bytes);
  if (!written) return ExportOutcome::failed(first + ": " + written.error(), ExportTarget::Midi);
  return ExportOutcome::written(paths);
}

ExportOutcome export_sid_now(const ExportWindow& w, const std::vector<fs::path>& paths) {
  auto ok = write_sid(paths.front(), safe_file_name(w.name), paths.size() >= 2);
  if (!ok) {
    // A write that failed names its file (the .sid or its manifest) already; a refusal does not.
    for (const fs::path& p : paths)
      if (ok.error().starts_with(p.string() + ": "))
        return ExportOutcome::failed(ok.error(), ExportTarget::Sid);
    return ExportOutcome::failed(paths.front().string() + ": " + ok.error(), ExportTarget::Sid);
  }
  return ExportOutcome::written(paths);
}

// Everything the detached thread needs, owned or shared, so it can outlive the window that started
// it. The last four members are shared with the ExportJob kept in the window.
struct WorkerInput {
  Song song;
  render::RenderPlan plan;
  std::vector<fs::path> paths;
  bool export_image = false;
  bool flac = false;
  std::shared_ptr<JobMailbox> mailbox;
  std::shared_ptr<std::atomic<uint32_t>> progress;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> alive;
};

void render_job(WorkerInput in) {
  morvane::Result<void> result{};
  auto player = in.export_image ? lib::export_image_player(in.song) : render::player_for_song(in.song);
  if (!player) {
    result = morvane::fail(player.error());
  } else {
    auto progress = in.progress;
    auto stop = in.stop;
    result = render::render_song(std::move(*player), in.plan, in.paths, in.flac,
                                 [progress, stop](float f) { return report_progress(f, *progress, *stop); });
  }
  {
    // The mailbox is locked just for the move, so a poll from the UI waits for no rendering.
    std::lock_guard lock(in.mailbox->mutex);
    in.mailbox->result = std::move(result);
  }
  in.alive->store(false);
}

// Starts the audio render; a message or nothing.
void start_audio(ExportWindow& w, const std::vector<fs::path>& paths, const std::vector<std::string>& names) {
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!song) return;
  const AudioExport& a = w.audio;
  const ExportRange range = export_range_for(*song, a.between_locators);
  Song copy = render::song_for_export(*song, range.end, {});
  // The window's audio choices may differ from those stored in the song, so they are put into the
  // copy before the plan is made from it.
  copy.export_.audio = a;
  std::vector<render::RenderOutput> outputs;
  for (const StemSpec& s : export_stems(a, names)) {
    render::RenderOutput o;
    if (s.selector == 1) o.instruments = s.instrument_mask;
    o.subtract_noise = s.minus_chip;
    o.voices = s.voice_mask;
    outputs.push_back(o);
  }
  render::RenderPlan plan = render::plan_for_song(copy, std::move(outputs));
  plan.markers.clear();
  // Markers are taken from the open song, and a nameless one gets its place counted from 1: the
  // third becomes "3".
  for (std::size_t i = 0; i < song->markers.size(); ++i) {
    const ::Marker& m = song->markers[i];
    plan.markers.push_back({m.tick, m.name.empty() ? std::to_string(i + 1) : m.name});
  }
  plan.start_tick = range.start;
  plan.end_tick = range.end;
  // Zero passes turns the loop off even where the range has one.
  plan.loop_on = range.loops && a.passes != 0;
  plan.loop_tick = range.loop_tick;
  plan.laps = a.passes;
  if (a.bpm && w.tempo) {
    double bpm = *a.bpm;
    const double lo = std::min(w.tempo->lowest, w.tempo->highest), hi = w.tempo->highest;
    // The BPM is clamped to what was measured: 200 asked with a highest of 180 exports at 180.
    // Without a measured tempo the request is passed over.
    bpm = std::max(lo, std::min(hi, bpm));
    auto retimed = render::song_at_bpm(copy, range.start, range.end + 1, bpm);
    if (!retimed) {
      w.message = "Not exported: " + retimed.error() + ". A BPM nearer the song's own exports.";
      return;
    }
    // The retimed song replaces the copy, so the audio choices are set once more.
    copy = std::move(retimed->song);
    copy.export_.audio = a;
    plan.pace = std::move(retimed->pace);
  }
  if (a.export_image) plan = render::plan_for_export_image(copy, plan);

  ExportJob job;
  job.mailbox = std::make_shared<JobMailbox>();
  job.paths = paths;
  job.progress = std::make_shared<std::atomic<uint32_t>>(0);
  job.stop = std::make_shared<std::atomic<bool>>(false);
  job.worker_alive = std::make_shared<std::atomic<bool>>(true);
  WorkerInput in{std::move(copy), std::move(plan), paths, a.export_image, a.flac,
                 job.mailbox, job.progress, job.stop, job.worker_alive};
  std::thread t([in = std::move(in)]() mutable {
    // This two-argument form is the Linux one, which takes names of at most 15 characters.
    pthread_setname_np(pthread_self(), "export");
    render_job(std::move(in));
  });
  t.detach();
  w.job = std::move(job);
}

}  // namespace

ExportOutcome run_export_action(ExportWindow& w, const std::vector<std::string>& names) {
  const std::vector<std::string> targets = export_file_names(w, names);
  if (safe_file_name(w.name).empty() || targets.empty()) return ExportOutcome::nothing();
  std::vector<fs::path> paths;
  for (const std::string& t : targets) paths.push_back(w.folder / t);
  const std::vector<fs::path> existing = existing_of(paths);
  // The first press with files in the way just records them and returns; a second press with the
  // same list goes ahead. If the name, folder or stems change so that other files are in the way,
  // the lists differ and the question is put again.
  if (!existing.empty() && (!w.pending_replace || *w.pending_replace != existing)) {
    w.pending_replace = existing;
    return ExportOutcome::nothing();
  }
  w.pending_replace.reset();
  w.message.reset();
  switch (w.target) {
    case ExportTarget::Midi: return export_midi_now(w, paths);
    case ExportTarget::Sid: return export_sid_now(w, paths);
    // Audio has no outcome yet; it comes later through poll_export_job, and a start that was
    // refused leaves its reason in the window's message.
    case ExportTarget::Audio: start_audio(w, paths, names); return ExportOutcome::nothing();
  }
  return ExportOutcome::nothing();
}

ExportOutcome poll_export_job(ExportWindow& w) {
  if (!w.job) return ExportOutcome::nothing();
  std::optional<morvane::Result<void>> result;
  {
    std::lock_guard lock(w.job->mailbox->mutex);
    result = std::move(w.job->mailbox->result);
  }
  if (!result) {
    if (!w.job->worker_alive->load()) {
      w.job.reset();
      return ExportOutcome::failed("the render stopped without a word", ExportTarget::Audio);
    }
    return ExportOutcome::nothing();
  }
  // The paths are moved out before the reset destroys the job holding them.
  std::vector<fs::path> paths = std::move(w.job->paths);
  w.job.reset();
  if (*result) return ExportOutcome::written(std::move(paths));
  // Cancelling is recognised by this exact text, so it must stay the same as the renderer's, or a
  // stop would show up as a failure.
  if (result->error() == "the render was cancelled") {
    w.message = "Stopped, and nothing written.";
    return ExportOutcome::nothing();
  }
  return ExportOutcome::failed(result->error(), ExportTarget::Audio);
}

}  // namespace pages
