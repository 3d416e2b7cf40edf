/*
 * Test helpers for driving the program on the shared X session, built on direct xcb queries. The
 * fixture's SetUp opens a connection to that session, launch starts the program as a child with an
 * environment rooted in a temporary home and waits for its bar, and TearDown stops the child
 * before dropping the terminals. The other members find the bar, the settings window, pop-ups,
 * task buttons and shortcut grabs by querying the server, and they poll through conn->waitUntil
 * with the shared patience. screenImage and the preference writers are free functions that tests
 * with their own desktop use too.
 */
#include "x11_program.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "support/test_files.h"

namespace x11test {

using platform::x11::WindowInfo;

namespace {
// xcb replies are allocated with malloc, so each one is owned here and released with std::free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Whether a client holds the shortcut: another client's grab of it is then refused.
bool holdsShortcut(platform::x11::Connection& conn, const std::string& keys) {
    // Parts are split on '+': modifier names OR into the mask and any other part sets the keysym,
    // so a later key overrides an earlier one. For example, "ctrl+space" gives the Control mask
    // with keysym 0x20, and an unknown multi-letter part throws.
    std::uint16_t modifiers = 0;
    std::uint32_t keysym = 0;
    std::string_view rest(keys);
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        // When no '+' is left, rest becomes empty, so the loop ends after the last part.
        rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
        if (part == "ctrl") modifiers |= XCB_MOD_MASK_CONTROL;
        else if (part == "alt") modifiers |= XCB_MOD_MASK_1;
        else if (part == "shift") modifiers |= XCB_MOD_MASK_SHIFT;
        else if (part == "super") modifiers |= XCB_MOD_MASK_4;
        else if (part == "space") keysym = 0x20;
        else if (part.size() == 1) keysym = std::uint8_t(part[0]);  // Latin-1 keysyms are the characters
        else throw std::invalid_argument("unknown key " + std::string(part));
    }
    xcb_connection_t* c = conn.xcb();
    const xcb_keycode_t keycode = keycodeOf(c, keysym);
    // A keysym with no keycode on this server cannot be grabbed by anyone, so it counts as not
    // held.
    if (!keycode) return false;
    // The server is the probe's alone while it grabs and lets go, so the
    // program's own grab never meets it.
    xcb_grab_server(c);
    // The request is checked so that the Access error a held grab causes comes back here instead
    // of reaching the event queue.
    xcb_generic_error_t* err = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, conn.root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Only an Access error means another client holds the key; no error or any other error counts
    // as free.
    const bool taken = err && err->error_code == XCB_ACCESS;
    std::free(err);
    // When the probe's own grab succeeded, it is released while the server is still grabbed, so
    // the probe leaves no grab behind.
    if (!taken) xcb_ungrab_key(c, keycode, conn.root(), modifiers);
    xcb_ungrab_server(c);
    xcb_flush(c);
    return taken;
}

}  // namespace

// Reads the rectangle from the root in ZPixmap format with all planes. Only depth 24 with 4 bytes
// per pixel is accepted, so a 32x48 region needs at least 6144 bytes; a missing or short reply
// gives a null image.
QImage screenImage(xcb_connection_t* c, xcb_window_t root, const QRect& r) {
    Reply<xcb_get_image_reply_t> img(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(r.x()), std::int16_t(r.y()),
                                          std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u),
                            nullptr),
        &std::free);
    if (!img || img->depth != 24) return {};
    const int bytes = xcb_get_image_data_length(img.get());
    if (bytes < r.width() * r.height() * 4) return {};
    QImage out(xcb_get_image_data(img.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32);
    // The QImage only wraps the reply's buffer, which is freed on return, so a deep copy is
    // returned.
    return out.copy();
}

// Wraps the given plist entries in a dict and writes them as app.quorvel.Quorvel.plist in the
// directory.
bool writeSettings(const QString& preferencesDirectory, const char* entries) {
    return writeFile(QDir(preferencesDirectory).filePath(QStringLiteral("app.quorvel.Quorvel.plist")),
                     QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n") +
                         entries + "\n</dict></plist>\n");
}

// Writes the three dock keys as already answered: setup completed, manage enabled and coexist mode
// moveRight.
bool seedFirstRunAnswered(const QString& preferencesDirectory) {
    return writeSettings(preferencesDirectory, "<key>dockSetupCompleted</key><true/>\n"
                                               "<key>dockManageEnabled</key><true/>\n"
                                               "<key>dockCoexistMode</key><string>moveRight</string>");
}

