// What depends on the window manager, checked under the managers where it
// went wrong: each test runs a fresh X server with that manager in its stock
// configuration (skipped, saying so, where the manager is not installed).
#include <QHash>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <gtest/gtest.h>

#include "platform/accessibility.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_connection.h"
#include "services/global_hot_key_monitor.h"
#include "settings/general_pane.h"
#include "support/recording_log.h"
#include "support/test_files.h"
#include "x11_bare_client.h"
#include "x11_program.h"
#include "x11_top_levels.h"

using namespace platform;
using namespace x11test;
namespace names = platform::ax::names;

namespace {

class ManagerTest;
// A check and a manager where it went wrong.
struct ManagerCase {
    const char* check;
    const char* manager;
    void (ManagerTest::*run)();
};
void PrintTo(const ManagerCase& c, std::ostream* os) { *os << c.check << " under " << c.manager; }

// The manager's session comes up before the fixture connects to it.
class ManagerTest : public ProgramTest, public ::testing::WithParamInterface<ManagerCase> {
protected:
    void SetUp() override {
        session_ = std::make_unique<ManagerSession>(GetParam().manager);
        if (!session_->skipReason.empty()) GTEST_SKIP() << session_->skipReason;
        ASSERT_TRUE(session_->error.empty()) << session_->error;
        ProgramTest::SetUp();
        ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-fixture.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Quorvel Fixture\nExec=xterm\n"
                              "StartupWMClass=QuorvelFixture\n"));
        ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-missing.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Missing Program\nExec=quorvel-no-such-program\n"));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        conn.reset();
        if (backendInstalled_) platform::uninstall();
        session_.reset();
    }
    bool is(const char* manager) const { return std::string(GetParam().manager) == manager; }

    // The bar's _NET_WM_STRUT_PARTIAL; twelve zeros when unset.
    std::vector<std::uint32_t> strut() {
        auto v = cardinals(bar().window, conn->ewmh()->_NET_WM_STRUT_PARTIAL);
        return v.size() == 12 ? v : std::vector<std::uint32_t>(12, 0);
    }
    bool reservesTheBottom() {
        const auto v = strut();
        return bar().exists && v[2] == 0 && v[3] == std::uint32_t(barHeight);
    }
    bool shown(xcb_window_t w) {
        const auto info = conn->windowInfo(w);
        return info.viewable && !info.hasState(conn->ewmh()->_NET_WM_STATE_HIDDEN);
    }
    // The listed bar, else a viewable one among the top-level windows and
    // the manager's frames' children: i3 and herbstluftwm list no dock.
    x11::WindowInfo bar() override {
        if (auto listed = ProgramTest::bar(); listed.exists) return listed;
        x11::WindowInfo found;
        auto walk = [&](xcb_window_t parent, int depth, auto& self) -> void {
            auto* tree = xcb_query_tree_reply(conn->xcb(), xcb_query_tree(conn->xcb(), parent), nullptr);
            for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found.exists; ++i) {
                const xcb_window_t child = xcb_query_tree_children(tree)[i];
                const auto info = conn->windowInfo(child);
                if (info.viewable && app && info.processID == app->pid() && isBar(info)) found = info;
                else if (depth > 0) self(child, depth - 1, self);
            }
            std::free(tree);
        };
        walk(conn->root(), 1, walk);
        return found;
    }
    // A slice of the bar's own area (fvwm frames it with a title bar) centred
    // at x; drawn when it differs from the empty strip's.
    QImage barSlice(int x, int top, int width, int height) {
        const Rect f = bar().clientArea;
        return screenImage(conn->xcb(), conn->root(),
                           QRect(int(f.minX()) + x - width / 2, int(f.minY()) + top, width, height));
    }
    bool drawnAt(int x, int top, int width, int height) {
        const QImage drawn = barSlice(x, top, width, height), empty = barSlice(700, top, width, height);
        return !drawn.isNull() && !empty.isNull() && drawn != empty;
    }

public:
    void restoreOver(bool takeOver);
    void restore() { restoreOver(false); }
    void restoreTakeOver() { restoreOver(true); }
    void fullScreen();
    void settingsPlacement();
    void startMenu();
    void dock();
    void shortcutOver(bool takeOver);
    void shortcut() { shortcutOver(false); }
    void shortcutTakeOver() { shortcutOver(true); }
    void clickAfterTakeOver();
    // again: a second press of the shortcut; showDesktop: Super+D over the open menu.
    // rowMenu*: a row's context menu opened and closed with Escape first;
    // grabbed: another client holds the keyboard as the menu opens.
    enum class Menu {
        running, minimised, escape, fresh, held, again, showDesktop, rowMenuRunning, rowMenuEscape, grabbed, clicked,
        barClick
    };
    void menuOver(Menu how);
    void launchShown() { menuOver(Menu::running); }
    void launchMinimised() { menuOver(Menu::minimised); }
    void escape() { menuOver(Menu::escape); }
    void launchNew() { menuOver(Menu::fresh); }
    void heldShortcut() { menuOver(Menu::held); }
    void shortcutAgain() { menuOver(Menu::again); }
    void showDesktopOverMenu() { menuOver(Menu::showDesktop); }
    void rowMenuRunning() { menuOver(Menu::rowMenuRunning); }
    void rowMenuEscape() { menuOver(Menu::rowMenuEscape); }
    void grabbedOpen() { menuOver(Menu::grabbed); }
    void clickEscape() { menuOver(Menu::clicked); }
    void barClick() { menuOver(Menu::barClick); }
    void sameFrame();
    void lateIcon();
    void alertOverBar();

