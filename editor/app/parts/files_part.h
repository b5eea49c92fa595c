// The App's files: the song's path, the song requests waiting on the unsaved-changes rule, the
// file window and what it was opened for, the Import and Export pages and window, the recovery
// copy and the settings folder.
#pragma once

#include "app/hosts/recovery_link.h"

#include "ui/requests.h"

#include "views/files/channel.h"

#include "sidcore/files/records.h"
#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace browser { struct FileWindow; }
namespace pages { struct ImportPageState; struct ExportWindow; struct SettingsPageState; }

namespace deckwork { struct Theme; }

namespace app {

struct App;
class WindowHost;

struct NewSongSettings {
  double bpm = 125.0;
  uint8_t time_sig = 2;    // 2/4, 3/4, 4/4, 5/4, 6/8, 7/8, 12/8
  uint8_t resolution = 1;  // 1/8, 1/16, 1/32
  bool multispeed = false;
  bool operator==(const NewSongSettings&) const = default;
};

// A song file's bytes as the reader thread hands them over: the text, or the read's refusal, and
// the file's stamp as it was before the read.
struct SongBytes {
  std::optional<std::string> text;
  std::string error;
  std::optional<FileStamp> stamp;
};

// A song request with what it carries: the New song dialog's settings, the file to open (and,
// when it was read before the question, its bytes). An import's converted song waits on the
// Import page. The kinds are the shared layer's SongRequest.
struct PendingRequest {
  SongRequest kind = SongRequest::Open;
  NewSongSettings settings;           // NewSong
  std::filesystem::path path;         // OpenFile
  std::optional<SongBytes> bytes;     // OpenFile: the file as read, found to open
};

// The song file being read off the UI thread: its path and where its bytes arrive. Replacing or
// dropping it drops the receiver, and the older read's bytes are lost when they come.
struct SongRead {
  std::filesystem::path path;
  browser::Channel<SongBytes>::Receiver bytes;
  // The history when the read began: an edit made while the file is read is not replaced by it.
  std::pair<std::vector<std::string>, std::size_t> history;
  // The unsaved-changes question waits on the read: a file that does not open asks nothing.
  bool ask_after = false;
};

// An instrument file of several instruments waiting for the user's pick in its popup: the file's
// name, its instruments in file order, the slot the first goes over, the last refused pick, and
// the row whose preview is playing.
struct InstrumentPick {
  std::string file_name;
  std::vector<InstrData> instruments;
  uint8_t target = 0;
  std::optional<std::string> error;
  std::optional<std::size_t> previewing;
  bool opened = true;  // the first frame of the popup: it comes to the front
  // The popup's window as the last frame drew it (min x, min y, max x, max y); none before.
  std::optional<std::array<float, 4>> area;
};

struct FilesPart {
  std::optional<std::filesystem::path> song_path;
  // The song file as this song read or last wrote it (a recovered song: as the recovery copy
  // says); none when unknown (no check at Save). The recovery copies carry it.
  std::optional<FileStamp> song_stamp;
  // Save found the file written by someone else since: the question whether to replace it shows.
  bool replace_question = false;
  std::optional<FileRequestField> file_request;
  // The file window while it is open, and the request it was opened for.
  std::unique_ptr<browser::FileWindow> file_window;
  FileRequestField file_window_for;
  std::optional<PendingRequest> pending_request, after_save_request;
  std::optional<SongRead> song_read;  // a song file being read; none when no open waits on a read
  // The Import tab's waiting file and report; the Export tab; the Export window.
  std::unique_ptr<pages::ImportPageState> import_page;
  std::unique_ptr<pages::SettingsPageState> export_page;
  std::unique_ptr<pages::ExportWindow> export_window;
  bool file_window_export = false;  // the file window is open for the Export window's Choose...
  // File > Export... asks for the export window with its default folder and name.
  bool export_window_requested = false;
  std::unique_ptr<RecoveryLink> recovery;
  std::optional<std::filesystem::path> config_dir;  // none: no settings, no recovery
  std::string title_sent;  // the window title last handed to the window
  std::optional<InstrumentPick> instrument_pick;  // the instrument-file popup while it is open

  FilesPart();
  FilesPart(const FilesPart&) = delete;
  FilesPart& operator=(const FilesPart&) = delete;
  ~FilesPart();
};

// The files' work at the frame's start, after the modal keys: the file window's keys, the files
// dropped on the window, the title.
void files_frame_start(App& app, WindowHost& host);
// A song file's bytes, when they have come: the song opens (or is refused) on this frame.
void take_song_read(App& app);
// The files' windows at the frame's end, over the dialogs: the Export window, then the file
// window over it all.
void files_frame(App& app, const deckwork::Theme& theme);
// Opens the instrument-file popup for a file's instruments over `target`, replacing an open one.
void instrument_pick_open(App& app, std::string file_name, std::vector<InstrData> instruments, uint8_t target);
// The instrument-file popup over the main window: its previews, its picks and its closing.
void instrument_pick_frame(App& app, const deckwork::Theme& theme);
// With `escape` pressed while the popup is open, closes it and ends its preview. Whether it took
// the Escape.
bool instrument_pick_escape(App& app, bool escape);
// At the frame's start, before any view reads the mouse: a press outside the open popup closes
// it and is taken, so nothing under it sees the press (nor its release).
void instrument_pick_take_click(App& app);

}  // namespace app
