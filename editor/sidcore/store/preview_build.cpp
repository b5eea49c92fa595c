#include "sidcore/store/preview_build.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "sidcore/publish/publish.h"
#include "sidcore/store/republish.h"

namespace lib {

std::optional<std::string> build_error_for(Song song) {
  std::shared_ptr<ImageBackend> backend = current_image_backend();
  if (!backend) return std::string("no player image builder is installed");
  PreviewBuild build = preview_build(song, backend->engine());
  const Song& to_pack = build.song(song);
  BuildOptions& options = build.options;
  BuildOutcome out = build_with_retries(*backend, to_pack, options, false);
  if (!out.image) return out.refusal;
  // The background pass the preview starts next may still refuse what the first build took.
  if (out.image->data_pass_material) {
    options.data_pass = true;
    out = backend->build(to_pack, options);
    if (!out.image) return out.refusal;
  }
  return std::nullopt;
}

}  // namespace lib