private:
    bool hasFocus(xcb_window_t window);
    bool typesInto(xcb_window_t window);

    std::unique_ptr<ManagerSession> session_;
    bool backendInstalled_ = false;
};

// A minimised window comes back within the write's own wait, and so do the
// windows of an application shown again; some managers ignore a map request
// for a minimised window, or let it spoil the activation after it. Checked
// through the live backend of this process. A manager that takes over may
// restore otherwise than the one before, by a map request alone.
void ManagerTest::restoreOver(bool takeOver) {
    ASSERT_EQ(installLiveBackend(home.path()), "");
    backendInstalled_ = true;
    conn->setDispatcher(platform::installed().dispatcher);
    Terminal& terminal = this->terminal("80x24+200+200");
    const xcb_window_t window = terminal.window;
    // awesome unmaps a minimised window's frame alone: the window's own state tells there.
    const auto back = [&] {
        return takeOver ? !conn->windowInfo(window).hasState(conn->ewmh()->_NET_WM_STATE_HIDDEN) : shown(window);
    };
    const ax::Element w = x11::X11Accessibility(conn).windowElement(window, terminal.pid());
    ASSERT_EQ(ax::api().setAttribute(w, names::minimized, true), ax::Error::success);
    ASSERT_TRUE(conn->waitUntil([&] { return !back(); }, patience));
    EXPECT_EQ(ax::api().setAttribute(w, names::minimized, false), ax::Error::success)
        << "the manager did not restore the window while the write waited";
    EXPECT_TRUE(conn->waitUntil(back, patience));
    if (takeOver) {
        std::string error;
        ASSERT_TRUE(x11test::Session::shared().replaceWindowManager("awesome-restoring-by-map", error)) << error;
        ASSERT_EQ(ax::api().setAttribute(w, names::minimized, true), ax::Error::success);
        ASSERT_TRUE(conn->waitUntil([&] { return !back(); }, patience));
        EXPECT_EQ(ax::api().setAttribute(w, names::minimized, false), ax::Error::success)
            << "the manager that took over did not restore the window while the write waited";
        EXPECT_TRUE(conn->waitUntil(back, patience));
        return;
    }

    const std::int32_t pid = terminal.pid();
    // The backend's own view has the window back before it hides it again.
    ASSERT_TRUE(pumpUntil(
        [&] {
            ax::Value v;
            return ax::api().copyAttribute(w, names::minimized, v) == ax::Error::success && !ax::as<bool>(v).value_or(true);
        },
        patience));
    ASSERT_TRUE(pumpUntil([&] { return workspace().hide(pid); }, patience));
    ASSERT_TRUE(conn->waitUntil([&] { return !shown(window); }, patience));
    // The backend follows up an unanswered request on the main queue.
    ASSERT_TRUE(workspace().unhide(pid));
    EXPECT_TRUE(pumpUntil([&] { return shown(window); }, patience)) << "the manager kept the hidden window away";
    // Shown again before the manager has finished hiding it.
    ASSERT_TRUE(workspace().hide(pid));
    ASSERT_TRUE(workspace().unhide(pid));
    EXPECT_TRUE(pumpUntil([&] { return shown(window); }, patience)) << "the manager kept away a window shown again at once";
}

// A window going full screen hides the bar and leaving it brings the bar
// back, reserving the bottom again: KWin holds a shown bar's frame at the
// top left for a moment, and a strip reserved from there stayed at the top.
void ManagerTest::fullScreen() {
    Terminal& t = terminal("80x24+100+100");
    auto* e = conn->ewmh();
    // KWin's transient position came in about half the exits; elsewhere one round shows it.
    const int rounds = is("kwin") || is("mutter") ? 4 : 1;
    for (int round = 0; round < rounds; ++round) {
        setWindowState(*conn, t.window, true, e->_NET_WM_STATE_FULLSCREEN, XCB_ATOM_NONE, 1);
        // Within the full-screen poll, whether a state change or the poll notices it.
        ASSERT_TRUE(conn->waitUntil([&] { return !bar().exists; }, patience))
            << "round " << round << ": the bar stayed (window full screen: "
            << conn->windowInfo(t.window).hasState(e->_NET_WM_STATE_FULLSCREEN) << ", frame "
            << conn->windowInfo(t.window).frame().width() << "x" << conn->windowInfo(t.window).frame().height() << ")";
        setWindowState(*conn, t.window, false, e->_NET_WM_STATE_FULLSCREEN, XCB_ATOM_NONE, 1);
        ASSERT_TRUE(conn->waitUntil([&] { return bar().exists; }, patience)) << "round " << round << ": no bar came back";
        EXPECT_TRUE(conn->waitUntil([&] { return reservesTheBottom(); }, patience))
            << "round " << round << ": the strut is not at the bottom (top " << strut()[2] << ", bottom " << strut()[3]
            << ")";
    }
}

