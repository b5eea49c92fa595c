// The song as a file: requests that may wait on the unsaved-changes prompt, open, new, save,
// import, dropped files, another instance and the window title.
#include "app/hosts/clip_host.h"
#include "app/app.h"
#include "app/windows/popups.h"
#include "app/windows/signal_host.h"
#include "app/hosts/file_host.h"
#include "app/hosts/header_host.h"

#include "ui/keys_files.h"

#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"

#include "live/input_frame.h"
#include "live/live_state.h"

#include "sidcore/base/read_file.h"
#include "sidcore/docs/instrfile.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/goattracker/gtins.h"
#include "sidcore/fit/tempo.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace app {

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<uint8_t>> read_bytes(const fs::path& p, std::string& error) {
  Result<std::string> text = morvane::read_user_file(p);
  if (!text) {
    error = text.error();
    return std::nullopt;
  }
  return std::vector<uint8_t>(text->begin(), text->end());
}

// Why bytes that are not a project's text do not open, in the musician's terms; none for text
// the project reader is to judge.
std::optional<std::string> not_a_project(std::string_view bytes) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return "the file is empty, where a Morvane project holds its song as text";
  const auto format = import::sniff_format(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (format != import::ImportFormat::Unknown)
    return std::string("it is a ") + import::format_name(format) +
           " song, not a Morvane project: bring it in with File > Import";
  if (!json::valid_utf8(bytes)) return "it is not a Morvane project: the file is not text";
  return std::nullopt;
}

// The project reader's refusal in the musician's terms: a text that is no project is named so,
// with where it goes wrong; a refusal in the project's own terms (its version) is kept.
std::string project_refusal(const morvane::Refusal& r) {
  if (r.kind() != morvane::RefusalKind::project_text) return r;
  if (r.detail().empty()) return "it is not a Morvane project, or a damaged one";
  return "it is not a Morvane project, or one " + r.detail();
}

