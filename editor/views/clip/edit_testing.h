// What the clip edits' tests share: the real store with the real image backend, a song of
// hand-made clips installed as the current one, and reads of its steps, cells and history.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/mapping_testing.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/republish.h"
#include "views/clip/clip_edits.h"

namespace edit_testing {

using mapping_testing::Cell;
using mapping_testing::Step;

// Starts every test from an empty store on the real packer and leaves nothing behind.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
  }
  void TearDown() override {
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::drain_retired_images();
  }
  // A song with no clips but one of `n` empty steps on voice 0 at tick 0 (its pattern: `p`).
  Song song_with_clip(uint32_t n) {
    Song s = mapping_testing::empty_song();
    p = mapping_testing::add_clip(s, 0, 0, n);
    return s;
  }
  void open(Song s) { lib::install_new(std::move(s), "Open"); }
  Song current() const {
    return lib::with_song([](const Song* s) { return *s; });
  }
  PatternStep step(uint64_t k) const {
    return lib::with_song([&](const Song* s) { return s->pattern_step(p, k).value_or(PatternStep{}); });
  }
  PatternCommand cell(uint64_t k) const {
    return lib::with_song([&](const Song* s) { return s->pattern_command(p, k).value_or(PatternCommand{}); });
  }
  std::vector<uint8_t> steps() const {
    return lib::with_song([&](const Song* s) { return s->pool[p]; });
  }
  std::vector<uint8_t> cells() const {
    return lib::with_song([&](const Song* s) { return s->cmds[p]; });
  }
  static std::vector<std::string> labels() { return lib::history_labels().first; }
  clip::EditWindow window(uint64_t len, uint64_t offset = 0) const { return {p, offset, len}; }

  uint8_t p = 0;
};

inline std::vector<uint8_t> bytes(const PatternStep& s) { return {s.note, s.flags, s.instr, s.vel}; }

}  // namespace edit_testing