// The settings window is centred with the frame its manager gives it, also
// when that frame is told only after the window is up (checked where the
// manager leaves the placing to it: all but herbstluftwm); tiling managers
// float it at no less than its minimum size.
void ManagerTest::settingsPlacement() {
    const auto settings = openSettingsFromBar(false);
    ASSERT_TRUE(settings.exists) << "\"Settings…\" opened no window";
    auto offCentre = [&] {
        const Rect f = conn->windowInfo(settings.window).frame();
        // On the display (the bar's own strip is not taken from it), or on
        // the work area above the bar.
        return std::max(std::abs(f.midX() - x11test::Session::width / 2.0),
                        std::min(std::abs(f.midY() - x11test::Session::height / 2.0), std::abs(f.midY() - barTop / 2.0)));
    };
    if (!is("herbstluftwm")) {
        EXPECT_TRUE(conn->waitUntil([&] { return offCentre() <= 2; }, patience)) << offCentre() << " px off centre";
    }
    auto size = [&] { return conn->windowInfo(settings.window).clientArea.size; };
    if (is("i3") || is("herbstluftwm")) {
        EXPECT_TRUE(conn->waitUntil([&] { return size().width >= 720 && size().height >= 470; }, patience))
            << "tiled to " << size().width << "x" << size().height;
    }
}

// The start button's first click over another application's window opens
// the menu above the button with the keyboard, and it stays open: a menu
// the manager took first and let go of again handed that window the
// activation (i3, herbstluftwm), or was left at the top-left (herbstluftwm),
// or opened at the bottom while awesome had put the bar at the top.
void ManagerTest::startMenu() {
    Terminal& t = terminal("80x24+100+100");
    ASSERT_TRUE(conn->waitUntil([&] { return keyboardFocus(*conn) == t.window; }, patience));
    pointAtBar(20);
    xdotool({"click", "1"});
    auto menu = [&] { return startMenuOf(*conn, app->pid()); };
    ASSERT_TRUE(conn->waitUntil([&] { return startMenuHasKeyboard(*conn, app->pid()); }, patience))
        << "the first click opened no menu with the keyboard";
    const xcb_window_t opened = menu().window;
    EXPECT_FALSE(conn->waitUntil(
        [&] { return menu().window != opened || !startMenuHasKeyboard(*conn, app->pid()); }, 1.0))
        << "the menu lost the keyboard to " << keyboardFocus(*conn);
    // Beside the bar where the manager put it: awesome moves it below its
    // own panel at the top.
    const Rect f = conn->windowInfo(opened).frame(), b = bar().frame();
    const bool barAtTop = b.midY() < x11test::Session::height / 2.0;
    EXPECT_TRUE(f.minX() >= b.minX() && f.minX() < b.minX() + 40 &&
                (barAtTop ? f.minY() >= b.maxY() - 1 && f.minY() <= b.maxY() + 40
                          : f.maxY() <= b.minY() + 1 && f.maxY() >= b.minY() - 40))
        << "start menu at " << f.minX() << "," << f.minY() << ", bar at " << b.minX() << "," << b.minY();
}

// A bar is a dock: no title bar, nothing it is transient for, its strip
// at the bottom even under a manager that places dialogs itself, and its
// whole frame on the display under a manager whose stock configuration
// frames every dock (fvwm gives tint2 a title bar too).
void ManagerTest::dock() {
    auto undecorated = [&] {
        const auto b = bar();
        // A border is the manager's look; a title bar is not for a dock.
        return b.exists && (is("fvwm") || (b.decoration.top < 4 && b.decoration.bottom < 4));
    };
    EXPECT_TRUE(conn->waitUntil(undecorated, patience))
        << "decoration top " << bar().decoration.top << ", at y " << bar().frame().minY();
    auto onScreen = [&] { return bar().frame().minY() >= 0 && bar().frame().maxY() <= x11test::Session::height; };
    EXPECT_TRUE(conn->waitUntil(onScreen, patience))
        << "frame from y " << bar().frame().minY() << " to " << bar().frame().maxY();
    // Qt marks the bar transient as it maps it; the hint goes right after.
    EXPECT_TRUE(conn->waitUntil(
        [&] { return cardinals(bar().window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).empty(); }, patience))
        << "the bar is marked transient";
}

