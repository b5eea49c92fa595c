#include "sidcore/store/file_preview.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/export_audition.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/song/song_data.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_open.h"

namespace lib {

namespace {

struct PreviewState {
  uint32_t serial = 0;
  std::optional<PreviewRequest> running;
  std::optional<PreviewStatus> status;
};
std::mutex g_state_lock;
PreviewState g_state;
// Held by the one preview thread that may produce into engine::FILE_PREVIEW_QUEUE: it checks its
// serial and appends under it, so a stale thread never pushes beside the current one.
std::mutex g_producer_lock;
std::atomic<uint32_t> g_threads{0};

// The preview threads, kept joinable so that the program's end can wait for them: each one's
// flag turns true as its last act, and a later start joins those that have ended (at once).
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};
struct Workers {
  std::vector<Worker> list;  // UI thread only
  // Joins those that have ended, without waiting.
  void join_ended() {
    std::erase_if(list, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }
  void join_all() {
    for (Worker& w : list) w.thread.join();
    list.clear();
  }
  // A program that ends without end_file_preview_for_exit still stops and joins its previews
  // here, before the state above them goes.
  ~Workers() {
    if (list.empty()) return;
    {
      std::lock_guard lock(g_state_lock);
      ++g_state.serial;
    }
    join_all();
  }
};
Workers g_workers;

constexpr uint32_t kScratch = 4096;

bool current(uint32_t serial) {
  std::lock_guard lock(g_state_lock);
  return g_state.serial == serial;
}

// Stores the failure, only while the thread's serial is still the current one.
void fail(const PreviewRequest& request, uint32_t serial, std::string sentence) {
  std::lock_guard lock(g_state_lock);
  if (g_state.serial != serial) return;
  g_state.running.reset();
  g_state.status = PreviewStatus{request.path, request.tag, std::move(sentence)};
}

uint8_t calls_a_frame(const Params& p) {
  return p.multispeed_mode == 1 ? 1 : std::max<uint8_t>(p.multispeed, 1);
}

Result<std::unique_ptr<engine::LivePlayer>> player_for(const Song& song) { return live_player_for(song); }

// Clocks `cycles` into the chip in chunks, appending the samples.
void clock_into(sid_chip* chip, uint32_t cycles, uint32_t chunk, std::vector<int16_t>& scratch,
                std::vector<int16_t>& out) {
  while (cycles > 0) {
    const uint32_t n = std::min(cycles, chunk);
    const int got = sid_clock(chip, static_cast<int>(n), scratch.data(), static_cast<int>(scratch.size()));
    out.insert(out.end(), scratch.begin(), scratch.begin() + std::max(got, 0));
    cycles -= n;
  }
}

// One frame of the player's writes put into the chip at their cycles.
void replay_frame(sid_chip* chip, const engine::LivePlayer& player, uint32_t chunk,
                  std::vector<int16_t>& scratch, std::vector<int16_t>& out) {
  uint32_t at = 0;
  for (const cpu6502::RegWrite& w : player.writes()) {
    const uint64_t rel = w.cycle >= player.frame_start() ? w.cycle - player.frame_start() : 0;
    const uint32_t c = static_cast<uint32_t>(std::min<uint64_t>(rel, engine::kFrameCycles - 1));
    if (c > at) {
      clock_into(chip, c - at, chunk, scratch, out);
      at = c;
    }
    sid_write(chip, w.reg, w.value);
  }
  clock_into(chip, engine::kFrameCycles - at, chunk, scratch, out);
}

// Empties the preview ring before a new preview fills it. The callback is the ring's consumer
// while engine::CALLBACK_REQUESTS.file_preview is set; an earlier preview still sounding is faded out and the
// callback empties the ring itself as it ends, after which no one else takes from it.
bool empty_ring(uint32_t serial) {
  uint8_t one = 1;
  engine::CALLBACK_REQUESTS.file_preview.compare_exchange_strong(one, 2);
  while (engine::CALLBACK_REQUESTS.file_preview.load() != 0) {
    if (!current(serial)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int16_t s = 0;
  while (engine::FILE_PREVIEW_QUEUE.pop(s)) {
  }
  return true;
}

struct ChipOwner {
  sid_chip* chip = sid_create();
  ~ChipOwner() { sid_destroy(chip); }
};

}  // namespace

Result<std::unique_ptr<engine::LivePlayer>> live_player_for(const Song& song) {
  std::shared_ptr<ImageBackend> backend = current_image_backend();
  if (!backend) return morvane::fail(std::string("no player image builder is installed"));
  BuildOutcome out = backend->build(song, BuildOptions{});
  if (!out.image) return morvane::fail(out.refusal);
  return engine::LivePlayer::for_image(out.image);
}

Result<std::unique_ptr<engine::LivePlayer>> export_image_player(const Song& song) {
  return engine::LivePlayer::for_export_image(song, trace_probe);
}

Result<Song> song_of_project_file(const std::string& path) {
  Result<std::string> text = read_project_file(path);
  if (!text) return morvane::fail(text.error());
  return song_of_project_text(*text);
}

Result<SongFileSummary> song_file_summary(std::string_view text) {
  Result<Song> song = song_of_project_text(text);
  if (!song) return morvane::fail(song.error());
  const Song& s = *song;
  const Params& p = s.params;
  SongFileSummary out;
  const uint32_t end = s.end_tick();
  if (auto player = player_for(s)) {
    const uint8_t c = std::max<uint8_t>((*player)->calls_per_frame(), 1);
    std::vector<uint32_t> starts;
    try {
      starts = (*player)->tick_frames(end);
    } catch (const std::bad_alloc&) {
      starts.clear();
    }
    if (starts.size() > end) {
      out.length_known = true;
      out.seconds = double(starts[end]) / c * engine::kFrameCycles / engine::kClockHz;
    }
  }
  out.title = s.export_.title;
  out.author = s.export_.author;
  out.released = s.export_.released;
  out.names = s.names;
  const uint32_t word = uint32_t{p.swing} | uint32_t{p.speed} << 16 | uint32_t{calls_a_frame(p)} << 24;
  out.tempo_bpm = song::tempo_bpm(word, double(p.time_sig[1]) * p.beat_ticks * 0.25);
  out.origin = p.origin;
  out.sid_model = p.sid_model;
  return out;
}

void start_file_preview(PreviewRequest request) {
  if (TRANSPORT_SHARED.transport_state.load() == 1) pause();
  uint32_t serial = 0;
  {
    std::lock_guard lock(g_state_lock);
    serial = ++g_state.serial;
    g_state.running = request;
    g_state.status.reset();
  }
  g_workers.join_ended();
  g_threads.fetch_add(1);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([request = std::move(request), serial, done]() mutable {
    file_preview_job(std::move(request), serial);
    done->store(true);
  });
  g_workers.list.push_back({std::move(t), std::move(done)});
}

void file_preview_job(PreviewRequest request, uint32_t serial) {
  pthread_setname_np(pthread_self(), "file preview");
  run_file_preview(request, serial);
  g_threads.fetch_sub(1);
}

void stop_file_preview() {
  std::lock_guard lock(g_state_lock);
  ++g_state.serial;
  g_state.running.reset();
  uint8_t one = 1;
  engine::CALLBACK_REQUESTS.file_preview.compare_exchange_strong(one, 2);
}

FilePreviewState file_preview_state() {
  std::lock_guard lock(g_state_lock);
  FilePreviewState out;
  if (g_state.running) {
    out.path = g_state.running->path;
    out.tag = g_state.running->tag;
  }
  out.status = g_state.status;
  return out;
}

uint32_t file_preview_serial() {
  std::lock_guard lock(g_state_lock);
  return g_state.serial;
}

uint32_t file_preview_threads() { return g_threads.load(); }

void end_file_preview_for_exit() {
  stop_file_preview();
  g_workers.join_all();
}

void reset_file_preview() {
  stop_file_preview();
  std::lock_guard lock(g_state_lock);
  g_state.status.reset();
}

void run_file_preview(const PreviewRequest& request, uint32_t serial) {
  Result<Song> song = song_of_project_file(request.path);
  if (!song) return fail(request, serial, song.error());
  Result<std::unique_ptr<engine::LivePlayer>> made = player_for(*song);
  if (!made) return fail(request, serial, made.error());
  engine::LivePlayer& player = **made;

  const uint32_t rate = std::max<uint32_t>(engine::OUTPUT_STATE.output_rate.load(), 8000);
  ChipOwner owner;
  sid_chip* chip = owner.chip;
  if (!chip) return fail(request, serial, "the SID emulation could not be made");
  sid_set_noise_bits(chip, 2);
  const uint8_t model = song->params.sid_model == 1 ? 1 : 2;
  const uint8_t pref = dac_leakage();
  sid_set_dac_flag(chip, pref == 1 || (pref != 2 && model == 1) ? 1 : 0);
  sid_set_chip_model(chip, model);
  if (sid_set_sampling(chip, engine::kClockHz, double(rate), 1) != 0)
    return fail(request, serial, "the SID emulation refused the output rate");
  const uint32_t chunk = std::max<uint32_t>(1, static_cast<uint32_t>(985'248ull * 4094 / rate));
  engine::settle_sid(chip, chunk);
  for (const cpu6502::RegWrite& w : player.writes()) sid_write(chip, w.reg, w.value);
  player.clear_writes();

  {
    std::lock_guard producer(g_producer_lock);
    if (!current(serial) || !empty_ring(serial)) return;
    std::lock_guard lock(g_state_lock);
    if (g_state.serial != serial) return;
    engine::CALLBACK_REQUESTS.file_preview = 1;
  }
  // The ring holds a quarter of a second at most, and never more than half its capacity.
  const std::size_t fill = std::min<std::size_t>(rate / 4, engine::PreviewRing::kCapacity / 2);
  std::vector<int16_t> scratch(kScratch), frame;
  std::size_t sent = 0;  // samples of `frame` already in the ring
  for (;;) {
    if (!current(serial)) break;
    if (sent == frame.size() && engine::FILE_PREVIEW_QUEUE.size() < fill) {
      frame.clear();
      sent = 0;
      player.play_frame();
      replay_frame(chip, player, chunk, scratch, frame);
      player.clear_writes();
    }
    if (sent < frame.size()) {
      std::lock_guard producer(g_producer_lock);
      if (!current(serial)) break;
      sent += engine::FILE_PREVIEW_QUEUE.push(frame.data() + sent, frame.size() - sent);
    }
    if (sent == frame.size() && engine::FILE_PREVIEW_QUEUE.size() < fill) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---- The export audition -------------------------------------------------------------------

std::optional<std::string> build_emu_image() {
  return with_song([](const Song* s) -> std::optional<std::string> {
    if (!s) return std::string("no song loaded");
    // Measured and started as the export writes it: bend lines on the live player's trace, a
    // cut song with the state the live player reaches at its start point.
    pack3::export_::LayoutOptions layout;
    layout.trace = trace_probe;
    layout.seek = seek_memory;
    auto psid = pack3::write_psid(*s, "preview", "Morvane", pack3::release_year(), layout);
    if (!psid) return psid.error();
    engine::AUDITION.emu_image.put(std::move(psid->file));
    engine::AUDITION.emu_image_load = 1;
    return std::nullopt;
  });
}

std::optional<std::string> set_export_audition(bool on) {
  if (on)
    if (auto refusal = build_emu_image()) return refusal;
  engine::AUDITION.export_audition = on ? 1 : 0;
  engine::CALLBACK_REQUESTS.rewind = 1;
  return std::nullopt;
}

bool export_audition_on() { return engine::AUDITION.export_audition.load() != 0; }

}  // namespace lib
