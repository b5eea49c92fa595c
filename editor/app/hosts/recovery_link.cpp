/*
 * Converts between the App's plain types and the store's recovery types, which stay behind Impl. A
 * link exists only when the store hands back a keeper; each frame then drives that keeper until
 * the session ends, after which frames return nothing.
 */
#include "app/hosts/recovery_link.h"

#include "sidcore/store/recover.h"

namespace app {

struct RecoveryLink::Impl {
  std::unique_ptr<RecoveryKeeper> keeper;
  RecoveryTrigger trigger;
};

RecoveryLink::RecoveryLink() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
RecoveryLink::~RecoveryLink() = default;

RecoveryLink::Started RecoveryLink::start(const std::filesystem::path& folder) {
  Started out;
  RecoveryStart r = start_recovery(folder, project_copy_text());
  if (r.status) out.note = RecoveryNote{r.status->code, r.status->text};
  out.song_path = r.song_path;
  if (r.song_stamp) out.song_stamp = FileStamp{r.song_stamp->time, r.song_stamp->size};
  if (r.keeper) {
    // The constructor is private, so make_unique cannot call it.
    out.link.reset(new RecoveryLink());
    out.link->impl_->keeper = std::move(r.keeper);
    out.link->impl_->trigger = r.trigger;
  }
  return out;
}

std::optional<RecoveryNote> RecoveryLink::frame(double now, bool recording, const std::optional<Json>& ui,
                                                const std::optional<std::string>& song_path) {
  if (!impl_->keeper) return std::nullopt;
  std::optional<SongFileStamp> stamp;
  // Both the pointer and the optional it points to may be empty; either way the copy carries no
  // stamp.
  if (stamp_ && *stamp_) stamp = SongFileStamp{(*stamp_)->time, (*stamp_)->size};
  std::optional<RecoveryMessage> change =
      recovery_frame(*impl_->keeper, impl_->trigger, now, recording, ui, song_path, stamp);
  if (!change) return std::nullopt;
  return RecoveryNote{change->code, change->text};
}

std::optional<double> RecoveryLink::wake_at() const { return impl_->trigger.wake_at(); }

void RecoveryLink::end_session() {
  // Closing uses the keeper, so it precedes the reset; a second call does nothing.
  if (impl_->keeper) close_recovery_keeper(*impl_->keeper);
  impl_->keeper.reset();
}

std::filesystem::path RecoveryLink::stem() const {
  return impl_->keeper ? impl_->keeper->stem : std::filesystem::path();
}

}  // namespace app