// The default shortcuts, registered as at start-up, are in force where
// presses of them reach us, and otherwise refused with a plain log line and
// the General pane's warning: mutter and icewm grab the Super key alone, so
// while it is held every key goes to them although our own grab of the
// combination is granted; awesome holds Super+Space, openbox Super+D. fvwm takes
// the right-hand Super key alone, which leaves the left one working. A manager
// that takes over is asked for them again: mutter's Super key took them from
// under openbox unnoticed, and after mutter openbox's free Super+Space stayed off.
void ManagerTest::shortcutOver(bool takeOver) {
    auto log = std::make_shared<RecordingLog>();
    ASSERT_EQ(installLiveBackend(home.path(), [&](platform::Services& s) { s.log = log; }), "");
    backendInstalled_ = true;
    auto& monitor = services::GlobalHotKeyMonitor::shared();
    int opened = 0;
    monitor.start([&] { ++opened; }, [] {});
    monitor.setLastRegistrationFailed(!monitor.registerCombo(services::HotKeyCombo::defaultStartMenu(), true, false));
    monitor.setLastMinimizeAllRegistrationFailed(
        !monitor.registerCombo(services::HotKeyCombo::defaultMinimizeAll(), true, true));
    const std::string now = !takeOver ? GetParam().manager : is("openbox") ? "mutter" : "openbox";
    const auto is = [&](const char* manager) { return now == manager; };
    std::string error;
    if (takeOver) log->take();
    ASSERT_TRUE(!takeOver || x11test::Session::shared().replaceWindowManager(now, error)) << error;
    const bool inForce = is("openbox") || is("fvwm"), minimizeAllTaken = is("openbox") || is("mutter") || is("icewm");
    QStringList refused;
    if (!inForce)
        refused << QStringLiteral("Quorvel: Super+Space is taken by another program (often the window manager), so the "
                                  "shortcut to open the Start menu is off. Choose another one in Settings > General > "
                                  "Start Menu.");
    if (minimizeAllTaken)
        refused << QStringLiteral("Quorvel: Super+D is taken by another program (often the window manager), so the "
                                  "shortcut to minimize all windows is off. Choose another one in Settings > Task Bar > "
                                  "Show Desktop.");
    pumpUntil([&] { return log->all().size() >= refused.size(); });
    EXPECT_EQ(log->all().join(u'\n').toStdString(), refused.join(u'\n').toStdString());
    EXPECT_EQ(monitor.lastMinimizeAllRegistrationFailed(), minimizeAllTaken);
    EXPECT_EQ(monitor.lastRegistrationFailed(), !inForce) << "registered, but the manager takes its presses first";
    GeneralPane pane;
    pane.show();
    EXPECT_EQ(pane.shortcutWarning()->isVisible(), !inForce) << "the General pane's \"in use\" warning";
    EXPECT_TRUE(!inForce || (xdotool({"key", "super+space"}) && pumpUntil([&] { return opened == 1; })))
        << "the press never reached the shortcut";
    monitor.stop();
}

// The active task button minimises its window after icewm took over from
// openbox: icewm's task bar, made as it started, covered the lower half of ours.
void ManagerTest::clickAfterTakeOver() {
    if (QStandardPaths::findExecutable(QStringLiteral("icewm")).isEmpty() ||
        qEnvironmentVariable("QUORVEL_SKIP_WINDOW_MANAGERS").split(u' ').contains(QStringLiteral("icewm")))
        GTEST_SKIP() << "icewm is not installed here (Debian package icewm)";
    Terminal& t = terminal("80x24+300+100");
    std::string error;
    ASSERT_TRUE(x11test::Session::shared().replaceWindowManager("icewm", error)) << error;
    activateWindow(*conn, t.window);
    ASSERT_TRUE(waitForActiveTaskButton(78));
    xdotool({"mousemove", "--window", std::to_string(bar().window), "78", std::to_string(barHeight / 2)});
    auto underPointer = [&] {
        xcb_window_t w = conn->root(), child = w;
        while (child != XCB_WINDOW_NONE) {
            auto* p = xcb_query_pointer_reply(conn->xcb(), xcb_query_pointer(conn->xcb(), w = child), nullptr);
            child = p ? p->child : xcb_window_t(XCB_WINDOW_NONE);
            std::free(p);
        }
        return w;
    };
    ASSERT_TRUE(conn->waitUntil([&] { return underPointer() == bar().window; }, patience))
        << "the bar's task button is covered by " << underPointer();
    xdotool({"click", "1"});
    EXPECT_TRUE(conn->waitUntil([&] { return !shown(t.window); }, patience)) << "the click minimised nothing";
}

