// File selection popups: the request goes to the view (or the headless driver's scripted answer).
#include <sys/stat.h>

#include "runtime.h"

namespace {

using ui::detail::rt;

// Turns each null C string into an empty string, so the driver never receives a null pointer in a
// request.
ui::FileRequest Request(const char* directory, const char* fileSpec, const char* types, const char* title)
{
  ui::FileRequest request;
  request.directory = directory != nullptr ? directory : "";
  request.defaultName = fileSpec != nullptr ? fileSpec : "";
  request.filter = types != nullptr ? types : "";
  request.title = title != nullptr ? title : "";
  return request;
}

}  // namespace

int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec, const char* fileTypeList,
                    const char* title, int buttonLabel, int /*restrictDirectory*/, int /*restrictExtension*/,
                    int /*allowCancel*/, int /*allowMakeDirectory*/, char* pathName)
{
  if (pathName == nullptr) return ui::detail::fail(UIE_BAD_VALUE, "FileSelectPopup: no buffer for the path");
  // Cleared before any further exit, so the caller never reads a stale path after a failure,
  // cancel or stop signal.
  pathName[0] = '\0';
  if (rt().driver == nullptr) return ui::detail::fail(UIE_NO_DRIVER, "FileSelectPopup: no view or headless driver is installed");
  // Checked after the driver test, so a missing driver is still reported as an error while
  // stopping.
  if (GetStopSignal() != 0) return VAL_NO_FILE_SELECTED;  // ending on a stop signal
  ui::FileRequest request = Request(defaultDirectory, defaultFileSpec, fileTypeList, title);
  request.save = buttonLabel == VAL_SAVE_BUTTON;
  std::vector<std::string> chosen;
  {
    // While this scope lives, control, panel and menu dispatch is refused; ticks deferred
    // meanwhile are signalled when it closes, before the path is copied.
    ui::detail::ModalScope modal;
    chosen = rt().driver->selectFiles(request);
  }
  // Only the first path is used; an empty list or an empty first path counts as a cancel.
  if (chosen.empty() || chosen.front().empty()) return VAL_NO_FILE_SELECTED;
  // A path that does not fit is refused whole: a cut path would name another file.
  if (chosen.front().size() >= MAX_PATHNAME_LEN)
    return ui::detail::fail(UIE_BAD_VALUE, "FileSelectPopup: the chosen path is longer than " +
                                               std::to_string(MAX_PATHNAME_LEN - 1) + " bytes");
  // The length check above leaves at most MAX_PATHNAME_LEN - 1 bytes, so this copy is never cut
  // short.
  ui::detail::copyText(pathName, chosen.front(), MAX_PATHNAME_LEN - 1);
  struct stat info{};
  // Any stat failure, not only a missing file, is reported as a new file.
  return ::stat(pathName, &info) == 0 ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

int MultiFileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec, const char* fileTypeList,
                         const char* title, int /*restrictDirectory*/, int /*restrictExtension*/,
                         std::vector<std::string>* paths)
{
  if (paths == nullptr) return ui::detail::fail(UIE_BAD_VALUE, "MultiFileSelectPopup: no list for the paths");
  paths->clear();
  if (rt().driver == nullptr)
    return ui::detail::fail(UIE_NO_DRIVER, "MultiFileSelectPopup: no view or headless driver is installed");
  if (GetStopSignal() != 0) return VAL_NO_FILE_SELECTED;  // ending on a stop signal
  ui::FileRequest request = Request(defaultDirectory, defaultFileSpec, fileTypeList, title);
  request.multiple = true;
  {
    ui::detail::ModalScope modal;
    *paths = rt().driver->selectFiles(request);
  }
  // Empty paths are dropped, so an answer made only of empty strings reads as a cancel; existence
  // is not checked here.
  std::erase(*paths, std::string());
  return paths->empty() ? VAL_NO_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED;
}
