// The file window's host: the App's file request opens it for its purpose; its pick opens,
// imports or saves the song, loads or saves keys, or saves instruments. While it is open it
// takes the frame's keys: the App runs no shortcut of its own.
#include "app/hosts/file_host.h"
#include "app/frame_parts.h"
#include "app/hosts/header_host.h"
#include "app/hosts/prefs_host.h"

#include "ui/keys_files.h"

#include "views/files/file_window.h"
#include "views/pages/export_window.h"

#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_panel.h"

#include "deckwork/kit.h"

#include <cstdio>

namespace app {

namespace {

// The name a save of instruments offers: the instrument's own name, else "instrument 0A"; for
// all of them the one instrument's name, else the song file's stem, else "instruments".
std::string instruments_file_name(const App& a, std::optional<std::size_t> one) {
  const std::vector<std::string> names = lib::instrument_names();
  // An index past the end of the names and a name that comes back empty from safe_file_name take
  // the same fallback, the numbered name.
  const auto named = [&](std::size_t i) {
    std::string n = i < names.size() ? pages::safe_file_name(names[i]) : std::string();
    if (n.empty()) {
      char b[24];
      // The mask keeps the number to two hex digits, so 13 characters and the terminator fit in b
      // whatever the index.
      std::snprintf(b, sizeof b, "instrument %02X", unsigned(i & 0xFF));
      n = b;
    }
    return n;
  };
  std::string stem;
  if (one)
    stem = named(*one);
  else if (names.size() == 1)
    stem = named(0);
  else if (a.files.song_path)
    stem = pages::safe_file_name(a.files.song_path->stem().string());
  if (stem.empty()) stem = "instruments";
  return stem + ".sidins";
}

browser::FileRequest request_for(const App& a, FileRequestField f) {
  browser::FileRequest r;
  switch (f.kind) {
    case FileRequest::Open: r = browser::open_song_request(); break;
    case FileRequest::Import: r = browser::import_song_request(); break;
    case FileRequest::SaveAs: {
      std::optional<std::string> name;
      if (a.files.song_path) name = a.files.song_path->filename().string();
      r = browser::save_song_request(name);
      break;
    }
    case FileRequest::LoadInstruments: r = browser::load_instruments_request(); break;
    case FileRequest::SaveInstruments:
      r = browser::save_instruments_request(true, instruments_file_name(a, std::nullopt));
      break;
    case FileRequest::SaveInstrument:
      r = browser::save_instruments_request(false, instruments_file_name(a, f.instrument));
      break;
    case FileRequest::LoadKeys: r = browser::load_keys_request(); break;
    case FileRequest::SaveKeys: r = browser::save_keys_request(); break;
  }
  // The request's own save flag picks the remembered folder, and only when the builder left
  // start_folder unset.
  const auto& dir = r.save ? a.settings.save_dir : a.settings.load_dir;
  if (!r.start_folder && dir) r.start_folder = *dir;
  return r;
}

// The open, import and key loading cases note the folder before the file is tried, so it is
// remembered even when the load fails. The saves of keys and instruments handled here move
// save_dir only after the call reports a folder or path back.
void act_on_pick(App& a, FileRequestField f, const std::filesystem::path& path) {
  switch (f.kind) {
    case FileRequest::Open: {
      a.settings.load_dir = path.parent_path();
      // The picked file is read first; the unsaved-changes question comes once it is found to open.
      PendingRequest r;
      r.kind = SongRequest::OpenFile;
      r.path = path;
      a.run_or_ask_save(std::move(r));
      break;
    }
    case FileRequest::Import:
      a.settings.load_dir = path.parent_path();
      a.import_song_file(path, 0, std::nullopt);
      break;
    case FileRequest::SaveAs: a.save_as(path); break;
    case FileRequest::LoadKeys:
      a.settings.load_dir = path.parent_path();
      (void)load_keys_file(path, a.status);
      break;
    case FileRequest::SaveKeys: {
      const SavedKeys saved = save_keys_file(path, a.status);
      if (saved.save_dir) a.settings.save_dir = *saved.save_dir;
      break;
    }
    case FileRequest::SaveInstruments:
    case FileRequest::SaveInstrument: {
      // Stays empty for SaveInstruments, which is how instruments_to_save is told that no single
      // instrument was chosen.
      std::optional<std::size_t> one;
      if (f.kind == FileRequest::SaveInstrument) one = f.instrument;
      auto written = lib::save_instruments(path, lib::instruments_to_save(one));
      if (!written) {
        a.set_status(StatusCode::F02, path.string() + ": " + written.error());
      } else {
        // Takes down the F02 an earlier failed save may have left, so it does not stand beside a
        // save that worked.
        a.status.clear_if({StatusCode::F02});
        a.settings.save_dir = written->parent_path();
      }
      break;
    }
    case FileRequest::LoadInstruments:
      // The optional holds the error text; an empty one means the load went through.
      if (auto error = a.load_instrument_file(path, f.instrument))
        a.set_status(StatusCode::F01, path.string() + ": " + *error);
      break;
  }
}

}  // namespace

void file_window_open_step(App& a) {
  // While a window is open the request stays in file_request, and a later call takes it once that
  // window is gone.
  if (!a.files.file_request || a.files.file_window) return;
  // Emptied as it is read, so one request opens one window.
  const FileRequestField f = *std::exchange(a.files.file_request, std::nullopt);
  std::optional<std::filesystem::path> song_folder;
  if (a.files.song_path) song_folder = a.files.song_path->parent_path();
  browser::FileWindow::Kept kept{a.settings.files_size, a.settings.files_sort, a.settings.files_down};
  a.files.file_window = std::make_unique<browser::FileWindow>(
      browser::FileWindow::open(request_for(a, f), a.settings.recent_dirs, song_folder, kept));
  // Kept because the pick comes in a later frame, when file_request is already empty;
  // file_window_draw passes it to act_on_pick.
  a.files.file_window_for = f;
  a.files.file_window_export = false;
}

void open_export_target_window(App& a, uint8_t filter, const std::string& name, const std::filesystem::path& folder) {
  // Unlike a waiting file request, a call made while a window is open is dropped and not kept for
  // later.
  if (a.files.file_window) return;
  browser::FileRequest r = browser::export_target_request(filter, name);
  if (!folder.empty()) r.start_folder = folder;
  browser::FileWindow::Kept kept{a.settings.files_size, a.settings.files_sort, a.settings.files_down};
  a.files.file_window = std::make_unique<browser::FileWindow>(
      browser::FileWindow::open(std::move(r), a.settings.recent_dirs, std::nullopt, kept));
  // Sends the outcome to the Export window. file_window_for is left as it was, since the export
  // path returns before it is read.
  a.files.file_window_export = true;
}

void file_window_take_keys(App& a) {
  // With what the windows of their own forwarded: none of it may reach the song behind it.
  if (a.files.file_window) a.file_window_keys = take_frame_keys(a);
}

namespace {

void file_window_draw(App& a, const deckwork::Theme& t) {
  deckwork::FrameInput& in = deckwork::kit().input;
  in.presses = std::move(a.file_window_keys.presses);
  in.text = std::move(a.file_window_keys.text);
  in.clipboard = std::move(a.file_window_keys.clipboard);
  // Moved-from members are not sure to be empty, so the whole is reset; old keys cannot come up
  // again in the next frame.
  a.file_window_keys = {};
  // The outcome is held by value because out.path is still used after the window is destroyed
  // below.
  const browser::FileOutcome out = browser::file_window_update(*a.files.file_window, t, ImGui::GetTime());
  if (out.kind == browser::FileOutcome::Kind::Nothing) return;
  // Read before the reset destroys the window, and for a cancel as well as a pick, so size and
  // sort order last either way.
  const browser::FileWindow::Kept kept = a.files.file_window->kept();
  a.settings.files_size = kept.size;
  a.settings.files_sort = kept.sort_key;
  a.settings.files_down = kept.sort_desc;
  // Gone before the pick is acted on: while this pointer is set, neither opening function makes a
  // new window.
  a.files.file_window.reset();
  // A song the window played without opening it ends with the window, whose Stop it was.
  lib::stop_file_preview();
  // The flag is cleared on a cancel too, so the next window does not inherit it. A pick is dropped
  // when the Export window has closed in the meantime.
  if (std::exchange(a.files.file_window_export, false)) {
    // Choose... of the Export window: the picked path names its target.
    if (out.kind == browser::FileOutcome::Kind::Picked && a.files.export_window) a.files.export_window->take_picked(out.path);
    return;
  }
  if (out.kind == browser::FileOutcome::Kind::Cancelled) {
    a.files.after_save_request.reset();  // a Save from the unsaved-changes prompt was given up
    return;
  }
  browser::note_recent_folder(a.settings.recent_dirs, out.path.parent_path());
  // The outcome's kind can differ from what the window was opened for. The instruments are then
  // loaded, with the instrument number of the first request.
  if (out.kind == browser::FileOutcome::Kind::LoadInstruments) {
    act_on_pick(a, FileRequestField{FileRequest::LoadInstruments, a.files.file_window_for.instrument}, out.path);
    return;
  }
  act_on_pick(a, a.files.file_window_for, out.path);
}

}  // namespace

bool file_window_over_export(const App& a) {
  // If the Export window closes first this turns false, and file_window_frame goes on drawing the
  // file window at the top level.
  return a.files.file_window && a.files.file_window_export && a.files.export_window;
}

void file_window_frame(App& a, const deckwork::Theme& t) {
  if (a.files.file_window && !file_window_over_export(a)) file_window_draw(a, t);
}

void export_file_window_frame(App& a, const deckwork::Theme& t) {
  if (file_window_over_export(a)) file_window_draw(a, t);
}

bool file_window_offer_drop(App& a, const std::filesystem::path& path) {
  return a.files.file_window && a.files.file_window->offer_path(path);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp s;
  // The error_code overloads report a missing file without throwing. Both values must be read, or
  // there is no stamp at all.
  s.time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  s.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return s;
}

bool song_file_replaced(const App& a) {
  if (!a.files.song_path || !a.files.song_stamp) return false;
  const std::optional<FileStamp> now = file_stamp(*a.files.song_path);
  // Any difference counts, so a file put back with an older time is also a replacement. A file
  // that is gone has no stamp and gives false.
  return now && *now != *a.files.song_stamp;
}

// The path is taken by value because answer_replace_question passes the song's own path, which is
// assigned to in here.
bool write_song_file(App& a, std::filesystem::path path, WindowHost* host) {
  // The voice headers' mutes, solos and keys' instruments go into the file with the song.
  store_header_state(a);
  Result<void> written = lib::save_song(path);
  if (!written) {
    a.set_status(StatusCode::F07, path.string() + ": " + written.error());
    // The waiting request would open or start another song while this one is still unsaved, so it
    // goes with the failed save.
    a.files.after_save_request.reset();
    return false;
  }
  a.files.song_path = path;
  // Taken after the write; an earlier stamp would make song_file_replaced report the App's own
  // save.
  a.files.song_stamp = file_stamp(path);
  a.status.clear_if({StatusCode::F07});
  if (a.files.after_save_request) {
    // Moved out and the slot cleared before it runs, so a later save does not find the same
    // request and run it again.
    PendingRequest r = std::move(*a.files.after_save_request);
    a.files.after_save_request.reset();
    a.open_or_new_song(r, host);
  }
  return true;
}

void answer_replace_question(App& a, bool replace, WindowHost* host) {
  a.files.replace_question = false;
  if (!a.files.song_path) return;
  if (replace) {
    write_song_file(a, *a.files.song_path, host);
    return;
  }
  // Nothing was written, so the request that waited on the save must not go on to replace the
  // song.
  a.files.after_save_request.reset();
  a.set_status(StatusCode::F07,
               a.files.song_path->filename().string() +
                   " not saved: another program saved it since you opened it; your changes are kept");
}

}  // namespace app
