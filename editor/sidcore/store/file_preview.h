// Hearing a song other than the open one's live image: the file window's preview of a song file
// (its summary, and a player of its own rendered into the engine's preview ring), and the export
// audition (the engine plays the PSID file the export would write).
//
// Thread contract: start, stop, the state and the export switch run on the UI thread; the
// summary on any thread (it shares nothing); the preview's render runs on its own thread
// ("file preview") with a copy of the request, which only the program's end waits for, and is
// the only producer of engine::FILE_PREVIEW_QUEUE, which the audio callback consumes. The
// preview thread keeps at most a quarter of a second of samples ahead and otherwise sleeps 5 ms
// at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace engine {
class LivePlayer;
}

namespace lib {

// What the file window asks to hear: the file's path and a byte it gets back with the status.
struct PreviewRequest {
  std::string path;
  uint8_t tag = 0;
};

// Why the file cannot be played: the path, the file window's byte and one sentence.
struct PreviewStatus {
  std::string path;
  uint8_t tag = 0;
  std::string sentence;
  bool operator==(const PreviewStatus&) const = default;
};

// The preview as the file window reads it.
struct FilePreviewState {
  std::optional<std::string> path;  // none when no preview runs
  uint8_t tag = 0;
  std::optional<PreviewStatus> status;
  bool operator==(const FilePreviewState&) const = default;
};

struct SongFileSummary {
  bool length_known = false;
  double seconds = 0;
  std::string title, author, released;
  std::vector<std::string> names;
  double tempo_bpm = 0;
  uint8_t origin = 0;
  uint8_t sid_model = 0;
};

// Any thread: the summary of a project text, read as opening it would; a song the packer
// refuses is summarised without a length.
Result<SongFileSummary> song_file_summary(std::string_view text);
// Any thread: the song of a project file read and converted as opening it would, without
// touching the store; the system's, the reader's or the version's sentence on failure.
Result<Song> song_of_project_file(const std::string& path);

// Any thread: a live player for a song, packed as for playing with no extra text (through the
// installed image builder); the packer's or the player's sentence when it cannot be built.
Result<std::unique_ptr<engine::LivePlayer>> live_player_for(const Song& song);
// Any thread: a started live player of the song as its PSID export lays it out
// (engine::LivePlayer::for_export_image), its bend lines measured on the live player as the
// editor's export measures them; the layout's or the player's sentence.
Result<std::unique_ptr<engine::LivePlayer>> export_image_player(const Song& song);

// UI thread: plays a file from its start without opening it, pausing the open song when it
// plays; ends a preview already running.
void start_file_preview(PreviewRequest request);
// UI thread (also start_playback): ends the preview at its next frame.
void stop_file_preview();
// UI thread: a copy of the preview's state.
FilePreviewState file_preview_state();

// The preview thread's body: reads the file, builds its player and renders it until `serial`
// is no longer current. Tests run it on a thread of their own.
void run_file_preview(const PreviewRequest& request, uint32_t serial);
// The thread body start_file_preview runs: names itself and runs run_file_preview.
void file_preview_job(PreviewRequest request, uint32_t serial);
// Any thread: the current preview serial, and how many preview threads are still running.
uint32_t file_preview_serial();
uint32_t file_preview_threads();
// UI thread: ends any preview and forgets its state (tests, and the end of the program).
void reset_file_preview();
// UI thread, at the program's end: ends any preview and waits for every preview thread to
// return, so that none still renders while the program's statics go.
void end_file_preview_for_exit();

// UI thread: writes the PSID file of the current song ("preview", "Morvane", the year now, default
// export options) and hands it to the engine; none, or the sentence why not.
std::optional<std::string> build_emu_image();
// UI thread: the Edit menu's switch; switching on builds the image first and refuses with its
// sentence. Both ways ask the callback to rewind.
std::optional<std::string> set_export_audition(bool on);
// UI thread: whether the engine plays the export image.
bool export_audition_on();

}  // namespace lib