// The status line of an open that mended the song: what was mended on its first line, the whole
// list on the lines below (the status bar shows them when pointed at), and the song unsaved, so
// the mended song is not taken for the file.
void show_open_report(App& a, const fs::path& path) {
  const std::vector<std::string> mended = lib::open_report();
  if (mended.empty()) return;
  lib::forget_saved();
  std::string text = path.filename().string() + ": opened with " + std::to_string(mended.size()) +
                     (mended.size() == 1 ? " fault" : " faults") + " mended (" + mended.front() +
                     "); save to keep the mended song";
  constexpr size_t kShown = 40;
  for (size_t i = 0; i < mended.size() && i < kShown; ++i) text += "\n" + mended[i];
  if (mended.size() > kShown) text += "\nand " + std::to_string(mended.size() - kShown) + " more";
  for (const std::string& m : mended) std::fprintf(stderr, "%s: mended: %s\n", path.c_str(), m.c_str());
  a.set_status(StatusCode::R01, text);
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The text after the last dot of the file name; none for a name that starts with its only dot.
std::string extension_of(const fs::path& p) {
  const std::string name = p.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return lower_ascii(name.substr(dot + 1));
}

constexpr std::array<uint8_t, 7> kBeats{2, 3, 4, 5, 6, 7, 12};
constexpr std::array<uint8_t, 7> kBeatUnit{4, 4, 4, 4, 8, 8, 8};
constexpr std::array<uint32_t, 3> kTicksWhole{8, 16, 32};

Song new_song_of(const NewSongSettings& s) {
  Song song = Song::new_blank();
  const size_t ts = std::min<size_t>(s.time_sig, 6), res = std::min<size_t>(s.resolution, 2);
  const uint32_t whole = kTicksWhole[res];
  const uint32_t quarter = whole / 4, beat = whole / kBeatUnit[ts];
  const uint32_t word = tempo::fit_bpm(s.bpm, quarter, beat, s.multispeed ? 16 : 1);
  song.params.swing = uint16_t(word & 0xFFFF);
  song.params.speed = uint8_t(word >> 16);
  song.params.multispeed = std::max<uint8_t>(1, uint8_t(word >> 24));
  song.params.time_sig = {kBeats[ts], kBeatUnit[ts]};
  song.params.beat_ticks = uint8_t(beat);
  return song;
}

// A song opened or made new: the keys held and the notes sounding for the old song end, and
// the instruments kept in the image for its live notes go, so that the new song's image holds
// the new song's instruments. The App's keyboard pass starts afresh (its held keys and the
// instruments it last prepared were the old song's).
void start_live_afresh(App& a) {
  live::reset(live::shared());
  lib::PUBLISHED.keep_instruments.put(std::nullopt);
  a.transport.live_input.reset();
  forget_clip_song_state(a);
}

// Another song came in: the Export tab's refusal and the signal path's capture were of the old song.
void forget_song_pages(App& a) {
  if (a.files.export_page) a.files.export_page->layout_refusal.reset();
  forget_song_capture(a);
}

// Why the song file's bytes do not open, as finish_open would say; none when they open.
std::optional<std::string> open_refusal(const SongBytes& got) {
  if (!got.text) return got.error;
  if (std::optional<std::string> refused = not_a_project(*got.text)) return refused;
  Result<Song> song = lib::song_of_project_text(*got.text);
  if (!song) return project_refusal(song.error());
  return std::nullopt;
}

// The song file's bytes, read: the refusals, or the song installed with its path and title.
// UI thread: the parse and the install touch the store.
void finish_open(App& a, const fs::path& path, const SongBytes& got) {
  std::optional<std::string> refused = got.text ? not_a_project(*got.text) : std::optional<std::string>(got.error);
  if (refused) {
    a.set_status(StatusCode::F06, path.string() + ": " + *refused);
    return;
  }
  start_live_afresh(a);
  Result<void> opened = lib::load_song_text(*got.text, path.stem().string());
  if (!opened) {
    a.set_status(StatusCode::F06, path.string() + ": " + project_refusal(opened.error()));
    return;
  }
  read_header_state(a);
  a.files.song_path = path;
  a.files.song_stamp = got.stamp;
  forget_song_popups(a);
  forget_song_pages(a);
  a.status.clear_if({StatusCode::R01, StatusCode::F01, StatusCode::F04, StatusCode::F06});
  show_open_report(a, path);
}

// The song file's bytes are read on a thread of their own, so a slow file (a network folder, a
// huge file) does not stop the window; a read started before is dropped with its receiver.
void start_song_read(App& a, const fs::path& path, bool ask_after) {
  auto [tx, rx] = browser::Channel<SongBytes>::make();
  a.files.song_read.emplace(SongRead{path, std::move(rx), lib::history_labels(), ask_after});
  const bool started = browser::start_reader("morvane-open", [tx = std::move(tx), path]() mutable {
    SongBytes got;
    // Taken before the read: a write while the file is read makes Save ask rather than miss it.
    got.stamp = file_stamp(path);
    Result<std::string> text = morvane::read_user_file(path);
    if (text) got.text = std::move(*text);
    else got.error = text.error();
    (void)tx.send(std::move(got));
  });
  if (!started) {
    a.files.song_read.reset();
    a.set_status(StatusCode::F06, path.string() + ": it could not be read, no thread was free to read it");
    return;
  }
  a.set_status(StatusCode::R01, "Opening " + path.filename().string() + "...");
}

}  // namespace

void take_song_read(App& a) {
  if (!a.files.song_read) return;
  SongBytes got;
  const auto state = a.files.song_read->bytes.try_receive(got);
  if (state == browser::Channel<SongBytes>::Got::Nothing) return;
  const fs::path path = std::move(a.files.song_read->path);
  const bool edited = a.files.song_read->history != lib::history_labels();
  const bool ask_after = a.files.song_read->ask_after;
  a.files.song_read.reset();
  // An edit made while the file was read is not replaced by it, nor asked about.
  if (edited) {
    a.set_status(StatusCode::F06, path.string() + ": not opened, the song was edited while the file was read");
    return;
  }
  if (state == browser::Channel<SongBytes>::Got::SenderGone) got.error = "the read ended without the file";
  if (ask_after && lib::has_unsaved_changes()) {
    // The question only for a file that opens: one that does not says why and asks nothing.
    if (const std::optional<std::string> refused = open_refusal(got)) {
      a.set_status(StatusCode::F06, path.string() + ": " + *refused);
      return;
    }
    if (a.files.pending_request) return;  // another question is up: this open is dropped
    PendingRequest r;
    r.kind = SongRequest::OpenFile;
    r.path = path;
    r.bytes = std::move(got);
    a.files.pending_request = std::move(r);
    return;
  }
  finish_open(a, path, got);
}

