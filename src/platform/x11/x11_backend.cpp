/*
 * Opens the X display and builds the platform's services over one shared Connection. openDesktop
 * insists on an EWMH manager, waiting up to the given time, while openDisplay only looks once and
 * leaves a late manager to WindowManagerArrival, which listens for the root's check property.
 * makeServices fills the host services first, then gives the connection its dispatcher and
 * application key before any workspace reads windows, and wraps accessibility, workspace and
 * bundles around one shared BadgeDock.
 */
#include "platform/x11/x11_backend.h"

#include <QGuiApplication>
#include <atomic>
#include <xcb/xcb.h>

#include "platform/linux/autostart_login_item.h"
#include "platform/linux/host_backend.h"
#include "platform/linux/power_supply.h"
#include "platform/linux/systemd_session.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_alerts.h"
#include "platform/x11/x11_displays.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_launcher_entry.h"
#include "platform/x11/x11_processes.h"
#include "platform/x11/x11_system.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"

namespace platform::x11 {

std::optional<Services> makeServices(QString* error) { return makeServices(BackendOptions{}, error); }

std::shared_ptr<Connection> openDesktop(const BackendOptions& options, QString* error) {
    auto conn = Connection::open(options.display, error);
    if (!conn) return nullptr;
    // hasWindowManager looks every 20 ms until the wait runs out; a wait of 0 looks once. On
    // failure the only reference is dropped here, which closes the new connection.
    if (!conn->hasWindowManager(options.windowManagerWait)) {
        if (error) *error = QStringLiteral("no EWMH window manager answers on the X display");
        return nullptr;
    }
    return conn;
}

bool qtDisplayConnectionBroken() {
#if QT_CONFIG(xcb)
    const auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // Looks at Qt's connection, not ours: false without the xcb platform or before a Qt
    // application exists.
    return c && xcb_connection_has_error(c);
#else
    return false;
#endif
}

OpenedDisplay openDisplay(const BackendOptions& options, QString* error) {
    OpenedDisplay opened;
    opened.connection = Connection::open(options.display, error);
    // Zero wait means a single look, so a manager still starting leaves managed false; a failed
    // open leaves both fields at their defaults.
    if (opened.connection) opened.managed = opened.connection->hasWindowManager(0);
    return opened;
}

class WindowManagerArrival::Listener : public EventListener {
public:
    Listener(Connection& connection, std::function<void()> answered)
        : conn_(connection), answered_(std::move(answered)) {}

    void xEvent(const xcb_generic_event_t* event) override {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The root's event mask includes property changes, so the manager's announcement arrives
        // here on the event thread.
        if (e->atom == conn_.ewmh()->_NET_SUPPORTING_WM_CHECK) check();
    }

    // Any thread: the constructor's first look may meet the event thread's.
    void check() {
        // The plain load is a cheap early exit; the exchange decides the race between the
        // constructor's look and an event's look, so only the caller that flips false to true runs
        // answered_.
        if (fired_.load() || conn_.answeringManagerCheck() == XCB_WINDOW_NONE) return;
        if (!fired_.exchange(true)) answered_();
    }

private:
    Connection& conn_;
    const std::function<void()> answered_;
    std::atomic<bool> fired_{false};
};

WindowManagerArrival::WindowManagerArrival(std::shared_ptr<Connection> connection, std::function<void()> answered)
    : connection_(std::move(connection)), listener_(std::make_unique<Listener>(*connection_, std::move(answered))) {
    // Listening first: a manager that announces itself after this look is heard.
    connection_->addListener(listener_.get());
    // When a manager already answers, answered_ runs here on the constructing thread rather than
    // the event thread.
    listener_->check();
}

// Off the event thread removeListener waits for a running dispatch, so once it returns no xEvent
// of this listener is in progress before listener_ goes.
WindowManagerArrival::~WindowManagerArrival() { connection_->removeListener(listener_.get()); }

std::optional<Services> makeServices(const BackendOptions& options, QString* error) {
    auto conn = openDesktop(options, error);
    if (!conn) return std::nullopt;
    return makeServices(std::move(conn), options);
}

Services makeServices(std::shared_ptr<Connection> conn, const BackendOptions& options) {
    Services s;
    linux_backend::fillHostServices(s, options.preferencesDirectory);
    // postToMain drops tasks while no dispatcher is set, so it is installed before any service is
    // built.
    conn->setDispatcher(s.dispatcher);
    // Windows are one application by their desktop entry, from the first read on.
    X11Workspace::Options wsOptions;
    wsOptions.entries = std::make_shared<DesktopEntryIndex>(wsOptions.desktopDirectories);
    conn->setApplicationKey([entries = wsOptions.entries](const WindowInfo& info) {
        return X11Workspace::applicationKey(*entries, info);
    });
    auto accessibility = std::make_shared<X11Accessibility>(conn);
    if (s.bundles)
        if (auto id = s.bundles->mainBundleIdentifier()) wsOptions.ownBundleID = *id;
    auto workspace = std::make_shared<X11Workspace>(conn, accessibility, wsOptions);
    // Unread badges: the desktop's launcher entries and urgent windows, seen
    // through the Dock's accessibility tree.
    auto badges = std::make_shared<BadgeDock>(conn, workspace, std::make_shared<LauncherEntries>());
    // One BadgeDock behind all three wrappers, so accessibility, workspace and bundles see the
    // same badges.
    s.accessibility = std::make_shared<BadgeAccessibility>(accessibility, badges);
    s.workspace = std::make_shared<BadgeWorkspace>(workspace, badges);
    s.bundles = std::make_shared<BadgeBundles>(s.bundles, badges);
    s.windowServer = std::make_shared<X11WindowServer>(conn);
    s.displays = std::make_shared<X11Displays>(conn);
    s.hotKeys = std::make_shared<X11HotKeys>(conn);
    s.application = std::make_shared<X11Application>(conn);
    s.session = std::make_shared<linux_backend::SystemdSession>(options.sessionCommandFolder,
                                                               qEnvironmentVariable("XDG_SESSION_ID"));
    s.alerts = std::make_shared<DialogAlerts>(conn);
    s.processes = std::make_shared<DesktopProcesses>(s.processes);
    s.loginItems = linux_backend::AutostartLoginItems::forCurrentUser();
    s.powerSources = std::make_shared<linux_backend::PowerSupplySources>();
    s.updater = nullptr;
    s.compositor = std::make_shared<X11Compositor>(conn);
    // The same class watching a second selection, built from systemTraySelection plus the screen
    // number.
    s.systemTray = std::make_shared<X11Compositor>(conn, systemTraySelection);
    // A Linux desktop has no Dock to hide or give back, its window manager
    // and terminals own Alt+Space and Ctrl+D, and a tab there is never a
    // top-level window: windows at one frame are windows a person reaches.
    s.desktop.hasDock = false;
    s.desktop.isMac = false;
    s.desktop.shortcutStyle = ShortcutStyle::words;
    s.desktop.tabsShareFrames = false;
    return s;
}

}  // namespace platform::x11
