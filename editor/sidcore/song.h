// The song in memory as one plain value, and every operation of the song model.
#pragma once

#include "sidcore/files/records.h"

struct Song {
  // Data members and the value's own queries are declared here.

  // Instrument, lane-program, curve and saved-form operations.
#include "sidcore/song_instruments.inc"
  // Clip, pattern, speed-table, clean-up, tempo and command operations.
#include "sidcore/song_clips.inc"
};
