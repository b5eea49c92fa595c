// A number field on a small value that a musician drags or types into: a hexadecimal one takes the
// digits A-F when typed (the toolkit's own typed number takes decimal digits only). UI thread.
#pragma once

#include <optional>

namespace app {

// Draws the field `width` wide (0: the toolkit's item width) and gives the new value when it was
// dragged (`speed` a point) or typed and Enter pressed, kept to lo..hi. A hex field shows two
// digits ("%02X"; one for hi < 16), or `hex_format` when given (such as "$%02X"); typed, it reads
// the text as hexadecimal.
std::optional<int> number_field(const char* id, int value, int lo, int hi, bool hex, float width, float speed = 0.25f,
                                const char* hex_format = nullptr);

}  // namespace app