// Whether the keyboard focus is on the window or on one of its own.
bool ManagerTest::hasFocus(xcb_window_t window) {
    xcb_window_t w = keyboardFocus(*conn);
    while (w != XCB_WINDOW_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != conn->root() && w != window) {
        auto* tree = xcb_query_tree_reply(conn->xcb(), xcb_query_tree(conn->xcb(), w), nullptr);
        w = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
    }
    return w == window && w != XCB_WINDOW_NONE;
}

// Whether a key typed now reaches the window or one of its own: the press
// comes to the test too, as key presses are no one client's (unless grabbed).
bool ManagerTest::typesInto(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(x11test::Session::shared().display().c_str(), nullptr);
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    std::vector<xcb_window_t> todo{window};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        xcb_change_window_attributes(c, todo[i], XCB_CW_EVENT_MASK, &mask);
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, todo[i]), nullptr);
        for (int k = 0; tree && k < tree->children_len; ++k) todo.push_back(xcb_query_tree_children(tree)[k]);
        std::free(tree);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // selected before the press
    xdotool({"key", "x"});
    const bool arrived = conn->waitUntil([&] {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        const bool key = e && (e->response_type & 0x7f) == XCB_KEY_PRESS;
        std::free(e);
        return key;
    }, patience);
    xcb_disconnect(c);
    return arrived;
}

