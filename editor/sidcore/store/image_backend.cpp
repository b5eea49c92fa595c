/*
 * Turns a song into a player image and hands the values read from a good image to the rest of the
 * program. The backend's build returns either an image or a refusal, with a report in both cases;
 * image_published then fills the shared slots from an image that was accepted. The two free
 * functions at the top run a live player of their own on a copy of an image, and build passes the
 * tracing one to the packer for the data pass alone.
 */
#include "sidcore/store/image_backend.h"

#include <algorithm>

#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/render/analysis/trace.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/republish.h"

namespace lib {

morvane::Result<std::vector<pack3::TraceFrame>> trace_probe(const pack3::PlayerImage& probe,
                                                           uint32_t tick_limit) {
  // The player shares ownership of a copy, so it does not depend on the caller's image staying
  // alive.
  auto player = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(probe));
  if (!player) return morvane::fail(player.error());
  auto run = slides::trace_voices(**player, tick_limit, false);
  if (!run) return morvane::fail("the probe image has no effect code");
  std::vector<pack3::TraceFrame> out(run->size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].tick = run->ticks[i];
    for (std::size_t v = 0; v < 3; ++v) {
      out[i].freq[v] = static_cast<uint16_t>(run->freqs[i][v]);
      out[i].fx[v] = run->fx[i][v];
    }
  }
  return out;
}

morvane::Result<pack3::Bytes> seek_memory(const pack3::PlayerImage& image, uint32_t tick) {
  auto player = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(image));
  if (!player) return morvane::fail(player.error());
  (*player)->restart();
  (*player)->seek(tick);
  // Covers the full 16-bit address space. The loop counter must be wider than 16 bits: a uint16_t
  // would wrap from 65535 to 0 and the loop would never end.
  pack3::Bytes mem(65536);
  for (uint32_t a = 0; a < mem.size(); ++a) mem[a] = (*player)->peek(static_cast<uint16_t>(a));
  return mem;
}

EngineInputs PlayerImageBackend::engine() { return engine_inputs(); }

BuildOutcome PlayerImageBackend::build(const Song& song, const BuildOptions& options) {
  pack3::PackOptions opts = pack3::PackOptions::for_song(song, options.name);
  pack3::apply_build_fields(opts, options.keep, options.live_input, options.play_mode, options.pair,
                            options.live_extra, options.data_pass);
  pack3::CapacitySlot capacity;
  // Only the background data pass measures bend lines: the immediate republish never does.
  const pack3::FrameTrace trace = options.data_pass ? pack3::FrameTrace(&trace_probe) : nullptr;
  auto image = pack3::PlayerImage::build(song, opts, 0x0800, &capacity, main_,
                                         pack3::SourceChoice::embedded, trace);
  // Made before the outcome is known, so that a refused song still reports its capacity; the other
  // report fields then stay empty.
  auto report = std::make_shared<ImageReport>();
  if (capacity) report->capacity = std::move(*capacity);
  BuildOutcome out;
  if (!image) {
    out.refusal = image.error();
  } else {
    report->laws = image->packed.law_report;
    report->unplayed = image->packed.unplayed_lane_events;
    report->cutoff_wraps = image->packed.note_wraps;
    // Worked out before the image is moved from below. It is true when bend lines were packed
    // without being measured, which marks the song for a data pass; the data pass itself never
    // asks for another.
    const bool material = !options.data_pass && !image->packed.bend_extras.empty();
    auto record = std::make_shared<ImageRecord>(std::move(*image));
    record->data_pass_material = material;
    out.image = std::move(record);
  }
  out.report = std::move(report);
  return out;
}

std::vector<pack3::NoteWrap> cutoff_wraps() {
  // The cast gives null both for no report and for a report of another type, and either way the
  // list is empty.
  if (auto r = std::dynamic_pointer_cast<const ImageReport>(capacity_report())) return r->cutoff_wraps;
  return {};
}

void PlayerImageBackend::image_published(const BuiltImage& built) {
  // An image of another type leaves all three published values as they were.
  const auto* record = dynamic_cast<const ImageRecord*>(&built);
  if (!record) return;
  const pack3::PlayerImage& img = *record;
  // The limit is applied before the narrowing to 8 bits: a room of 9 is stored as 7, a room of 4
  // as 4.
  NOTE_DELAY_LIMIT = static_cast<uint8_t>(std::min<uint32_t>(img.packed.delay_room, 7));
  std::map<uint8_t, uint16_t> handlers = pack3::command_handlers(img.symbols);
  auto layout = pack3::blob_layout(img.packed, &handlers);
  // A failed layout empties the slot, so the layout of an earlier image is not shown for this one.
  PACKED_LAYOUT.put(layout ? std::optional(std::move(*layout)) : std::nullopt);
  // Entry i belongs to packed record i, so order and repeats are kept.
  std::vector<uint8_t> instruments;
  for (const pack3::RecordImage& r : img.packed.images.records) instruments.push_back(r.instrument);
  IMAGE_INSTRUMENTS.put(std::move(instruments));
}

void install_image_backend(pack3::MainPass main) {
  set_image_backend(std::make_shared<PlayerImageBackend>(std::move(main)));
}

}  // namespace lib
