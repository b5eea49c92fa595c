// What the store publishes to the live engine and the views, and the one interface through which
// it builds player images: the slots and flags both sides share. It sits below both the store
// and the engine, so neither includes the other.
// Thread contract: the slots and atomics may be touched from any thread; the audio thread only
// takes a slot with try_with, and hands the images it lets go to RETIRED_IMAGES, so that none is
// ever freed on the audio thread. Each function says which thread may call it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sidcore/publish/retire.h"
#include "sidcore/publish/slot.h"
#include "sidcore/song/song.h"

namespace lib {

// The transport and the image hand-over, shared by the store and the audio callback (the
// callback exchanges the flags back to 0). One owned struct, reset() back to the start; the
// upper-case names are its members, as the store and the views call them.
struct TransportShared {
  ResetAtomic<uint8_t> song_edited{0};
  ResetAtomic<uint8_t> image_stale{0};
  ResetAtomic<uint8_t> image_ready{0};
  ResetAtomic<uint32_t> play_pos{0};
  ResetAtomic<uint32_t> resume_pos{0};
  // The engine's pending record start (0 none), and what set_record_range reads of the engine.
  ResetAtomic<uint32_t> record_start{0};
  ResetAtomic<uint8_t> seek_pending{0};
  ResetAtomic<uint8_t> transport_state{0};  // 0 stopped, 1 playing, 2 paused
  // The chip model of the current song; the first song changes it only when it names the 6581.
  ResetAtomic<uint8_t> chip_model{2};

  // UI thread: every value back to its start.
  void reset() noexcept {
    for (auto* a : {&song_edited, &image_ready, &image_stale, &seek_pending, &transport_state, &chip_model})
      a->reset();
    for (auto* a : {&play_pos, &resume_pos, &record_start}) a->reset();
  }
};
inline constinit TransportShared TRANSPORT_SHARED;

// One build's options, as the republish sets them on top of the packer's defaults for the song.
struct BuildOptions {
  std::string name;           // the song's file stem
  std::vector<uint8_t> keep;  // instruments packed although no note plays them
  bool live_input = false;
  bool play_mode = false;
  std::array<uint8_t, 2> pair{};  // the play pair, first byte first
  bool live_extra = false;
  bool data_pass = false;  // the image builder's slow data-image pass
  bool operator==(const BuildOptions&) const = default;
};

// The capacity report of one build; its rows are the image builder's.
struct PackReport {
  virtual ~PackReport() = default;
};

// A good image as the builder made it; the engine and the views read it through the backend.
struct BuiltImage {
  virtual ~BuiltImage() = default;
  bool data_pass_material = false;  // the packed song holds material for the data-image pass
};

struct BuildOutcome {
  std::shared_ptr<const BuiltImage> image;  // none when refused
  std::string refusal;
  std::shared_ptr<const PackReport> report;
};

// Engine values the republish reads.
struct EngineInputs {
  uint8_t play_state = 0;   // 0 stopped, 1 playing, 2 paused
  uint8_t option_mask = 0;  // lib::set_playback_option
  uint8_t lane_mask = 0;    // lib::set_lane_mode
  uint8_t voice_mask = 0;   // lib::set_voice_mask: counts only for voices without clips
  uint8_t play_mode = 0;
  std::array<uint8_t, 2> pair{};
};

// The order lists of the playback copy, for the engine's position queries.
struct PlaybackMap {
  OrderLists lists;
  std::array<OrderTiming, VOICES> timing;
};

class ImageBackend {
 public:
  virtual ~ImageBackend() = default;
  // UI thread: the engine values a republish reads.
  virtual EngineInputs engine() = 0;
  // Any thread (the UI thread inline, the republish worker for the data-image pass): packs the
  // song and builds its player image at $0800.
  virtual BuildOutcome build(const Song& song, const BuildOptions& options) = 0;
  // Any thread, under PUBLISH_LOCK: a good image has been published; the engine and view values
  // read from it.
  virtual void image_published(const BuiltImage& image) = 0;
  // UI thread: a new song replaced the current one (new, open, load): reset the engine's
  // playback side.
  virtual void song_replaced(bool chip_model_changed, bool cannot_play) = 0;
  // UI thread: runs the background job; the default starts a detached thread named
  // REPUBLISH_THREAD.
  virtual void start_job(std::function<void()> job);
};

// The name the default background job's thread carries (as the system shows it).
inline constexpr const char* REPUBLISH_THREAD = "republish";

// Any thread: installs the backend (none: republishing publishes nothing); gives the old one
// back.
std::shared_ptr<ImageBackend> set_image_backend(std::shared_ptr<ImageBackend> backend);
// Any thread: the installed backend, or none.
std::shared_ptr<ImageBackend> current_image_backend();

// What the republish last published: the image for the callback and its build's results, and
// the song settings they were built with. One owned struct, reset() back to the start (no
// image); PUBLISH_LOCK, which serialises the republishes, and the retire ring stand apart.
struct PublishedImage {
  ResetAtomic<uint32_t> song_generation{0};
  ResetAtomic<uint32_t> image_serial{0};
  ResetAtomic<uint8_t> pack_job_deferred{0};
  ResetAtomic<uint8_t> data_pass_pending{0};
  ResetAtomic<uint8_t> live_options_built{0};
  ResetAtomic<uint8_t> first_build_ok{0};
  ResetAtomic<uint8_t> end_mode_built{0};
  ResetAtomic<uint8_t> click_bar_beats{4};
  ResetAtomic<uint8_t> click_beat_ticks{4};
  ResetAtomic<uint8_t> click_rec_only{0};
  ResetAtomic<uint32_t> play_min_len{0};
  Slot<std::shared_ptr<const PackReport>> pack_report;
  Slot<std::string> pack_error;
  Slot<std::shared_ptr<const BuiltImage>> packed_image;
  // Taken out by the audio callback, which only ever tries its lock (take_pending_image).
  Slot<std::shared_ptr<const BuiltImage>> pending_image;
  Slot<PlaybackMap> playback_map;
  Slot<std::vector<uint8_t>> keep_instruments;
  // The file stem of the last opened or imported song; empty until one is.
  Slot<std::string> song_name;

