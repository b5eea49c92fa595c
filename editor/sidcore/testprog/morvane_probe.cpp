// A probe for tests and reviewers (not a user feature): exports, law reports, statistics and SID
// write traces of a song through the real packer entry and player.
//   morvane_probe psid SONG OUT.sid     write the PSID (and nothing on a refusal)
//   morvane_probe laws SONG             the packer's law report
//   morvane_probe stats SONG            the packer's statistics report
//   morvane_probe trace SONG FRAMES     one line a SID write: frame cycle register value
// SONG is a .morvane project or any file the importer reads. Exit status 0 on success, 1 on a refusal, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>

#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image.h"
#include "sidcore/pack3/psid_writer.h"

namespace {

const char* const kUsage =
    "usage: morvane_probe psid SONG OUT.sid | laws SONG | stats SONG | trace SONG FRAMES\n";

morvane::Result<Song> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return morvane::fail(path + ": cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!path.ends_with(".morvane")) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto imported = import::import_song(bytes, {});
    if (!imported) return morvane::fail(path + ": " + imported.error());
    auto save = read_project_value(std::move(imported->project));
    if (!save) return morvane::fail(path + ": " + save.error());
    return Song::from_save(std::move(*save));
  }
  auto save = open_project_text(text);
  if (!save) return morvane::fail(path + ": " + save.error());
  return Song::from_save(std::move(*save));
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return std::fputs(kUsage, stderr), 2;
  std::string cmd = argv[1];
  if ((cmd == "psid" || cmd == "trace") != (argc == 4) || (argc != 3 && argc != 4))
    return std::fputs(kUsage, stderr), 2;
  auto song = load(argv[2]);
  if (!song) return refuse(song.error());
  if (cmd == "psid") {
    std::string stem = std::string(argv[2]);
    stem = stem.substr(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    auto ok = pack3::export_sid_file(*song, argv[3], stem, song->export_.manifest);
    return ok ? 0 : refuse(ok.error());
  }
  auto image = pack3::PlayerImage::build_quiet(*song, pack3::PackOptions::for_song(*song), 0x0800);
  if (!image) return refuse(image.error());
  if (cmd == "laws") return std::fputs(image->packed.law_report.c_str(), stdout), 0;
  if (cmd == "stats") return std::fputs(image->packed.stats_report.c_str(), stdout), 0;
  if (cmd != "trace") return std::fputs(kUsage, stderr), 2;
  char* end = nullptr;
  unsigned long frames = std::strtoul(argv[3], &end, 10);
  if (!end || *end != 0 || frames > 1000000) return std::fputs(kUsage, stderr), 2;
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image->memory.begin(), image->memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  if (auto r = cpu.run_call(*mem, *image->symbols.get("init")); !r) return refuse(r.error());
  const uint8_t calls = pack3::calls_per_frame(image->packed);
  for (unsigned long f = 0; f < frames; ++f) {
    mem->log.clear();
    uint64_t start = cpu.cycles;
    for (uint8_t c = 0; c < calls; ++c)
      if (auto r = cpu.run_call(*mem, *image->symbols.get("play")); !r) return refuse(r.error());
    for (const cpu6502::RegWrite& w : mem->log)
      std::printf("%lu %llu %02x %02x\n", f, static_cast<unsigned long long>(w.cycle - start),
                  w.reg, w.value);
  }
  return 0;
}
