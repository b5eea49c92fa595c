// The packer's commands: the PSID file, the law and statistics reports, and a SID write trace.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/image_backend.h"
#include "probe_commands.h"

namespace probe {
namespace {

morvane::Result<pack3::PlayerImage> image_of(const Song& song) {
  return pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
}

int report(Args args, bool laws) {
  auto song = load_song(args[0]);
  if (!song) return refuse(song.error());
  auto image = image_of(*song);
  if (!image) return refuse(image.error());
  // Both reports come with the packed image, so a song the packer refuses prints neither.
  std::fputs((laws ? image->packed.law_report : image->packed.stats_report).c_str(), stdout);
  return 0;
}

}  // namespace

int psid(Args args) {
  // The name with .json added is checked too: for OUT.sid the song must be none of OUT.sid,
  // OUT.sid.json and their .tmp names.
  if (writes_over_song(args[0], {args[1], std::string(args[1]) + ".json"})) return kSaid;
  auto song = load_song(args[0]);
  if (!song) return refuse(song.error());
  std::string stem = args[0];
  // With no slash, find_last_of gives npos and adding 1 wraps to 0, which keeps the whole name.
  // Only the last suffix goes: songs/tune.v2.sng becomes tune.v2.
  stem = stem.substr(stem.find_last_of('/') + 1);
  stem = stem.substr(0, stem.find_last_of('.'));
  // Bend lines are measured on the live player, as the editor's own export measures them, and a
  // later start point takes the state the live player reaches there.
  auto ok = pack3::export_sid_file(*song, args[1], stem, song->export_.manifest,
                                   pack3::default_main_pass(), lib::trace_probe, lib::seek_memory);
  return ok ? 0 : refuse(ok.error());
}

int laws(Args args) { return report(args, true); }
int stats(Args args) { return report(args, false); }

// Runs the packed player on the emulated CPU and prints one line a register write: frame, cycles
// since the frame began, register and value, the last two in hex.
int trace(Args args) {
  char* end = nullptr;
  const unsigned long frames = std::strtoul(args[1], &end, 10);
  // Trailing characters, as in 12x, are a usage error; so is -1, which strtoul wraps to a huge
  // value above the limit.
  if (!end || *end != 0 || frames > 1000000) return kUsageError;
  auto song = load_song(args[0]);
  if (!song) return refuse(song.error());
  auto image = image_of(*song);
  if (!image) return refuse(image.error());
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image->memory.begin(), image->memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  // init runs once, before the first play call. Its writes are not printed, since the log is
  // cleared as each frame starts.
  if (auto r = cpu.run_call(*mem, *image->symbols.get("init")); !r) return refuse(r.error());
  const uint8_t calls = pack3::calls_per_frame(image->packed);
  for (unsigned long f = 0; f < frames; ++f) {
    mem->log.clear();
    // Taken once a frame, outside the call loop: with two calls a frame, the second call's writes
    // still count from the start of the first.
    const uint64_t start = cpu.cycles;
    for (uint8_t c = 0; c < calls; ++c)
      if (auto r = cpu.run_call(*mem, *image->symbols.get("play")); !r) return refuse(r.error());
    for (const cpu6502::RegWrite& w : mem->log)
      std::printf("%lu %llu %02x %02x\n", f, static_cast<unsigned long long>(w.cycle - start),
                  w.reg, w.value);
  }
  return 0;
}

}  // namespace probe