// Choosing in the start menu an application that runs already brings its
// window forward, a minimised one too. The window the person last typed in
// keeps the focus from a request without a time (mutter, openbox), and the
// focus the closing menu gave back could win over the activation.
// The keyboard goes there, and to an application the menu starts; closing
// it leaves the keyboard where it was (xfwm4 put it on no window). xfwm4, i3 and jwm focus with
// the time of the last event they saw, which the menu's focus change outdated: typed keys count.
// Held past the repeat delay, the shortcut opens the menu once: each repeat toggled it, then
// typed a space each. The shortcuts act while the menu holds the keyboard: a second press
// closes it, Super+D minimises every window (and the menu goes). The keyboard goes where a person
// expects after a row's context menu closed with Escape (it went back to the focus, or the menu
// took the focus), and when another client held the keyboard as the menu opened (the menu took
// the focus dated now). A click on the bar leaves the keyboard in the application: awesome
// focused a bar that offered to take the focus, and the menu then gave the keyboard back to it.
void ManagerTest::menuOver(Menu how) {
    const bool hide = how == Menu::minimised, showDesktop = how == Menu::showDesktop;
    const bool escape = how == Menu::escape || how == Menu::rowMenuEscape || how == Menu::clicked;
    Child xset;
    ASSERT_TRUE(how != Menu::held ||
                (xset.start({"xset", "r", "rate", "200", "30"}, x11test::Session::shared().display()) &&
                 xset.waitForExit(patience)));
    // The fixture entry's own terminal: any xterm would be another entry's.
    const bool running =
        hide || showDesktop || how == Menu::running || how == Menu::rowMenuRunning || how == Menu::grabbed;
    Terminal* t = running ? &terminal("80x24+300+100", "quorvel-test", "QuorvelFixture") : nullptr;
    OwnWindow other(500, 300, 200, 150);
    ASSERT_TRUE(waitForClient(*conn, other.window()));
    if (hide) conn->askToMinimize(t->window);
    activateWindow(*conn, other.window());
    const auto ready = [&] { return conn->activeWindow() == other.window() && hasFocus(other.window()); };
    ASSERT_TRUE(conn->waitUntil([&] { return ready() && (!t || shown(t->window) != hide); }, patience));
    // The person has just typed in the other window.
    xcb_ewmh_set_wm_user_time(conn->ewmh(), other.window(), conn->serverTime());
    conn->flush();
    if (how == Menu::barClick) {
        // On the bar's empty end; the manager's handling of the click is over once it has
        // carried out a request sent after it.
        pointAtBar(700);
        xdotool({"click", "1"});
        setWindowState(*conn, other.window(), true, conn->ewmh()->_NET_WM_STATE_STICKY);
        ASSERT_TRUE(conn->waitUntil(
            [&] { return conn->windowInfo(other.window()).hasState(conn->ewmh()->_NET_WM_STATE_STICKY); }, patience));
        EXPECT_TRUE(hasFocus(other.window())) << "focus on " << keyboardFocus(*conn);
        EXPECT_TRUE(typesInto(other.window())) << "typing went elsewhere (focus on " << keyboardFocus(*conn) << ")";
        return;
    }
    auto menu = [&] { return startMenuOf(*conn, app->pid()); };
    pointAtBar(20);
    // Another client's grab of the keyboard, let go of once the menu is up.
    xcb_connection_t* holder = nullptr;
    if (how == Menu::grabbed) {
        holder = xcb_connect(x11test::Session::shared().display().c_str(), nullptr);
        auto* g = xcb_grab_keyboard_reply(holder,
                                          xcb_grab_keyboard(holder, 0, conn->root(), XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                          nullptr);
        const bool held = g && g->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(g);
        ASSERT_TRUE(held) << "the test could not take the keyboard";
    }
    // By the shortcut, held down as a person's is while the menu opens; under mutter by the button.
    const bool byKey = !is("mutter") && how != Menu::grabbed && how != Menu::clicked;
    if (holder) {
        xdotool({"click", "1"});
        const bool opened = conn->waitUntil([&] { return menu().exists; }, patience);
        xcb_ungrab_keyboard(holder, XCB_CURRENT_TIME);
        xcb_disconnect(holder);
        ASSERT_TRUE(opened) << "the click opened no menu";
    }
    ASSERT_TRUE(repeatUntil([&] { if (how != Menu::grabbed) xdotool({byKey ? "keydown" : "click", byKey ? "super+space" : "1"}); },
                            [&] { return startMenuHasKeyboard(*conn, app->pid()); }));
    // Taken by a grab once the other client let go: the application under the menu keeps the focus.
    EXPECT_TRUE(how != Menu::grabbed || hasFocus(other.window())) << "the menu took the focus: " << keyboardFocus(*conn);
    const xcb_window_t opened = menu().window;
    EXPECT_FALSE(how == Menu::held && conn->waitUntil([&] { return menu().window != opened; }, 1.0))
        << "the held shortcut closed the menu";
    // The empty field shows its grey placeholder at its left: drawn columns off the commonest colour.
    const auto placeholderColumns = [&] {
        const Rect f = menu().frame();
        const QImage field = screenImage(conn->xcb(), conn->root(), QRect(int(f.minX()) + 40, int(f.minY()) + 10, 60, 22));
        QHash<QRgb, int> counts;
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x) ++counts[field.pixel(x, y)];
        const QRgb bg = counts.isEmpty() ? 0 : std::max_element(counts.begin(), counts.end()).key();
        int drawn = 0;
        for (int x = 0; x < field.width(); ++x)
            for (int y = 0; y < field.height(); ++y)
                if (const QRgb c = field.pixel(x, y); std::abs(qRed(c) - qRed(bg)) + std::abs(qGreen(c) - qGreen(bg)) +
                                                          std::abs(qBlue(c) - qBlue(bg)) > 60) {
                    ++drawn;
                    break;
                }
        return drawn;
    };
    EXPECT_TRUE(how != Menu::held || conn->waitUntil([&] { return placeholderColumns() > 20; }, patience))
        << "the held shortcut typed into the search field (" << placeholderColumns() << " drawn columns)";
    if (byKey) xdotool({"keyup", "super+space"});
    if (showDesktop) {
        xdotool({"key", "super+d"});
        EXPECT_TRUE(conn->waitUntil([&] { return !menu().exists && !shown(t->window) && !shown(other.window()); }, patience))
            << "menu open: " << menu().exists << ", terminal shown: " << shown(t->window) << ", other shown: " << shown(other.window());
        return;
    }
    const bool closes = escape || how == Menu::again;
    if (!closes || how == Menu::rowMenuEscape) xdotool({"type", "--delay", "30", "quorvel fixture"});
    if (how == Menu::rowMenuRunning || how == Menu::rowMenuEscape) {
        // The first row, the fixture's; its menu, closed with Escape.
        const Rect f = menu().clientArea;
        const std::size_t before = popups().size();
        xdotool({"mousemove", std::to_string(int(f.minX()) + 120), std::to_string(int(f.minY()) + 70)});
        ASSERT_TRUE(repeatUntil([&] { xdotool({"click", "3"}); }, [&] { return popups().size() > before; }))
            << "no row menu";
        xdotool({"key", "Escape"});
        ASSERT_TRUE(conn->waitUntil([&] { return popups().size() == before; }, patience)) << "the row menu stayed";
        // The menu has the keyboard by its grab again; the focus stays with the application under it.
        ASSERT_TRUE(conn->waitUntil([&] { return startMenuHasKeyboard(*conn, app->pid()); }, patience));
        EXPECT_TRUE(hasFocus(other.window())) << "the closing row menu moved the focus to " << keyboardFocus(*conn);
    }
    xdotool({"key", escape ? "Escape" : how == Menu::again ? "super+space" : "Return"});
    auto target = [&] {
        if (t || closes) return closes ? other.window() : t->window;
        for (const auto& w : conn->windowInfos(conn->clientList()))
            if (w.wmClassClass == "XTerm" && w.viewable) return w.window;
        return xcb_window_t(XCB_WINDOW_NONE);
    };
    EXPECT_TRUE(conn->waitUntil([&] { return !menu().exists && shown(target()) && hasFocus(target()); }, patience))
        << "menu open: " << menu().exists << ", focus on " << keyboardFocus(*conn) << ", wanted on " << target();
    EXPECT_TRUE(typesInto(target())) << "typing went elsewhere (focus on " << keyboardFocus(*conn) << ")";
}

