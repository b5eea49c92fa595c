/*
 * Words the refusal for a project file version: 0 reads as too old, any other number as too new,
 * without checking it.
 */
#include "sidcore/files/version.h"

namespace files {

std::string version_refusal(uint32_t version) {
  if (version == 0)
    return "project file version " + std::to_string(version) +
           " predates this build and has no migration (known: [1, 2, 3, 4])";
  return "project file version " + std::to_string(version) +
         " was written by a newer build (this one knows up to 4) -- it is refused rather than "
         "half-read";
}

}  // namespace files
