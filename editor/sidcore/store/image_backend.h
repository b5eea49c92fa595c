// The store's image backend: every republish packs the song and builds its player image at
// $0800 with the real packer entry and the embedded player, and a good image publishes the
// values read from it.
// Thread contract: build runs on the republish's thread (the UI thread, or the background job's);
// the slots below may be read from any thread. Each function below names its thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/publish/publish.h"

namespace lib {

// The longest note delay, in play calls, that the packed player allows (at most 7).
inline std::atomic<uint8_t> NOTE_DELAY_LIMIT{0};
// The packed-data layout of the last good image, for the Tracker's tables view.
inline Slot<std::vector<pack3::BlobTable>> PACKED_LAYOUT;
// For each packed instrument record of the last good image, the song instrument it came from.
inline Slot<std::vector<uint8_t>> IMAGE_INSTRUMENTS;

// Any thread (the image build's: the background data pass): the bend line measurement's trace of
// a probe image on a live player of its own (at most 60,000 frames, stopping before tick
// `tick_limit`): each frame's tick and each voice's frequency and effect code. The store hands it
// to the image build when the build may measure.
morvane::Result<std::vector<pack3::TraceFrame>> trace_probe(const pack3::PlayerImage& probe,
                                                           uint32_t tick_limit);

// Any thread (the export's): the whole song's player memory on a live player of its own,
// restarted and sought to `tick`: what an export cut at a later start point reads the state in
// force there from.
morvane::Result<pack3::Bytes> seek_memory(const pack3::PlayerImage& image, uint32_t tick);

// A published image is the player image itself (it is a BuiltImage), so the engine reads it
// without knowing the store.
using ImageRecord = pack3::PlayerImage;

struct ImageReport : PackReport {
  std::vector<pack3::CapacityEntry> capacity;
  std::string laws;  // the packer's law report
  std::vector<pack3::UnplayedLaneEvent> unplayed;  // the lane events no voice plays
  std::vector<pack3::NoteWrap> cutoff_wraps;       // the CTO commands that push a jump out of range
};

// Any thread: the cutoff wraps of the last build's report (empty before the first build, after
// a refused one and when the pack found none).
std::vector<pack3::NoteWrap> cutoff_wraps();

class PlayerImageBackend : public ImageBackend {
 public:
  explicit PlayerImageBackend(pack3::MainPass main = pack3::default_main_pass())
      : main_(std::move(main)) {}
  // UI thread: the transport and the voice masks of the engine's control slots.
  EngineInputs engine() override;
  // Any thread (the UI thread inline, the republish worker for the data pass): packs the song
  // and builds its image with the embedded player; only the data pass measures bend lines.
  BuildOutcome build(const Song& song, const BuildOptions& options) override;
  // Any thread, under PUBLISH_LOCK: sets NOTE_DELAY_LIMIT, PACKED_LAYOUT and IMAGE_INSTRUMENTS
  // from the published image.
  void image_published(const BuiltImage& image) override;
  // UI thread: nothing to reset here.
  void song_replaced(bool, bool) override {}

 private:
  pack3::MainPass main_;
};

// UI thread: installs the backend the program runs with; called once at start-up.
void install_image_backend(pack3::MainPass main = pack3::default_main_pass());

}  // namespace lib