  // UI thread, with no republish running: every value back to its start, every slot empty;
  // the song generation and the image serial go on counting, so that a table keyed on one (the
  // take-heard and onset tables, a view's cache) never takes an old entry for a new image.
  void reset() {
    play_min_len.reset();
    for (auto* a : {&pack_job_deferred, &data_pass_pending, &live_options_built, &first_build_ok,
                    &end_mode_built, &click_bar_beats, &click_beat_ticks, &click_rec_only})
      a->reset();
    pack_report.reset();
    pack_error.reset();
    packed_image.reset();
    pending_image.reset();
    playback_map.reset();
    keep_instruments.reset();
    song_name.reset();
  }
};
inline PublishedImage PUBLISHED;

inline std::mutex PUBLISH_LOCK;
// The images the audio thread let go, on their way back to the UI thread to be dropped there.
inline RetireRing<std::shared_ptr<const BuiltImage>, 16> RETIRED_IMAGES;

// Audio thread: the one image take, the audio callback's. With the retire ring full it takes
// nothing and gives false, so the image the caller then lets go always has room. Otherwise it
// tries PUBLISHED.pending_image's lock once; when the lock is free it runs `under_lock` inside it (the
// caller's flags that change with the take), moves the pending image, if any, into `image`
// (left empty when none waits) and gives true; with the lock busy it gives false and the next
// call tries again. Never waits, allocates or frees.
template <class UnderLock>
bool take_pending_image(std::shared_ptr<const BuiltImage>& image, UnderLock&& under_lock) {
  if (RETIRED_IMAGES.full()) return false;
  return PUBLISHED.pending_image.try_with([&](std::optional<std::shared_ptr<const BuiltImage>>& pending) {
    under_lock();
    if (pending) {
      image = std::move(*pending);
      pending.reset();  // a moved-from pointer: nothing is freed
    }
  });
}
inline bool take_pending_image(std::shared_ptr<const BuiltImage>& image) {
  return take_pending_image(image, [] {});
}
// UI thread: drops the images the audio thread retired (each republish does it too); gives how
// many there were.
std::size_t drain_retired_images();

}  // namespace lib