void ProgramTest::SetUp() {
    ASSERT_TRUE(Session::shared().isRunning());
    conn = openSessionConnection();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(home.isValid());
}

// The child is stopped before the terminals are dropped.
void ProgramTest::TearDown() {
    if (app) app->stop();
    terminals.clear();
}

std::string ProgramTest::binary() { return QCoreApplication::applicationDirPath().toStdString() + "/../quorvel"; }

// The Quorvel home, XDG config, data and runtime directories all live in the one temporary home,
// and QUORVEL_SESSION_COMMANDS is set to empty.
std::vector<std::string> ProgramTest::programEnvironment(const QString& home) {
    const std::string h = home.toStdString();
    std::vector<std::string> env{"QT_QPA_PLATFORM=xcb",          "QUORVEL_HOME=" + h,    "XDG_CONFIG_HOME=" + h + "/config",
                                 "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h, "QUORVEL_SESSION_COMMANDS="};
    // No session bus but one a test starts: without an address, Qt's
    // accessibility bridge has libdbus fork an autolaunch out of the threaded
    // program, and a child forked while a sanitizer's allocator lock is held
    // hangs the start.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + h + "/no-session-bus");
    return env;
}

// Repeats act only while nothing at all happens on the desktop during the wait. If done fails but
// any event arrived, it returns false at once rather than acting again, and after tries silent
// attempts it gives up.
bool ProgramTest::repeatUntil(const std::function<void()>& act, const std::function<bool()>& done, int tries) {
    for (int i = 0; i < tries; ++i) {
        // A connection of its own sees whether anything happens on the
        // desktop meanwhile; a broken one counts as a stir.
        xcb_connection_t* c = xcb_connect(Session::shared().display().c_str(), nullptr);
        if (!xcb_connection_has_error(c)) {
            const std::uint32_t mask =
                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // in force before `act`
        }
        act();
        const bool ok = conn->waitUntil(done, patience);
        // A single queued event is enough to count as a stir.
        xcb_generic_event_t* ev = xcb_poll_for_event(c);
        const bool stirred = ev || xcb_connection_has_error(c);
        std::free(ev);
        xcb_disconnect(c);
        if (ok || stirred) return ok;
    }
    return false;
}

// Any earlier child is stopped first. The extra variables come after the defaults, and success
// means the bar window exists within patience.
bool ProgramTest::launch(const std::vector<std::string>& extraEnvironment) {
    if (app) app->stop();
    app = std::make_unique<Child>();
    std::vector<std::string> environment = programEnvironment(home.path());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    if (!app->start({binary()}, Session::shared().display(), environment)) return false;
    return conn->waitUntil([&] { return bar().exists; }, patience);
}

bool ProgramTest::isBar(const WindowInfo& info) { return info.hasType(conn->ewmh()->_NET_WM_WINDOW_TYPE_DOCK); }

// Without a started child this is an empty WindowInfo.
WindowInfo ProgramTest::bar() {
    return app ? clientOf(*conn, app->pid(), [&](const WindowInfo& info) { return isBar(info); }) : WindowInfo{};
}

// The first four _NET_WORKAREA values are x, y, width and height, so the area ends at the bar when
// y plus height equals barTop; for example, y 0 and height 1000 match only a barTop of 1000.
bool ProgramTest::workAreaEndsAtBar() {
    const auto area = cardinals(conn->root(), conn->ewmh()->_NET_WORKAREA);
    return area.size() >= 4 && area[1] + area[3] == std::uint32_t(barTop);
}

// Any normal or dialog window of the child that is neither the bar nor titled "Quorvel Start".
WindowInfo ProgramTest::settingsWindow() {
    auto* e = conn->ewmh();
    auto isSettings = [&](const WindowInfo& info) {
        return (info.hasType(e->_NET_WM_WINDOW_TYPE_NORMAL) || info.hasType(e->_NET_WM_WINDOW_TYPE_DIALOG)) &&
               !isBar(info) && info.title != QStringLiteral("Quorvel Start");
    };
    return app ? clientOf(*conn, app->pid(), isSettings) : WindowInfo{};
}

// The pointer moves relative to the bar window, 8 pixels below its top.
void ProgramTest::pointAtBar(int x) {
    xdotool({"mousemove", "--window", std::to_string(bar().window), std::to_string(x), "8"});
}

// Right-clicks an empty part of the bar and then clicks 40 by 14 pixels into the first pop-up. It
// succeeds only once the menu has closed and a settings window exists, and is active when active
// is set.
WindowInfo ProgramTest::openSettingsFromBar(bool active) {
    auto opened = [&] {
        const auto settings = settingsWindow();
        return settings.exists && (!active || conn->activeWindow() == settings.window);
    };
    pointAtBar(700);
    xdotool({"click", "3"});
    if (!conn->waitUntil([&] { return !popups().empty(); }, patience)) return {};
    const QRect menu = popups().front();
    xdotool({"mousemove", std::to_string(menu.x() + 40), std::to_string(menu.y() + 14)});
    xdotool({"click", "1"});
    return conn->waitUntil([&] { return popups().empty() && opened(); }, patience) ? settingsWindow() : WindowInfo{};
}

// Children of the root report root coordinates, so the geometries can be used directly as screen
// rectangles.
std::vector<QRect> ProgramTest::popups() {
    std::vector<QRect> out;
    xcb_connection_t* c = conn->xcb();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, conn->root()), nullptr), &std::free);
    if (!tree || !app) return out;
    auto* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        // Menus and tool tips are override-redirect and bypass the window manager, so only mapped
        // windows of that kind are considered.
        if (!attrs || !attrs->override_redirect || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // Qt marks every window of its process with the pid, its tool tips
        // as such, and its pop-ups as belonging to another of its windows;
        // the tray icon's window, mapped before a host embeds it, belongs to
        // none.
        const WindowInfo info = conn->windowInfo(children[i]);
        if (info.processID != app->pid() || info.hasType(conn->ewmh()->_NET_WM_WINDOW_TYPE_TOOLTIP) ||
            cardinals(children[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).empty())
            continue;
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr),
                                          &std::free);
        if (!g) continue;
        out.emplace_back(g->x, g->y, g->width, g->height);
    }
    return out;
}

