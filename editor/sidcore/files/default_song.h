// The built-in default song: project text of format 3 held by the program.
#pragma once

#include <string_view>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace files {

// The embedded text, byte for byte (CRLF line ends).
std::string_view default_song_text();

// The text read as a saved song; the text is part of the program and always reads.
morvane::Result<SaveFile> default_save_file();

}  // namespace files
