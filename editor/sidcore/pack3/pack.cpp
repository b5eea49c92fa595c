/*
 * Packs a song through a given main pass and, on a refusal of the command-rows kind, loosens the
 * options and runs the pass again. The caller's options are changed in place, so they show how far
 * it had to go.
 */
#include "sidcore/pack3/pack.h"

#include "sidcore/pack3/pass/pass.h"

namespace pack3 {

morvane::Result<Packed> pack(const Song& song, PackOptions& options, const PackLog& log,
                             CapacitySlot* capacity, const MainPass& main) {
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  auto command_rows = [](const morvane::Result<Packed>& r) {
    return !r && r.error().kind() == morvane::RefusalKind::command_rows;
  };
  auto result = main(song, options, capacity);
  // (without the escape the cap is 64: the escape raises it to 255)
  if (command_rows(result) && !options.command_escape) {
    say(result.error() + " -- retrying with the command escape (rows 65-255 as $bf nn)");
    options.command_escape = true;
    result = main(song, options, capacity);
  }
  // The check comes before each step, so a success or a refusal of another kind leaves the options
  // as they are. With the first try and the escape, at most eight passes run.
  for (uint32_t step = 2; step <= 64; step *= 2) {
    if (!command_rows(result)) break;
    say(result.error() + " -- retrying with the cutoff rows quantized to a step of " +
        std::to_string(step));
    options.cutoff_step = step;
    result = main(song, options, capacity);
  }
  return result;
}

morvane::Result<Packed> pack(const Song& song, PackOptions& options, const PackLog& log,
                             CapacitySlot* capacity) {
  return pack(song, options, log, capacity, MainPass(&main_pass));
}

}  // namespace pack3