// A button is taken as drawn once the 32-pixel-wide slice centred on x differs from the same slice
// of the empty strip, with 8 pixels trimmed above and below.
bool ProgramTest::waitForTaskButton(int x) {
    // An empty stretch of the strip, right of the few buttons these tests make.
    const int empty = 700;
    const auto slice = [&](int left) {
        return screenImage(conn->xcb(), conn->root(), QRect(left - 16, barTop + 8, 32, barHeight - 16));
    };
    return conn->waitUntil(
        [&] {
            const QImage slot = slice(x), background = slice(empty);
            return !slot.isNull() && !background.isNull() && slot != background;
        },
        patience);
}

bool ProgramTest::isActiveTaskButton(int x) {
    // Near the top edge, above icon and name, the active button is filled with
    // the selection colour, the others and the empty strip with the bar's.
    const auto pixel = [&](int left) {
        const QImage img = screenImage(conn->xcb(), conn->root(), QRect(left, barTop + 7, 1, 1));
        return img.isNull() ? QColor() : img.pixelColor(0, 0);
    };
    // A button counts as active when the red and blue differences from the empty strip add up to
    // more than 12.
    const QColor fill = pixel(x), bar = pixel(700);
    return fill.isValid() && bar.isValid() &&
           std::abs(fill.blue() - bar.blue()) + std::abs(fill.red() - bar.red()) > 12;
}

bool ProgramTest::waitForActiveTaskButton(int x) {
    return conn->waitUntil([&] { return isActiveTaskButton(x); }, patience);
}

// Polls the grab probe until its answer matches held, so this can wait for a shortcut to be taken
// or released.
bool ProgramTest::waitForShortcut(const std::string& keys, bool held, double timeoutSeconds) {
    return conn->waitUntil([&] { return holdsShortcut(*conn, keys) == held; }, timeoutSeconds);
}

// Reads at most 16 32-bit items from offset 0. The value length is in bytes here, hence the
// division by 4, and a failed request gives an empty vector.
std::vector<std::uint32_t> ProgramTest::cardinals(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn->xcb(), xcb_get_property(conn->xcb(), 0, window, atom, type, 0, 16),
                               nullptr),
        &std::free);
    if (!r) return {};
    auto* p = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return {p, p + xcb_get_property_value_length(r.get()) / 4};
}

// Throws when no xterm could be opened; the fixture keeps the terminal until TearDown clears the
// list.
Terminal& ProgramTest::terminal(const std::string& geometry, const std::string& title, const std::string& cls) {
    terminals.push_back(openTerminal(*conn, geometry, title, cls));
    if (!terminals.back()) throw std::runtime_error("no xterm");
    return *terminals.back();
}

}  // namespace x11test
