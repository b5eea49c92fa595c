// The store's open path: project text -> saved song (with what its `params` carried) -> song,
// mended where the copy paths would refuse it. What opens must save and reopen as itself, and
// its clips and instruments must copy and paste; a refusal of the input itself is fine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParamsSeen seen;
  auto read = read_project_text(text, seen);
  if (!read) {
    fuzzcheck::require(!read.error().text().empty());
    return 0;
  }
  if (!json::check_project_version(read->version)) return 0;
  std::vector<std::string> mended;
  const Song song = Song::from_save(std::move(*read), mended);
  for (const std::string& line : mended) fuzzcheck::require(!line.empty());
  fuzzcheck::opened_song(song, true);
  return 0;
}