// Windows of one program at one frame (xfwm4 puts windows of one size at one spot) have a
// task button each, and each button brings its own window forward.
void ManagerTest::sameFrame() {
    std::vector<xcb_window_t> windows;
    for (const char* title : {"one", "two", "six"}) windows.push_back(terminal("80x24+200+100", title).window);
    const auto frame = [&](int i) { return conn->windowInfo(windows[i]).frame(); };
    ASSERT_TRUE(conn->waitUntil([&] { return frame(1) == frame(0) && frame(2) == frame(0); }, patience))
        << "the windows are not at one frame";
    ASSERT_TRUE(waitForTaskButton(206)) << "fewer than three buttons";
    // Each button once, never the active one (a click on that minimises).
    std::set<int> clicked;
    std::set<xcb_window_t> reached;
    for (int round = 0, x = 0; round < 3; ++round) {
        ASSERT_TRUE(conn->waitUntil([&] {
            int active = x = 0;
            for (int b : {78, 142, 206})
                if (isActiveTaskButton(b)) ++active;
                else if (!clicked.count(b)) x = b;
            return active == 1 && x;
        }, patience)) << "the bar shows no one active window";
        clicked.insert(x);
        const xcb_window_t active = conn->activeWindow();
        pointAtBar(x);
        xdotool({"click", "1"});
        xdotool({"mousemove", "640", "20"});  // away from the bar: no hovered button, no tool tip
        ASSERT_TRUE(conn->waitUntil([&] {
            const xcb_window_t now = conn->activeWindow();
            return now != active && std::count(windows.begin(), windows.end(), now) == 1 && reached.insert(now).second;
        }, patience)) << "the button at " << x << " brought no other window forward";
        ASSERT_TRUE(waitForActiveTaskButton(x));
    }
}

// A window's icon set after it is up replaces its button's placeholder (where the manager
// gives no icon of its own, as openbox does, and no old picture of the bar, as mutter may).
void ManagerTest::lateIcon() {
    BareClient client;
    BareClient::Options o;
    o.cls = "Iconless";
    o.leaderIsSelf = true;
    const xcb_window_t w = client.open(o, 300, 200);
    // Drawn, with the placeholder: the icon was asked for and none found yet.
    ASSERT_TRUE(conn->waitUntil([&] { return drawnAt(78, 0, 64, barHeight); }, patience)) << "no task button";
    const auto redPixels = [&] {
        const QImage img = barSlice(78, 0, 64, barHeight).convertToFormat(QImage::Format_RGB32);
        const auto* p = reinterpret_cast<const QRgb*>(img.constBits());
        return std::count_if(p, p + img.width() * img.height(),
                             [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; });
    };
    EXPECT_EQ(redPixels(), 0) << "an icon before the window has one";
    std::uint32_t red[] = {2, 2, 0xffff0000u, 0xffff0000u, 0xffff0000u, 0xffff0000u};
    xcb_ewmh_set_wm_icon(conn->ewmh(), XCB_PROP_MODE_REPLACE, w, 6, red);
    conn->flush();
    EXPECT_TRUE(conn->waitUntil([&] { return redPixels() > 64; }, patience)) << "the button kept the placeholder";
}

// An alert of ours blocks the bar until it is answered. A click on the
// blocked bar brings it forward, to be answered: put behind another
// application's window by a click there (openbox), it left the bar looking
// dead with no reason shown; xfwm4 kept it above but left the keyboard away.
void ManagerTest::alertOverBar() {
    // Over the middle of the display, where the alert shows.
    Terminal& t = terminal("150x50+20+20");
    pointAtBar(20);
    xdotool({"click", "1"});
    ASSERT_TRUE(conn->waitUntil([&] { return startMenuHasKeyboard(*conn, app->pid()); }, patience)) << "no start menu";
    xdotool({"type", "--delay", "30", "missing program"});
    xdotool({"key", "Return"});
    const xcb_window_t alert = dialogOf(*conn, app->pid(), patience);
    ASSERT_NE(alert, XCB_WINDOW_NONE) << "the failed launch showed no alert";
    auto above = [&](xcb_window_t upper, xcb_window_t lower) {
        const auto order = conn->clientListStacking();
        const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    };
    ASSERT_TRUE(conn->waitUntil([&] { return shown(alert) && above(alert, t.window); }, patience)) << "the alert came up behind";
    // A click on the terminal, beside the alert.
    xdotool({"mousemove", "60", "60"});
    xdotool({"click", "1"});
    // openbox puts the terminal over the alert; xfwm4 keeps the alert above it.
    ASSERT_TRUE(conn->waitUntil([&] { return conn->activeWindow() == t.window && (!is("openbox") || above(t.window, alert)); },
                                patience)) << "the click did not bring the terminal forward";
    pointAtBar(20);
    xdotool({"click", "1"});
    EXPECT_TRUE(conn->waitUntil(
        [&] { return shown(alert) && above(alert, t.window) && conn->activeWindow() == alert; }, patience))
        << "the bar is blocked and the alert stays behind (active window " << conn->activeWindow() << ")";
    // Typed at once, the answer goes to it.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(conn->waitUntil([&] { return !shown(alert); }, patience)) << "Escape did not answer the alert";
}