std::string App::song_display_name() const {
  return files.song_path ? files.song_path->filename().string() : std::string("the song");
}

std::string App::window_title() const {
  std::string t = lib::has_unsaved_changes() ? "*Morvane" : "Morvane";
  if (files.song_path) t += " - " + files.song_path->filename().string();
  return t;
}

void App::run_or_ask_save(PendingRequest request) {
  // Open asks nothing yet: the file window opens, and the question comes once the picked file
  // is read and found to open. A path to open is read first the same way.
  if (request.kind == SongRequest::Open) {
    open_or_new_song(request, nullptr);
    return;
  }
  if (request.kind == SongRequest::OpenFile && !request.bytes) {
    start_song_read(*this, request.path, true);
    return;
  }
  if (lib::has_unsaved_changes()) files.pending_request = std::move(request);
  else open_or_new_song(request, nullptr);
}

void App::open_or_new_song(const PendingRequest& r, WindowHost* host) {
  switch (r.kind) {
    case SongRequest::NewSong:
      files.song_read.reset();  // a file still being read no longer opens
      start_live_afresh(*this);
      lib::new_song(new_song_of(r.settings));
      read_header_state(*this);
      files.song_path.reset();
      files.song_stamp.reset();
      forget_song_popups(*this);
      forget_song_pages(*this);
      status.clear_if({StatusCode::R01, StatusCode::F01, StatusCode::F04, StatusCode::F06});
      break;
    case SongRequest::Open:
      files.file_request = FileRequestField{FileRequest::Open, 0};
      break;
    case SongRequest::OpenFile:
      // Bytes read before the question open at once; a path alone is read and opened.
      if (r.bytes) {
        files.song_read.reset();
        finish_open(*this, r.path, *r.bytes);
      } else {
        start_song_read(*this, r.path, false);
      }
      break;
    case SongRequest::OpenImport: {
      files.song_read.reset();
      // The Import page's converted song, waiting behind the question.
      if (!files.import_page || !files.import_page->waiting_open) break;
      start_live_afresh(*this);
      Result<void> opened = pages::open_waiting_import(*files.import_page);
      if (!opened) {
        set_status(StatusCode::F06, opened.error());
        break;
      }
      read_header_state(*this);
      files.song_path.reset();
      files.song_stamp.reset();
      forget_song_popups(*this);
      forget_song_pages(*this);
      status.clear_if({StatusCode::R01, StatusCode::F01, StatusCode::F04, StatusCode::F06});
      break;
    }
    case SongRequest::CloseWindow:
      windows.exit_confirmed = true;
      if (host) host->close();
      break;
  }
}

void App::save_as(const fs::path& path) {
  // Only a folder the song was written to becomes the next save's.
  const fs::path folder = path.parent_path();
  if (write_song_file(*this, path, nullptr)) settings.save_dir = folder;
}

void App::save_song() {
  if (!files.song_path) {
    files.file_request = FileRequestField{FileRequest::SaveAs, 0};
    return;
  }
  // A file someone else saved since this song read or wrote it is not written over unasked.
  if (song_file_replaced(*this)) {
    files.replace_question = true;
    return;
  }
  write_song_file(*this, *files.song_path, nullptr);
}

