// The one parsed JSON value type of the program: the value the record readers take, the
// importers build and `SaveFile::ui` keeps. Numbers keep unsigned, signed and float apart;
// object keys are held in ascending byte order; a repeated key keeps its last value.
#pragma once

#include <nlohmann/json.hpp>

using Json = nlohmann::json;
