// The request fields a view may set. A view never calls another view or the App: where it wants
// a dialog, a file window, another page, the transport or a status line, it sets a field here,
// and the App (which owns the one Requests value) acts on it in the same or the next frame and
// empties the field. A field holds one request; a later one replaces it. UI thread only.
#pragma once

#include "ui/actions.h"
#include "ui/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What the file window is to be opened for (values as the dialog host numbers them).
enum class FileRequest : uint8_t {
  SaveInstruments = 0,     // all instruments
  SaveInstrument = 1,      // one, with its index
  Open = 2,
  Import = 3,
  SaveAs = 4,
  LoadInstruments = 5,     // over a slot, with its index
  LoadKeys = 7,
  SaveKeys = 8,
};

struct FileRequestField {
  FileRequest kind = FileRequest::Open;
  uint8_t instrument = 0;  // for SaveInstrument and LoadInstruments
  bool operator==(const FileRequestField&) const = default;
};

// What the song as a whole is asked to become (run by the unsaved-changes rule).
enum class SongRequest : uint8_t { NewSong, Open, OpenFile, OpenImport, CloseWindow };

// A move of the undo history.
enum class HistoryMove : uint8_t { JumpTo, Undo, Redo, Flip };
struct HistoryRequest {
  HistoryMove move = HistoryMove::Undo;
  std::size_t step = 0;  // for JumpTo
  bool operator==(const HistoryRequest&) const = default;
};

// The help window opened on a page, at an anchor when there is one.
struct HelpRequest {
  std::string page;    // "errors.md"
  std::string anchor;  // a heading's start ("F07"), or empty
  bool operator==(const HelpRequest&) const = default;
};

// Transport requests for the App to hand to the engine.
enum class TransportRequest : uint8_t { Play, Pause, PlayPause, Stop, ToStart, PlayTop, PlayClip };

struct Requests {
  std::optional<FileRequestField> file;
  std::optional<SongRequest> song;
  std::optional<std::string> open_path;        // with SongRequest::OpenFile: the file to open
  std::optional<HistoryRequest> history;
  std::optional<HelpRequest> help;
  std::optional<uint8_t> tab;                  // a middle-panel tab to show (0 to 7)
  std::optional<uint8_t> page;                 // a stored page to show (0 to 9)
  std::optional<TransportRequest> transport;
  std::optional<uint32_t> seek_tick;           // move the playhead there
  std::optional<StatusMessage> status;         // a message the App shows (a later one replaces it)
  std::vector<keys::Action> actions;           // actions for the App's executor, in order

  // Shorthands for the fields above.
  void open_file_window(FileRequest kind, uint8_t instrument = 0) { file = {kind, instrument}; }
  void open_help(std::string page_name, std::string anchor = {}) {
    help = HelpRequest{std::move(page_name), std::move(anchor)};
  }
  void set_status(StatusCode code, std::string text) { status = StatusMessage{code, std::move(text)}; }
  void run(keys::Action a) { actions.push_back(a); }

  // The status request moved into the App's message (a later set_status of the App wins only
  // when it runs after this).
  void apply_status(Status& target) {
    if (status) target.set(status->code, std::move(status->text));
    status.reset();
  }
};

}  // namespace app
