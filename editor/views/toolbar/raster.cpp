/*
 * Chooses what the Raster box says, how strongly it flashes and what a click does, from the
 * refusal state, the standing status and the load. flash_strength must be called with the same
 * FlashMemory from frame to frame, and its result feeds raster_message.
 */
#include "raster.h"

#include <cmath>
#include <cstdio>

namespace toolbar {

namespace {
std::string whole(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", double(v));
  return b;
}
}  // namespace

RasterTexts raster_texts(std::optional<RasterLoad> l) {
  if (!l) return {"--", "--/--/--"};
  return {whole(l->now), whole(l->lowest) + "/" + whole(l->mean) + "/" + whole(l->highest)};
}

float flash_strength(FlashMemory& m, bool refused, uint64_t count, double now) {
  if (!refused) return 0;
  double start;
  // A start infinitely far back makes the elapsed time infinite and the strength 0, and it is kept
  // for as long as the count stays the same.
  if (!m.count) start = -INFINITY;
  else if (*m.count == count) start = m.start;
  else start = now;
  m.count = count;
  m.start = start;
  const double e = now - start;
  if (e < 0.08) return 1;
  // At 0.28 s, f is 0.5 and the strength 0.25.
  const double f = std::max(0.0, 1.0 - (e - 0.08) / 0.4);
  return float(f * f);
}

bool has_error_code(const std::optional<app::StatusMessage>& s) { return s && app::is_error_code(s->code); }

std::string raster_message(bool refused, float flash, const std::optional<app::StatusMessage>& s) {
  // A fresh refusal covers an error code while it flashes; afterwards the code takes over again.
  if (refused && flash > 0) return "CANNOT PLAY";
  if (has_error_code(s)) return "ERR: " + std::string(app::status_code_text(s->code));
  if (refused) return "CANNOT PLAY";
  return {};
}

std::string raster_hover(bool refused, bool bars, const std::optional<app::StatusMessage>& s, bool message_shown,
                         std::optional<RasterLoad> c) {
  std::string out;
  if (has_error_code(s))
    out = std::string(app::status_code_text(s->code)) + " -- " + s->text + "\n\nClick for what it means and what to do.";
  else if (!refused)
    out = bars ? "A bar per frame played, the costliest standing out. Click for the numbers."
               : "Rasterlines a frame: now, then lowest / mean / highest since Play or a seek. Click for a bar per frame.";
  else
    out = "The packer refused this song: Play does not start it, and it does not export. Click to see why.";
  // The cycle figures are added only while the box shows its load, not a message.
  if (!message_shown && c)
    out += "\r\n\nIn cycles: " + whole(c->now) + " this frame; " + whole(c->lowest) + " / " + whole(c->mean) + " / " +
           whole(c->highest) + ".";
  return out;
}

RasterClick raster_click(bool refused, const std::optional<app::StatusMessage>& s) {
  // An error code outranks a refusal here even during the flash, so a click on "CANNOT PLAY" can
  // open the error's help.
  if (has_error_code(s)) return RasterClick::OpenErrorHelp;
  if (!refused) return RasterClick::FlipFace;
  return RasterClick::OpenCapacity;
}

}  // namespace toolbar
