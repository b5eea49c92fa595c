// What opening the last song mended so that it can be saved, copied and pasted.
#pragma once

#include <string>
#include <vector>

namespace lib {

// One sentence a repair, in the order they were made; empty when the song opened as written.
std::vector<std::string> open_report();

}  // namespace lib
