/*
 * Turns a song into a built image and publishes it with its report, error, readouts and playback
 * map. A republish works out the silenced voices, packs a playback copy where one is needed,
 * retries the build with fewer live options, and publishes under PUBLISH_LOCK. When the image has
 * data-pass material, a second build runs as a job with the song and options copied into it. The
 * generation counter ties the two together: a job whose number is no longer current drops its
 * result.
 */
#include "sidcore/store/republish.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/state.h"
#include "sidcore/store/table_map.h"
#include "sidcore/store/view_readouts.h"

namespace lib {

namespace {

// Guards only the pointer below; builds run outside it, on a shared_ptr copy.
std::mutex backend_mutex;
std::shared_ptr<ImageBackend> backend_slot;

constexpr uint32_t SILENT_STEPS = 255;

// Rounds up without forming a + b - 1, which could overflow: 600 over 255 gives 3, and 0 gives 0.
uint32_t ceil_div(uint32_t a, uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

ClipInst silent_clip(uint32_t start, uint8_t seq) {
  ClipInst c;
  c.start = start;
  c.seq = seq;
  return c;
}

// Reads each step's note from byte 0 and its instrument from byte 2. Clips naming a pattern
// outside the pool and a trailing partial step are skipped; an instrument is listed once, in order
// of first use.
void add_used_instruments(const Song& song, std::size_t voice, std::vector<uint8_t>& used) {
  for (const ClipInst& clip : song.arrangement[voice]) {
    if (clip.seq >= song.pool.size()) continue;
    const std::vector<uint8_t>& steps = song.pool[clip.seq];
    for (std::size_t i = 0; i + STEP_BYTES <= steps.size(); i += STEP_BYTES) {
      uint8_t note = steps[i];
      if (note == PatternStep::NOTE_EMPTY || note == PatternStep::NOTE_OFF) continue;
      if (std::find(used.begin(), used.end(), steps[i + 2]) == used.end()) used.push_back(steps[i + 2]);
    }
  }
}

uint32_t voice_end(const Song& song, std::size_t voice) {
  uint32_t end = 0;
  for (const ClipInst& clip : song.arrangement[voice]) end = std::max(end, song.clip_end(clip));
  return end;
}

// Ties the copy's order pieces back to clips of the given song, with -1 for silence. Padding clips
// are appended, so their indexes start at the given clip count: a voice with one clip and two
// padding clips keeps index 0 and turns 1 and 2 into -1. In a masked voice every index names a
// silent clip, so a match with a given clip would be false.
PlaybackMap playback_map(const Song& given, const Song& copy, uint8_t mask) {
  PlaybackMap map{copy.order_lists(), copy.order_timing()};
  for (std::size_t v = 0; v < VOICES; ++v) {
    bool masked = (mask >> v) & 1;
    for (OrderPiece& piece : map.lists[v].pieces) {
      if (piece.clip < 0) continue;
      if (masked || static_cast<std::size_t>(piece.clip) >= given.arrangement[v].size()) piece.clip = -1;
    }
  }
  return map;
}

}  // namespace

PreviewBuild preview_build(const Song& song, const EngineInputs& in) {
  PreviewBuild build;
  build.mask = effective_mask(song, in);
  build.playback = song_for_playback(song, build.mask, PUBLISHED.play_min_len.load());
  BuildOptions& options = build.options;
  options.name = PUBLISHED.song_name.get().value_or(std::string());
  options.keep = PUBLISHED.keep_instruments.get().value_or(std::vector<uint8_t>{});
  // Masked voices have lost their notes in the copy, so their instruments are kept by name here,
  // without repeats.
  if (build.playback)
    for (uint8_t i : build.playback->second)
      if (std::find(options.keep.begin(), options.keep.end(), i) == options.keep.end())
        options.keep.push_back(i);
  if (in.play_state != 1 || build.mask != 0) {
    options.play_mode = in.play_mode != 0;
    options.live_input = true;
    options.pair = in.pair;
    options.live_extra = true;
  }
  return build;
}

// Clears the refused flags in the caller's options, so on return they describe the last build
// tried. At most three builds run: as asked, without live_input, then without live_extra too.
// first_build_ok stays untouched when live_input was not asked for.
BuildOutcome build_with_retries(ImageBackend& backend, const Song& song, BuildOptions& options,
                                bool record_first) {
  BuildOutcome out = backend.build(song, options);
  if (options.live_input) {
    if (record_first) PUBLISHED.first_build_ok = out.image ? 1 : 0;
    if (!out.image) {
      options.live_input = false;
      out = backend.build(song, options);
    }
  }
  if (options.live_extra && !out.image) {
    options.live_extra = false;
    out = backend.build(song, options);
  }
  return out;
}

namespace {

// The caller holds PUBLISH_LOCK. Only a pack3::PlayerImage has tables to store; another kind of
// image goes straight to the slots.
void publish_good(const std::shared_ptr<const BuiltImage>& image) {
  if (const auto* player = dynamic_cast<const pack3::PlayerImage*>(image.get())) {
    store_image_tables(*player);
    TIMELINE_READOUTS.image_glide_flag = player->packed.glide_moves_first_frame() ? 1 : 0;
  }
  PUBLISHED.packed_image.put(image);
  PUBLISHED.image_serial.fetch_add(1);
  PUBLISHED.pending_image.put(image);
}

}  // namespace

// Hands back the previous backend, so its last reference is not dropped under the lock here.
std::shared_ptr<ImageBackend> set_image_backend(std::shared_ptr<ImageBackend> backend) {
  std::lock_guard<std::mutex> lock(backend_mutex);
  std::swap(backend_slot, backend);
  return backend;
}

// The returned reference keeps the backend alive through a build even if the slot is changed
// meanwhile.
std::shared_ptr<ImageBackend> current_image_backend() {
  std::lock_guard<std::mutex> lock(backend_mutex);
  return backend_slot;
}

// option_mask and lane_mask silence a voice whether or not it has clips; the final 7 keeps the
// three voice bits.
uint8_t effective_mask(const Song& song, const EngineInputs& in) {
  uint8_t voice = 0;
  for (std::size_t v = 0; v < VOICES; ++v)
    if (song.arrangement[v].empty()) voice |= static_cast<uint8_t>(in.voice_mask & (1u << v));
  return static_cast<uint8_t>((voice | in.option_mask | in.lane_mask) & 7);
}

std::optional<std::pair<Song, std::vector<uint8_t>>> song_for_playback(const Song& song, uint8_t mask,
                                                                       uint32_t min_len) {
  uint32_t end = song.end_tick();
  if (mask == 0 && end >= min_len) return std::nullopt;
  Song copy = song;
  // At least one silent clip, even for an empty song. An end of 600 takes three, at 0, 255 and
  // 510.
  uint32_t n = std::max<uint32_t>(1, ceil_div(std::max(end, min_len), SILENT_STEPS));
  std::size_t s = copy.pool.size();
  // The silent pattern's index is s and must fit the clip's uint8_t; 256 would wrap to pattern 0.
  // Without room, masked voices are left empty and nothing is lengthened.
  bool room = s <= 255;
  std::vector<uint8_t> used;
  for (std::size_t v = 0; v < VOICES; ++v) {
    if (!((mask >> v) & 1)) continue;
    // Must come before the clear, which removes the clips it reads.
    add_used_instruments(copy, v, used);
    copy.arrangement[v].clear();
    if (!room) continue;
    for (uint32_t i = 0; i < n; ++i)
      copy.arrangement[v].push_back(silent_clip(i * SILENT_STEPS, static_cast<uint8_t>(s)));
  }
  if (room) {
    // The comparison keeps the unsigned subtraction from wrapping. An end of 100 with a minimum of
    // 600 leaves 500 ticks, so two clips, at 100 and 355.
    uint32_t p = min_len > end ? ceil_div(min_len - end, SILENT_STEPS) : 0;
    for (std::size_t v = 0; v < VOICES; ++v) {
      // Masked voices already have their silent clips; of the others, only those that reach the
      // song's end are padded.
      if ((mask >> v) & 1 || voice_end(song, v) != end) continue;
      for (uint32_t i = 0; i < p; ++i)
        copy.arrangement[v].push_back(silent_clip(end + i * SILENT_STEPS, static_cast<uint8_t>(s)));
    }
    copy.pool.emplace_back(SILENT_STEPS * STEP_BYTES, uint8_t{0});
    copy.cmds.emplace_back(SILENT_STEPS * CMD_BYTES, uint8_t{0});
  }
  return std::make_pair(std::move(copy), std::move(used));
}

void republish_song(const Song& song, Republish how) {
  drain_retired_images();
  // Counted before the build, so jobs of earlier republishes become stale even if this one is
  // refused.
  uint32_t generation = PUBLISHED.song_generation.fetch_add(1) + 1;
  const Params& p = song.params;
  PUBLISHED.click_bar_beats = p.time_sig[0];
  PUBLISHED.click_beat_ticks = p.beat_ticks;
  PUBLISHED.click_rec_only = p.rec_click != 0 ? 1 : 0;
  bool loop_end = song.loop_on && song.loop_a < song.loop_b && song.loop_r < song.loop_b;
  PUBLISHED.end_mode_built = (p.last_clip_wins || loop_end) ? 1 : 0;

  std::shared_ptr<ImageBackend> backend = current_image_backend();
  // The click settings, end mode and generation above are updated even without a backend.
  if (!backend) return;
  PreviewBuild build = preview_build(song, backend->engine());
  // May refer into build.playback, so build must outlive its uses.
  const Song& to_pack = build.song(song);
  BuildOptions& options = build.options;
  // Records what was asked for, before the retries can clear live_input.
  PUBLISHED.live_options_built = options.live_input ? 1 : 0;
  BuildOutcome out = build_with_retries(*backend, to_pack, options);

  // Taken only after the build, so a slow build does not hold up other publishers.
  std::lock_guard<std::mutex> publish(PUBLISH_LOCK);
  PUBLISHED.pack_report.put(out.report);
  if (!out.image) {
    std::fprintf(stderr, "preview: %s\n", out.refusal.c_str());
    PUBLISHED.pack_error.put(out.refusal);
    return;
  }
  backend->image_published(*out.image);
  publish_image_byte(*out.image);
  bool material = out.image->data_pass_material;
  PUBLISHED.data_pass_pending = material ? 1 : 0;
  if (!material) {
    PUBLISHED.pack_job_deferred = 0;
  } else {
    bool quiet = how == Republish::quiet;
    PUBLISHED.pack_job_deferred = quiet ? 1 : 0;
    if (!quiet) {
      // Copied after the retries, so the job starts from the options that were just accepted.
      BuildOptions job_options = options;
      job_options.data_pass = true;
      // The job waits for PUBLISH_LOCK, so it never publishes before this republish has.
      backend->start_job(
          [copy = to_pack, job_options, generation] { pack_preview_job(copy, job_options, generation); });
    }
  }
  publish_good(out.image);
  PLAYED_INSTRUMENTS.put(instruments_played(song));
  // Cleared when the song was packed as it stands, so no map of an earlier playback copy remains.
  PUBLISHED.playback_map.put(build.playback
                       ? std::optional<PlaybackMap>(playback_map(song, build.playback->first, build.mask))
                       : std::nullopt);
  PUBLISHED.pack_error.put(std::nullopt);
}

void pack_preview_job(const Song& song, const BuildOptions& options, uint32_t generation) {
  std::shared_ptr<ImageBackend> backend = current_image_backend();
  if (!backend) return;
  BuildOutcome out = backend->build(song, options);
  std::lock_guard<std::mutex> publish(PUBLISH_LOCK);
  // Checked under the lock: a republish that raises the number after this check must wait to
  // publish, and so replaces this job's images rather than the reverse.
  if (PUBLISHED.song_generation.load() != generation) return;
  PUBLISHED.pack_report.put(out.report);
  if (!out.image) {
    // The images the republish published stay; only the refusal is new.
    std::fprintf(stderr, "preview: %s\n", out.refusal.c_str());
    PUBLISHED.pack_error.put(out.refusal);
    return;
  }
  backend->image_published(*out.image);
  publish_image_byte(*out.image);
  publish_good(out.image);
  // Reached only on success; after a refusal the data pass stays marked as pending.
  PUBLISHED.data_pass_pending = 0;
  TRANSPORT_SHARED.image_ready = 1;
}

void republish_current(Republish how) {
  std::optional<Song> copy = SONG.get();
  if (!copy) return;
  // The transport's Loop switch follows the song's locators on (a new song, an undo, an edit).
  if (lib::loop_on() != copy->loop_on) lib::set_loop(copy->loop_on);
  republish_song(*copy, how);
}

void republish_quietly() { republish_current(Republish::quiet); }

std::shared_ptr<const PackReport> capacity_report() { return PUBLISHED.pack_report.get().value_or(nullptr); }

std::optional<std::string> pack_error() { return PUBLISHED.pack_error.get(); }

// The list is changed first because the republish reads it. Without a current song the instrument
// still waits there for the next one.
void keep_instrument(uint8_t instrument) {
  PUBLISHED.keep_instruments.with([&](std::optional<std::vector<uint8_t>>& keep) {
    if (!keep) keep.emplace();
    keep->push_back(instrument);
  });
  republish_current();
}

std::string song_file_stem() { return PUBLISHED.song_name.get().value_or(std::string()); }

}  // namespace lib
