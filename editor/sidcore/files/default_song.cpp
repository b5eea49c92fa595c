/*
 * Exposes project text linked into the program as a byte array with a separate size, and parses it
 * anew on each call, prefixing a parse error with the text's name.
 */
#include "sidcore/files/default_song.h"

#include <cstddef>

#include "sidcore/files/read_text.h"

extern const unsigned char morvane_default_song[];
extern const std::size_t morvane_default_song_size;

namespace files {

std::string_view default_song_text() {
  return {reinterpret_cast<const char*>(morvane_default_song), morvane_default_song_size};
}

morvane::Result<SaveFile> default_save_file() {
  auto save = read_project_text(default_song_text());
  if (!save) return morvane::fail("built-in editor_default_song.morvane parses: " + save.error().text());
  return std::move(*save);
}

}  // namespace files
