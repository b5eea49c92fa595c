// Load keys and Save keys.
#include "ui/keys_files.h"

#include "ui/keys.h"
#include "ui/text_util.h"

#include "sidcore/base/read_file.h"
#include "sidcore/store/lib.h"

#include <iterator>
#include <system_error>

namespace app {

std::vector<std::string> load_keys_file(const std::filesystem::path& path, Status& status) {
  const std::string label = "Load keys " + path.filename().string();
  auto read = morvane::read_user_file(path);
  std::string error;
  std::string text;
  if (!read) {
    error = read.error();
  } else {
    text = std::move(*read);
    // A failed read and bad encoding both end up in error, so one exit below reports either of
    // them before any key has been touched.
    if (!ui_text::valid_utf8(text)) error = "it is not UTF-8 text";
  }
  if (!error.empty()) {
    status.set(StatusCode::F09, path.string() + ": " + error);
    return {};
  }
  auto r = keys::read_keys_file(text, label);
  if (!r) {
    status.set(StatusCode::F09, path.string() + ": " + r.error());
    return {};
  }
  // Lines and words that cannot be read are skipped without a message: the file is taken, so a
  // standing F09 goes.
  status.clear_if(StatusCode::F09);
  // The keys are already installed by read_keys_file above. This second pass over the same text is
  // there to collect the entries that were passed over.
  std::vector<std::string> skipped = keys::read_keys_text(text).skipped;
  return skipped;
}

SavedKeys save_keys_file(std::filesystem::path path, Status& status) {
  SavedKeys out;
  // "mine" becomes "mine.sidkeys", but "mine.v2" already counts as having an extension and stays
  // as it is.
  if (!path.has_extension()) path += ".sidkeys";
  out.path = path;
  std::error_code ec;
  const std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent and gives no folder. The error_code form turns a failed
  // lookup into false instead of an exception. This is settled before the write, so a failed save
  // still reports the folder.
  if (!dir.empty() && std::filesystem::is_directory(dir, ec)) out.save_dir = dir;
  const std::string text = std::string(keys::kKeysHeader) + "\n" + keys::write_keys_text();
  auto r = lib::write_via_tmp(path, text);
  if (!r) {
    status.set(StatusCode::F10, path.string() + ": " + r.error());
    return out;
  }
  out.written = true;
  status.clear_if(StatusCode::F10);
  return out;
}

}  // namespace app
