/*
 * Supplies a captureless function that builds the copy's text solely from the write passed in.
 */
#include "sidcore/lib.h"
#include "sidcore/recover.h"

namespace app {

CopyText project_copy_text() {
  return [](const RecoverWrite& w) { return lib::song_json(w.song, w.ui, w.import); };
}

}  // namespace app
