#pragma once
// Shows a file in the user's file manager, as a desktop user expects: the
// file manager's own "show items" request on the session bus
// (org.freedesktop.FileManager1, which selects the file in its folder),
// else the folder opened with xdg-open. Never through a shell.
#include <QString>
#include <functional>

namespace platform::linux_backend {

// Calls `done` once, with an empty text when the file manager was asked, else
// with the reason it could not be: at once when there is none to ask (no
// FileManager1 service and no xdg-open), later when xdg-open runs and ends
// in failure (on the caller's thread, which runs an event loop).
void revealInFileManager(const QString& path, std::function<void(const QString& failure)> done);

}  // namespace platform::linux_backend