void App::import_song_file(const fs::path& path, uint64_t subtune, std::optional<uint32_t> multiplier) {
  // The Import page reads and probes the file; one whose format it knows clears the last file refusal.
  pages::ImportPageState& page = import_page_state();
  pages::import_song_file(page, path, subtune, multiplier);
  if (page.pending && page.pending->info)
    status.clear_if({StatusCode::F01, StatusCode::F04, StatusCode::F06});
  tabs.view = EditorMode::Daw;
  // The Import tab comes to the front, or to the second side when the first shows a tab.
  if (tabs.left_tab == kTabImport || (tabs.side_by_side && tabs.right_tab == kTabImport)) return;
  if (tabs.side_by_side && tabs.left_tab != kNoTab && (tabs.right_tab == kNoTab || tabs.working_side == 0))
    tabs.right_tab = kTabImport;
  else
    tabs.left_tab = kTabImport;
}

pages::ImportPageState& App::import_page_state() {
  if (!files.import_page) {
    files.import_page = std::make_unique<pages::ImportPageState>();
    files.import_page->owner_opens = true;
  }
  return *files.import_page;
}

void App::open_import() {
  // The Import tab's own Import on the file waiting there: the same options, record and name.
  pages::ImportPageState& st = import_page_state();
  if (!st.pending || !st.pending->info) return;
  pages::run_import(st);
  if (!st.waiting_open) {
    const std::string why =
        st.pending && st.pending->refusal ? *st.pending->refusal : std::string("not imported");
    set_status(StatusCode::F06, (st.pending ? st.pending->path.string() : std::string()) + ": " + why);
    return;
  }
  PendingRequest r;
  r.kind = SongRequest::OpenImport;
  run_or_ask_save(std::move(r));
}

std::optional<std::string> App::load_instrument_file(const fs::path& path, uint8_t slot) {
  std::string error;
  auto bytes = read_bytes(path, error);
  if (!bytes) return error;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto read = instrfile::read(text, [](std::string_view b) { return import::read_gt_instrument(b); });
  if (!read) return read.error();
  std::vector<InstrData> list = std::move(*read);
  if (list.size() > 1) {
    instrument_pick_open(*this, path.filename().string(), std::move(list), slot);
    return std::nullopt;
  }
  if (list[0].name.empty()) list[0].name = path.stem().string();
  if (auto refused = lib::put_instruments(slot, list, "Load instrument")) return refused;
  status.clear_if({StatusCode::F01, StatusCode::F04, StatusCode::F06});
  return std::nullopt;
}

std::string instance_program(std::string self) {
  // The link names "... (deleted)" once the program's file was replaced or removed since it
  // started (an upgrade, a rebuild): start the file now at that path, else this very image.
  constexpr std::string_view gone = " (deleted)";
  if (!self.ends_with(gone)) return self;
  self.resize(self.size() - gone.size());
  std::error_code ec;
  return fs::is_regular_file(self, ec) ? self : std::string("/proc/self/exe");
}

void App::new_instance() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    set_status(StatusCode::N01, "another Morvane did not start: " + ec.message());
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  std::string exe = instance_program(self.string());
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    set_status(StatusCode::N01, std::string("another Morvane did not start: ") + std::strerror(rc));
    return;
  }
  std::thread([pid] {
    int st = 0;
    waitpid(pid, &st, 0);
  }).detach();
  status.clear_if({StatusCode::N01});
}

void App::handle_drops(const std::vector<std::string>& paths, WindowHost&) {
  for (const std::string& p : paths) {
    if (files.pending_request || windows.new_song_dialog || windows.about_open || windows.bend_room) continue;
    const fs::path path(p);
    if (file_window_offer_drop(*this, path)) continue;
    const std::string ext = extension_of(path);
    if (ext == "sng" || ext == "sf2" || ext == "swm" || ext == "mid" || ext == "midi") {
      import_song_file(path, 0, std::nullopt);
    } else if (ext == "morvane") {
      PendingRequest r;
      r.kind = SongRequest::OpenFile;
      r.path = path;
      run_or_ask_save(std::move(r));
    } else if (ext == "sidkeys") {
      (void)load_keys_file(path, status);
    } else if (ext == "ins" || ext == "sidins") {
      if (auto error = load_instrument_file(path, transport.entry_instrument)) set_status(StatusCode::F01, p + ": " + *error);
    } else {
      set_status(StatusCode::F04, p);
    }
  }
}

}  // namespace app
