// The store's process-wide state: the current song, the audition backup and the undo history.
// Below both the store's entry points (lib.h) and the republish (republish.h), so that neither
// has to include the other. Thread contract: UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "sidcore/song/song.h"
#include "sidcore/store/history.h"
#include "sidcore/publish/publish.h"

namespace lib {

inline Slot<Song> SONG{true};
inline Slot<Song> AUDITION_BACKUP{true};
inline Slot<History> HISTORY{true};


}  // namespace lib