TEST_P(ManagerTest, Behaves) {
    // Restoring and the shortcut are checked through this process's backend
    // alone. The others start from a bar that reserves its strip, which is
    // also when the start button takes a click as the person's first.
    if (GetParam().run != &ManagerTest::restore && GetParam().run != &ManagerTest::restoreTakeOver &&
        GetParam().run != &ManagerTest::shortcut && GetParam().run != &ManagerTest::shortcutTakeOver) {
        ASSERT_TRUE(launch()) << "no bar appeared";
        ASSERT_TRUE(conn->waitUntil([&] { return reservesTheBottom(); }, patience)) << "bottom strut " << strut()[3];
        // Drawn after the strip is reserved: the start button's upper half (jwm's tray covers
        // the rest), within the frame (fvwm's has a title bar), differs from the empty strip.
        ASSERT_TRUE(conn->waitUntil([&] { return bar().exists && drawnAt(20, 8, 32, 10); }, patience))
            << "the bar shows no start button";
    }
    (this->*GetParam().run)();
}

std::vector<ManagerCase> managerCases() {
    std::vector<ManagerCase> cases;
    const auto add = [&](const char* check, void (ManagerTest::*run)(), std::initializer_list<const char*> managers) {
        for (const char* manager : managers) cases.push_back({check, manager, run});
    };
    add("Restore", &ManagerTest::restore, {"mutter", "jwm", "fvwm"});
    add("RestoreTakeOver", &ManagerTest::restoreTakeOver, {"awesome"});
    add("FullScreen", &ManagerTest::fullScreen, {"mutter", "kwin", "fluxbox", "icewm", "jwm"});
    add("SettingsWindow", &ManagerTest::settingsPlacement, {"jwm", "i3", "herbstluftwm"});
    add("StartMenu", &ManagerTest::startMenu, {"i3", "herbstluftwm", "jwm"});
    add("Dock", &ManagerTest::dock, {"awesome", "fvwm"});
    add("Shortcut", &ManagerTest::shortcut, {"mutter", "icewm", "awesome", "openbox", "fvwm"});
    add("ShortcutTakeOver", &ManagerTest::shortcutTakeOver, {"openbox", "mutter"});
    add("ShortcutHeld", &ManagerTest::heldShortcut, {"openbox"});
    add("ClickAfterIcewmTakeOver", &ManagerTest::clickAfterTakeOver, {"openbox"});
    add("LaunchRunning", &ManagerTest::launchShown, {"openbox", "mutter", "xfwm4", "i3", "jwm"});
    add("LaunchMinimised", &ManagerTest::launchMinimised, {"openbox", "xfwm4"});
    add("MenuEscape", &ManagerTest::escape, {"openbox", "mutter", "xfwm4", "i3", "jwm"});
    add("LaunchNew", &ManagerTest::launchNew, {"openbox", "mutter", "xfwm4", "i3", "jwm"});
    add("RowMenuThenLaunch", &ManagerTest::rowMenuRunning, {"i3", "jwm"});
    add("RowMenuThenEscape", &ManagerTest::rowMenuEscape, {"i3", "jwm"});
    add("LaunchOpenedWhileGrabbed", &ManagerTest::grabbedOpen, {"i3", "jwm", "awesome"});
    add("MenuByClickEscape", &ManagerTest::clickEscape, {"awesome"});
    add("BarClick", &ManagerTest::barClick, {"awesome"});
    add("SameFrame", &ManagerTest::sameFrame, {"openbox", "xfwm4"});
    add("LateIcon", &ManagerTest::lateIcon, {"xfwm4", "fvwm"});
    add("AlertOverBar", &ManagerTest::alertOverBar, {"openbox", "xfwm4"});
    add("ShortcutClosesMenu", &ManagerTest::shortcutAgain, {"openbox", "xfwm4", "i3", "jwm"});
    add("ShowDesktopOverMenu", &ManagerTest::showDesktopOverMenu, {"xfwm4", "jwm"});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Managers, ManagerTest, ::testing::ValuesIn(managerCases()),
                         [](const ::testing::TestParamInfo<ManagerCase>& info) {
                             return std::string(info.param.check) + "_" + info.param.manager;
                         });

}  // namespace
