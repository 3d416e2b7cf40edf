#pragma once
// Startup notification for the programs we start, as launchers on Linux give
// it: the window manager hears of each launch ("new:" on the root window),
// the program finds its startup id in DESKTOP_STARTUP_ID, and the id carries
// the time of the click or key press that asked for it ("..._TIME<time>").
// A manager that keeps new windows from taking the keyboard from the one the
// person typed in last lets a window of such a launch have it.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop_entries.h"

namespace platform::x11 {

// The server time of the last key press, button press or release, or touch
// that Qt's own connection delivered to this process's windows;
// XCB_CURRENT_TIME before any. Watching starts with the first notifier.
xcb_timestamp_t lastUserInputTime();

class StartupNotifier : public EventListener, public std::enable_shared_from_this<StartupNotifier> {
public:
    // A launch not seen through by its first window is given up after this.
    static constexpr double timeoutSeconds = 30.0;

    explicit StartupNotifier(std::shared_ptr<Connection> connection);
    ~StartupNotifier() override;
    StartupNotifier(const StartupNotifier&) = delete;
    StartupNotifier& operator=(const StartupNotifier&) = delete;

    // Announces the launch of the entry's `program` when the entry takes part
    // (StartupNotify=true, or a StartupWMClass without StartupNotify), with
    // the time of the person's last input; its startup id, else empty.
    QString begin(const DesktopEntry& entry, const QString& program);
    // The launch's program started as `pid`, or (0) did not start, which
    // ends the launch at once. A window of that process that came before
    // this was told ends the launch now.
    void started(const QString& id, std::int64_t pid);

    // Event thread: a launch ends with the first window that is its own, and
    // a window ends one launch only.
    void clientsChanged(const std::vector<xcb_window_t>& added, const std::vector<xcb_window_t>& removed) override;

private:
    struct Launch {
        QString wmClass;
        std::int64_t pid = 0;
        std::uint64_t sequence = 0;  // the order of the launches
    };
    // Whether a launch still waits to hear its process (under mutex_).
    bool awaitsProcess() const;
    void finish(const QString& id);
    // Sends the text as X messages from a window made for it (startup
    // notification's transport: 20-byte pieces, the first of another type).
    void send(const QByteArray& message);

    std::shared_ptr<Connection> conn_;
    xcb_atom_t begin_ = XCB_ATOM_NONE, info_ = XCB_ATOM_NONE, startupId_ = XCB_ATOM_NONE;
    std::mutex mutex_;
    std::map<QString, Launch> launches_;
    // Local windows that came, claimed by no launch, while a launch's process
    // was not known yet: their processes, for started() to look at.
    std::map<xcb_window_t, std::int64_t> unclaimed_;
    std::uint64_t sequence_ = 0;
};

}  // namespace platform::x11
