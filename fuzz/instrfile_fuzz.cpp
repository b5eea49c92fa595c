// Instrument files: bytes -> instruments -> put into a song; the file the program writes for
// them must read back as itself, and the song they go into must save, reopen and copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "roundtrip.h"
#include "sidcore/import/goattracker/gtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto read = instrfile::read(bytes, import::read_gt_instrument);
  if (!read) {
    fuzzcheck::require(!read.error().empty());
    return 0;
  }
  const std::string text = instrfile::write(*read);
  auto back = instrfile::read(text);
  fuzzcheck::require(back.has_value() && instrfile::write(*back) == text);
  Song song = Song::new_blank();
  for (const InstrData& d : *read) {
    if (song.names.size() >= MAX_INSTRUMENTS) break;
    if (!song.put_instrument(song.names.size(), d)) continue;
  }
  fuzzcheck::opened_song(song);
  return 0;
}
