// GoatTracker instruments: bytes -> one instrument -> instrument file -> read back, and into a
// song that must then save, reopen and copy. A refusal of the bytes is fine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "roundtrip.h"
#include "sidcore/import/goattracker/gtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto d = import::read_gt_instrument(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!d) {
    fuzzcheck::require(!d.error().empty());
    return 0;
  }
  const std::string text = instrfile::write({*d});
  auto back = instrfile::read(text);
  fuzzcheck::require(back.has_value() && back->size() == 1 && instrfile::write(*back) == text);
  Song song = Song::new_blank();
  if (song.put_instrument(song.names.size(), *d)) fuzzcheck::opened_song(song);
  return 0;
}
