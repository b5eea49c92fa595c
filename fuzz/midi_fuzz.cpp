// MIDI files: bytes -> parts and the import with options taken from the first bytes -> project
// value -> saved song -> project text -> saved song again. A refusal is a sentence; what the
// import builds must read back the same way by both roads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "roundtrip.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/import/midi.h"
#include "sidcore/song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)import::midi::probe(bytes);
  import::midi::MidiImportOptions o;
  if (size > 0) {
    // The last byte picks the options, so the file's own bytes stay a real MIDI file.
    const uint8_t k = data[size - 1];
    o.grid = uint32_t(k & 15);
    o.chord_modes = {uint8_t((k >> 4) % 3), uint8_t((k >> 5) % 3)};
    o.arpeggio_frames = {uint8_t(k >> 6)};
    o.start_at_first_bar = (k & 0x80) == 0;
    if (k & 0x40) o.voices = {0, 0, 1};
  }
  auto result = import::midi::import_midi(bytes, o);
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  fuzzcheck::imported_project(result->project, true);  // the import's own song always reads
  return 0;
}
