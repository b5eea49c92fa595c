// What opening the last song mended so that it can be saved, copied and pasted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace lib {

// One sentence a repair, in the order they were made; empty when the song opened as written.
std::vector<std::string> open_report();

// Any thread: a project text read, its version checked and its old settings filled as opening
// it does, made into a song; nothing of the store is touched.
Result<Song> song_of_project_text(std::string_view text);
// Any thread: a project file's text; the system's sentence, or the reader's for text that is
// not UTF-8.
Result<std::string> read_project_file(const std::filesystem::path& path);

}  // namespace lib
