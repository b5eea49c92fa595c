/*
 * Steps the open instrument through the song's list on a key press and lets the page's open
 * program lists take an Escape.
 */
#include "app/hosts/instrument_keys.h"

#include "app/app.h"

#include "views/instrument/instrument_page.h"

#include "sidcore/store/lib_instr_panel.h"

#include <algorithm>

namespace app {

void step_open_instrument(App& a, int step) {
  const int count = int(std::min<std::size_t>(lib::instrument_names().size(), 64));
  if (count == 0 || step == 0) return;
  const int from = int(std::min<uint64_t>(a.transport.open_instrument, 63));
  // The clamp stops at both ends: with 10 instruments and 9 open, a step of +1 gives 9 again, and
  // the next line returns before the picks are emptied.
  const int n = std::clamp(from + step, 0, count - 1);
  if (n == from) return;
  a.transport.open_instrument = uint8_t(n);
  a.transport.entry_instrument = uint8_t(n);
  if (!a.instrument_page) a.instrument_page = std::make_shared<instrument::PageState>();
  a.instrument_page->picked = 0;
  a.instrument_page->pick_anchor = uint8_t(n);
  a.instrument_page->scroll_to_open = true;
}

bool picker_escape_closes(App& a, bool escape) {
  return a.instrument_page && instrument::picker_frame_watch(a.instrument_page->pickers, escape);
}

}  // namespace app
