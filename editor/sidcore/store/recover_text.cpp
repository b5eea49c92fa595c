/*
 * Supplies the keeper's copy text: the project's JSON, stamped with the write's stamp.
 */
#include "sidcore/store/lib.h"
#include "sidcore/store/recover.h"

namespace app {

CopyText project_copy_text() {
  return [](const RecoverWrite& w) {
    return with_song_file_stamp(lib::song_json(w.song, w.ui, w.import), w.stamp);
  };
}

}  // namespace app
