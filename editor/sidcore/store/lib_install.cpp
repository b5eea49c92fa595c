// Installing a whole new song, the per-song state beside it, and the small file helpers of the
// store: writes through a temporary name, extensions and the export stem.
#include "sidcore/base/replace_file.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/playback_readouts.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/onset_delays.h"
#include "sidcore/store/measure/take_heard_job.h"

namespace lib {

namespace {

// The callback builds its live player afresh from the new song's image, as at the engine's start:
// swapped into the old song's running player, the image would keep what that player's code and
// state held (its speed and swing operands among them), and the new song could play without
// its position ever moving. The image and the request go together under the pending image's
// lock, so that the callback cannot take the image as an edit and then restart the old memory.
// A song that cannot be packed stops the player: the old song's image is never heard for it.
void restart_player_for_new_song(bool cannot_play) {
  engine::PLAYBACK_READOUTS.cpu_stats_reset = 1;
  if (cannot_play) {
    PUBLISHED.pending_image.put(std::nullopt);
    engine::CALLBACK_REQUESTS.hard_stop = 1;
    return;
  }
  std::lock_guard<std::mutex> publish(PUBLISH_LOCK);
  std::shared_ptr<const BuiltImage> image = PUBLISHED.packed_image.get().value_or(nullptr);
  PUBLISHED.pending_image.with([&](std::optional<std::shared_ptr<const BuiltImage>>& pending) {
    if (!pending && image) pending = std::move(image);
    engine::CALLBACK_REQUESTS.restart = 1;
  });
}

}  // namespace

void install_new(Song song, std::string label) {
  uint8_t old_model = TRANSPORT_SHARED.chip_model.exchange(song.params.sid_model);
  bool chip_changed = old_model != song.params.sid_model;
  AUDITION_BACKUP.take();
  HISTORY.put(History(song, std::move(label)));
  SONG.put(std::move(song));
  republish_current();
  TRANSPORT_SHARED.transport_state = 0;
  // The new song plays from its start: a seek or a clip loop made in the old song goes with it.
  TRANSPORT_SHARED.seek_pending = 0;
  TRANSPORT_SHARED.resume_pos = 0;
  end_clip_loop();
  const bool cannot_play = pack_error().has_value();
  if (auto backend = current_image_backend()) backend->song_replaced(chip_changed, cannot_play);
  restart_player_for_new_song(cannot_play);
  // A song of the other chip model gets its chip made here, off the callback, which swaps it in.
  if (chip_changed) rebuild_chips();
  // The callback looks for the new song's image.
  TRANSPORT_SHARED.song_edited = 1;
  // A new song's clicks are measured afresh; edits keep the measurement.
  CLICK_DELAYS_MEASURED = 0;
  // Background analyses started for the old song see that it changed.
  SONG_SERIAL.fetch_add(1);
  // The export audition plays the new song's file; a refusal leaves the old file playing.
  if (export_audition_on()) build_emu_image();
}

void new_song(Song song) {
  UI_STATE.put(std::nullopt);
  IMPORT_RECORD.put(std::nullopt);
  install_new(std::move(song), "New");
}

std::optional<Json> ui_state() { return UI_STATE.get(); }
void set_ui_state(std::optional<Json> ui) { UI_STATE.put(std::move(ui)); }
std::optional<Record> import_record() { return IMPORT_RECORD.get(); }

Result<void> write_via_tmp(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = morvane::write_file_replacing(path, bytes); !written)
    return morvane::fail(written.error().reason());
  return {};
}

Result<void> write_replacing(const std::filesystem::path& path, std::string_view bytes) {
  Result<void> written = write_via_tmp(path, bytes);
  if (!written) return morvane::fail(path.string() + ": " + written.error());
  return {};
}

std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view ext) {
  if (!path.has_extension()) path.replace_extension(ext);
  return path;
}

Result<std::filesystem::path> save_keys(std::filesystem::path path, std::string_view keys_text) {
  path = with_default_extension(std::move(path), ".sidkeys");
  std::string text = "Morvane keys\n";
  text.append(keys_text);
  Result<void> written = write_via_tmp(path, text);
  if (!written) return morvane::fail(written.error());
  return path;
}


}  // namespace lib

namespace app {

namespace {

// Characters a file name cannot hold: controls, 127..159 and / \ : * ? " < > |.
bool unusable(char32_t c) {
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  return std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
}

bool white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at pos (a broken byte stands for itself as U+FFFD).
char32_t decode(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++pos;
    return b;
  }
  if (extra < 0 || pos + static_cast<std::size_t>(extra) >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto n = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((n & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

struct Piece {
  std::string bytes;
  char32_t c;
};

}  // namespace

std::string export_file_stem(std::string_view text) {
  std::vector<Piece> pieces;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t from = pos;
    char32_t c = decode(text, pos);
    if (unusable(c))
      pieces.push_back({"_", U'_'});
    else
      pieces.push_back({std::string(text.substr(from, pos - from)), c});
  }
  std::size_t first = 0, last = pieces.size();
  while (first < last && white_space(pieces[first].c)) ++first;
  while (last > first && white_space(pieces[last - 1].c)) --last;
  while (last > first && pieces[last - 1].c == U'.') --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += pieces[i].bytes;
  return out;
}

}  // namespace app
