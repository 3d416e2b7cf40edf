// The start menu of the real program on a live X11 desktop: the shortcut
// opens it above the bar with the keyboard in its search field, typing
// filters, Return starts an application of a fixture XDG applications folder
// (its window appears and gets a task button), Escape and a press on the
// desktop close it, also over an alert of ours.
#include <QDir>
#include <QHash>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <xcb/xinput.h>

#include "platform/linux/plist_backend.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_icons.h"
#include "platform/x11/x11_startup_notify.h"
#include "support/test_files.h"
#include "taskbar/app_icon_provider.h"
#include "x11_bare_client.h"
#include "x11_program.h"
#include "x11_top_levels.h"

using namespace platform;
using namespace x11test;

namespace {

// Control-Option-Space opens the menu (Option-Space is the window manager's
// own); the first-run Dock question is answered already.
const QByteArray kSettings = "<key>startMenuHotKeyCombo</key><string>49:6144</string>\n"
                             "<key>dockSetupCompleted</key><true/>\n<key>launcherPinsSeeded</key><true/>\n";

class X11StartMenuTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeSettings(kSettings);
        QDir().mkpath(home.filePath("share"));
        ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-fixture-term.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Fixture Terminal\n"
                              "Exec=xterm -T \"fixture terminal\" -geometry 40x8+300+120\n"));
        ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-fixture-other.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Other Fixture\nExec=xterm -T other\n"));
        ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-fixture-broken.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Broken Fixture\nExec=quorvel-no-such-program\n"));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        for (pid_t pid : launched) kill(pid, SIGKILL);
    }
    void writeSettings(const QByteArray& entries) { ProgramTest::writeSettings(entries.constData()); }
    bool launch() { return ProgramTest::launch({"XDG_DATA_DIRS=" + home.path().toStdString() + "/share"}) && waitForShortcut("ctrl+alt+space"); }
    x11::WindowInfo menuPanel() { return startMenuOf(*conn, app->pid()); }
    x11::WindowInfo titled(const QString& title) {
        for (const auto& info : conn->windowInfos(conn->clientList()))
            if (info.viewable && info.title == title) return info;
        return {};
    }
    bool openMenu() { return repeatUntil([] { xdotool({"key", "ctrl+alt+space"}); }, [&] { return startMenuHasKeyboard(*conn, app->pid()); }); }
    bool menuCloses() { return conn->waitUntil([&] { return !menuPanel().exists; }, patience); }
    bool typeAndReturn(const char* text) { return openMenu() && xdotool({"type", "--delay", "30", text}) && xdotool({"key", "Return"}); }
    // Starts the match of the text from the menu: the window titled so shows.
    bool startTyped(const char* text, const QString& title) {
        const bool shown = typeAndReturn(text) &&
                           conn->waitUntil([&] { return titled(title).exists; }, patience) && menuCloses();
        if (shown) launched.push_back(titled(title).processID);
        return shown;
    }
    // Clicks the middle of row `index` once `count` rows are drawn in the rectangle: runs of at
    // least four lines (not a separator) off the background, the commonest colour.
    bool clickRow(const QRect& r, std::size_t index, std::size_t count, const char* button = "1") {
        std::vector<std::pair<int, int>> rows;
        auto drawnRows = [&] {
            const QImage image = screenImage(conn->xcb(), conn->root(), r);
            QHash<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
            const QRgb bg = counts.isEmpty() ? 0 : std::max_element(counts.begin(), counts.end()).key();
            rows.clear();
            for (int y = 0, top = -1; y <= image.height(); ++y) {
                bool drawn = false;
                for (int x = 0; y < image.height() && x < image.width() && !drawn; ++x) {
                    const QRgb c = image.pixel(x, y);
                    drawn = std::abs(qRed(c) - qRed(bg)) + std::abs(qGreen(c) - qGreen(bg)) + std::abs(qBlue(c) - qBlue(bg)) > 60;
                }
                if (drawn && top < 0) top = y;
                if (!drawn && top >= 0 && y - top >= 4) rows.emplace_back(r.top() + top, r.top() + y - 1);
                if (!drawn) top = -1;
            }
            return rows.size() >= std::max(count, index + 1);
        };
        return conn->waitUntil(drawnRows, patience) &&
               xdotool({"mousemove", std::to_string(r.center().x()), std::to_string((rows[index].first + rows[index].second) / 2), "click", button});
    }
    // The open menu's list, without the scroll bar.
    QRect menuList() {
        const Rect f = menuPanel().frame();
        return QRect(int(f.minX()) + 16, int(f.minY()) + 44, 280, 330);
    }
    // Scrolls the open menu's list down (three notches of the wheel, or Down twelve times) until
    // its first header has gone from the top, then closes the menu and opens it again.
    bool scrollCloseAndReopen(bool wheel) {
        const QRect list = menuList(), header(list.x(), list.y(), list.width(), 22);
        const QImage top = screenImage(conn->xcb(), conn->root(), header);
        std::vector<std::string> down = {"key", "--delay", "30"};
        down.insert(down.end(), 12, "Down");
        const bool scrolled =
            wheel ? xdotool({"mousemove", std::to_string(list.center().x()), std::to_string(list.center().y()), "click", "--repeat", "3", "5"})
                  : xdotool(down);
        return scrolled && conn->waitUntil([&] { return screenImage(conn->xcb(), conn->root(), header) != top; }, patience) &&
               xdotool({"key", "Escape"}) && menuCloses() && openMenu();
    }

    std::vector<pid_t> launched;
};

// What the root hears of launches (startup notification's messages, put together) and when Return
// was last pressed, whoever has the keyboard: raw input reaches every client asking on the root.
class LaunchWatch : public x11::EventListener {
public:
    explicit LaunchWatch(x11::Connection& conn) : conn_(conn) {
        std::free(xcb_input_xi_query_version_reply(conn.xcb(), xcb_input_xi_query_version(conn.xcb(), 2, 2), nullptr));
        struct { xcb_input_event_mask_t head; std::uint32_t mask; } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
        xcb_input_xi_select_events(conn.xcb(), conn.root(), 1, &mask.head);
        conn.addListener(this);
        conn.sync();
    }
    ~LaunchWatch() override { conn_.removeListener(this); }
    void xEvent(const xcb_generic_event_t* e) override {
        const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(e);
        if ((e->response_type & 0x7f) == XCB_GE_GENERIC && key->extension == xinput_ && key->event_type == XCB_INPUT_RAW_KEY_PRESS && key->detail == returnKey_)
            returnPressed = key->time;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE || m->format != 8 || (m->type != atoms_[0] && m->type != atoms_[1])) return;
        std::lock_guard lock(mutex_);
        if (m->type == atoms_[0]) partial_.clear();
        partial_ += QByteArray(reinterpret_cast<const char*>(m->data.data8), 20);
        if (const qsizetype end = partial_.indexOf('\0'); end >= 0) messages_ << QString::fromUtf8(partial_.left(end));
    }
    void clientsChanged(const std::vector<xcb_window_t>& added, const std::vector<xcb_window_t>&) override {
        std::lock_guard lock(mutex_);
        clients_.insert(added.begin(), added.end());
    }
    // Whether the window became a client: a listener added before this one was told first.
    bool heardOf(xcb_window_t window) {
        std::lock_guard lock(mutex_);
        return clients_.count(window) > 0;
    }
    // The first message of the kind ("new:") about the startup id.
    QString said(const QString& kind, const QString& id) {
        std::lock_guard lock(mutex_);
        for (const QString& m : messages_) if (m.startsWith(kind) && m.contains("ID=\"" + id + "\"")) return m;
        return {};
    }
    std::atomic<xcb_timestamp_t> returnPressed{XCB_CURRENT_TIME};

private:
    x11::Connection& conn_;
    const std::vector<xcb_atom_t> atoms_ = x11::internAtoms(conn_.xcb(), {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
    const std::uint8_t xinput_ = xcb_get_extension_data(conn_.xcb(), &xcb_input_id)->major_opcode;
    const xcb_keycode_t returnKey_ = keycodeOf(conn_.xcb(), 0xff0d);  // XK_Return
    std::mutex mutex_;
    QByteArray partial_;
    QStringList messages_;
    std::set<xcb_window_t> clients_;
};

TEST_F(X11StartMenuTest, ShortcutTypingReturnEscapeAndADesktopPress) {
    ASSERT_TRUE(launch()) << "the program did not come up";

    // The shortcut opens the menu above the bar, as the active window; Escape closes it.
    ASSERT_TRUE(openMenu()) << "the menu did not open with the keyboard focus";
    EXPECT_EQ(menuPanel().frame(), Rect(8, barTop - 6 - 420, 360, 420));
    EXPECT_TRUE(xdotool({"key", "Escape"}) && menuCloses()) << "Escape leaves the menu open";

    // Typing goes to the search field; Return starts the one match and closes the menu.
    ASSERT_TRUE(startTyped("fixture term", "fixture terminal")) << "the fixture application's window did not appear";
    const auto terminal = titled("fixture terminal");

    // It has a task button: the first after the start button; clicking the
    // active application's button minimises its window.
    ASSERT_TRUE(conn->waitUntil([&] { return conn->activeWindow() == terminal.window; }, patience));
    ASSERT_TRUE(waitForTaskButton(78)) << "the strip shows no button of the launched application";
    ASSERT_TRUE(waitForActiveTaskButton(78)) << "the bar never showed the launched application as active";
    ASSERT_TRUE(xdotool({"mousemove", "78", std::to_string(int(barTop + barHeight / 2))}) && xdotool({"click", "1"}));
    EXPECT_TRUE(conn->waitUntil(
        [&] { return conn->windowInfo(terminal.window).hasState(conn->ewmh()->_NET_WM_STATE_HIDDEN); }, patience))
        << "the launched application has no working task button";

    // A press on the empty desktop closes it.
    EXPECT_TRUE(openMenu() && xdotool({"mousemove", "900", "200"}) && xdotool({"click", "1"}) && menuCloses())
        << "a desktop press leaves the menu open";

    // Over an alert of ours (a failed launch) typing reaches the menu's search
    // field, and Escape closes the menu, not the alert.
    ASSERT_TRUE(typeAndReturn("broken fixture"));
    const xcb_window_t alert = dialogOf(*conn, app->pid(), patience);
    ASSERT_NE(alert, XCB_WINDOW_NONE) << "the failed launch showed no alert";
    EXPECT_TRUE(startTyped("other fixture", "other")) << "typing did not reach the menu";
    EXPECT_TRUE(openMenu() && xdotool({"key", "Escape"}) && menuCloses()) << "Escape leaves the menu open";
    EXPECT_EQ(dialogOf(*conn, app->pid()), alert) << "Escape closed the alert";
}

// Each kind of row and each entry of a task button's menu, clicked, does its work; the program lives on.
TEST_F(X11StartMenuTest, ClickingEachKindOfRowAndTaskMenuEntryStartsItsOwnProgram) {
    const QString apps = home.filePath("data/applications/");
    QByteArray pinned, recent;
    for (int at = 0; const QByteArray id : {"pin-one", "pin-two", "pin-three", "recent-one", "recent-two", "aardvark-listed", "zebra-found"}) {
        // Apart: windows of one application at one frame would share a button.
        ASSERT_TRUE(writeFile(apps + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=xterm -T " + id +
                                                          " -geometry 30x6+" + QByteArray::number(100 + 90 * at) + "+" + QByteArray::number(60 + 70 * at) + "\n"));
        if (at++ < 5) (at <= 3 ? pinned : recent) += "<string>" + (apps + id).toUtf8() + ".desktop</string>";
    }
    // The terminals' own entry, which their pin starts.
    ASSERT_TRUE(writeFile(apps + "xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n"));
    writeSettings(kSettings + "<key>launcherPinnedPaths</key><array>" + pinned +
                  "</array>\n<key>launcherRecentPaths</key><array>" + recent + "</array>");
    ASSERT_TRUE(launch()) << "the program did not come up";

    // From the top: "Pinned" and its three rows, "Recent" (recent-one, recent-two), "All Apps" and
    // aardvark-listed first. A click of recent-two moves it up; the rows below stay where they were.
    // The pinned rows are clicked at an opening that follows one whose list was scrolled.
    enum Scroll { none, wheel, keys };
    const struct { const char* title; std::size_t row; const char* search = nullptr; Scroll scroll = none; } clicks[] = {
        {"pin-one", 1, nullptr, wheel}, {"pin-two", 2, nullptr, keys}, {"pin-three", 3, nullptr, wheel},
        {"recent-two", 6}, {"aardvark-listed", 8}, {"zebra-found", 0, "zebra"}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.title);
        ASSERT_TRUE(menuCloses() && openMenu());
        if (click.scroll != none) {
            ASSERT_TRUE(scrollCloseAndReopen(click.scroll == wheel)) << "the list did not scroll";
        }
        if (click.search) xdotool({"type", "--delay", "30", click.search});
        ASSERT_TRUE(clickRow(menuList(), click.row, click.search ? 1 : 9));
        EXPECT_TRUE(conn->waitUntil([&] { return titled(click.title).exists || !app->running(); }, patience));
        ASSERT_TRUE(app->running()) << "the program ended at a click";
        ASSERT_TRUE(titled(click.title).exists) << "the click started another program";
        launched.push_back(titled(click.title).processID);
    }

    // So is a right click: the pinned row's one-entry menu unpins that row.
    const auto rowMenu = [&] {  // among the popups, the start menu's panel is one
        for (const QRect& r : popups())
            if (r.size() != QSize(360, 420)) return r;
        return QRect();
    };
    ASSERT_TRUE(menuCloses() && openMenu() && scrollCloseAndReopen(true));
    ASSERT_TRUE(clickRow(menuList(), 2, 9, "3") && conn->waitUntil([&] { return !rowMenu().isNull(); }, patience))
        << "a right click on a pinned row showed no menu";
    ASSERT_TRUE(clickRow(rowMenu().adjusted(4, 0, -4, 0), 0, 1));
    const auto pins = [&] {
        return linux_backend::PlistFileBackend(home.path()).load("app.quorvel.Quorvel").value("launcherPinnedPaths").toStringList();
    };
    EXPECT_TRUE(conn->waitUntil([&] { return pins() == QStringList({apps + "pin-one.desktop", apps + "pin-three.desktop"}); }, patience))
        << pins().join(u' ').toStdString();
    ASSERT_TRUE(xdotool({"key", "Escape"}));

    // The first task button's menu: Minimize, Close, Maximize, Tile Left, Tile Right, Pin to taskbar, on
    // the window minimised first; Close comes last but one, and Pin to taskbar is then the next window's.
    ASSERT_TRUE(menuCloses() && waitForTaskButton(78));
    xcb_window_t target = XCB_WINDOW_NONE;
    const QRect slot(60, barTop + 8, 40, barHeight - 16);
    QImage before;
    const struct { std::size_t entry; std::function<bool()> done; } entries[] = {
        {0, [&] { for (const auto& info : conn->windowInfos(conn->clientList())) if (info.hasState(conn->ewmh()->_NET_WM_STATE_HIDDEN)) target = info.window;
                  return target != XCB_WINDOW_NONE; }},
        {3, [&] { return conn->windowInfo(target).viewable && conn->windowInfo(target).frame().minX() < 10; }},
        {4, [&] { return conn->windowInfo(target).frame().minX() >= x11test::Session::width / 2 - 10; }},
        {2, [&] { return isMaximised(*conn, target); }},
        // The strip has moved the next window's button into the slot.
        {1, [&] { return !conn->windowInfo(target).exists && screenImage(conn->xcb(), conn->root(), slot) != before; }},
        {5, [&] { return !linux_backend::PlistFileBackend(home.path()).load("app.quorvel.Quorvel").value("pinnedBundleIDs").toStringList().isEmpty(); }}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.entry);
        before = screenImage(conn->xcb(), conn->root(), slot);
        ASSERT_TRUE(xdotool({"mousemove", "78", std::to_string(barTop + barHeight / 2)}) && xdotool({"click", "3"}) &&
                    conn->waitUntil([&] { return !popups().empty(); }, patience) &&
                    clickRow(popups().front().adjusted(4, 0, -4, 0), entry.entry, 6) &&  // within its border
                    conn->waitUntil([&] { return popups().empty(); }, patience));
        EXPECT_TRUE(conn->waitUntil([&] { return entry.done() || !app->running(); }, patience));
        ASSERT_TRUE(app->running()) << "the program ended at a menu entry";
    }
}

// A launch is announced to the manager with the time of the key press that asked for it (so the new
// window may have the keyboard) and ends when the window shows; an entry not taking part gets no id.
TEST_F(X11StartMenuTest, LaunchTellsTheManagerTheKeyPressTime) {
    ASSERT_TRUE(writeFile(home.filePath("data/applications/quorvel-fixture-notify.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Notify Fixture\nStartupNotify=true\nExec=xterm -T \"notify fixture\"\n"));
    LaunchWatch watch(*conn);
    ASSERT_TRUE(launch()) << "the program did not come up";
    const auto startupIdOf = [&](const char* search, const QString& title) {
        if (!startTyped(search, title)) return QStringLiteral("(did not start)");
        for (const QByteArray& entry : readFile(QStringLiteral("/proc/%1/environ").arg(launched.back())).split('\0'))
            if (entry.startsWith("DESKTOP_STARTUP_ID=")) return QString::fromUtf8(entry.mid(19));
        return QString();
    };
    const QString id = startupIdOf("notify fixture", QStringLiteral("notify fixture"));
    const xcb_timestamp_t pressed = watch.returnPressed;
    ASSERT_NE(pressed, XCB_CURRENT_TIME);
    EXPECT_TRUE(id.endsWith(QStringLiteral("_TIME%1").arg(pressed))) << id.toStdString();
    EXPECT_TRUE(conn->waitUntil([&] { return !watch.said("remove:", id).isEmpty(); }, patience));
    EXPECT_TRUE(watch.said("new:", id).contains(QStringLiteral("NAME=\"Notify Fixture\"")));
    EXPECT_TRUE(watch.said("new:", id).contains(QStringLiteral("TIMESTAMP=\"%1\"").arg(pressed)));
    EXPECT_EQ(startupIdOf("fixture term", QStringLiteral("fixture terminal")), QString());
}

// Each launch ends with its own first window, at once: a window that shows before the launch is
// told its process (the spawn had not returned yet), and of two launches of one class, one each.
TEST_F(X11StartMenuTest, EachLaunchEndsWithItsOwnFirstWindow) {
    auto notifier = std::make_shared<x11::StartupNotifier>(conn);
    LaunchWatch watch(*conn);  // hears of a window after the notifier
    BareClient client;
    const auto show = [&](const BareClient::Options& options) {
        const xcb_window_t window = client.open(options);
        return conn->waitUntil([&] { return watch.heardOf(window); }, patience);
    };
    const auto ended = [&](const QString& id) {
        conn->serverTime();  // comes back after every message sent before it
        return !watch.said("remove:", id).isEmpty();
    };
    x11::DesktopEntry entry;
    entry.name = QStringLiteral("Notify Fixture");
    entry.startupNotify = true;
    const QString early = notifier->begin(entry, QStringLiteral("quorvel-fixture"));
    BareClient::Options own;
    own.pid = std::uint32_t(getpid());
    ASSERT_TRUE(show(own));
    EXPECT_FALSE(ended(early));
    notifier->started(early, getpid());
    EXPECT_TRUE(ended(early)) << "the window that came first did not end its launch";

    entry.startupWMClass = QStringLiteral("QuorvelTwice");
    const QString first = notifier->begin(entry, QStringLiteral("quorvel-twice"));
    const QString second = notifier->begin(entry, QStringLiteral("quorvel-twice"));
    BareClient::Options twice;
    twice.cls = "QuorvelTwice";
    ASSERT_TRUE(show(twice));
    EXPECT_TRUE(ended(first));
    EXPECT_FALSE(ended(second)) << "one window ended both launches";
    ASSERT_TRUE(show(twice));
    EXPECT_TRUE(ended(second));
}

// The menu's icons are found and decoded off the GUI thread: the theme's
// file, by plain look-ups through the themes the GUI thread's loader uses.
TEST(X11StartMenuIconsThreaded, ThemeIconFileFoundAndDecodedOffTheGuiThread) {
    QTemporaryDir dir;
    const QString theme = dir.filePath("icons/hicolor");
    ASSERT_TRUE(writeFile(theme + "/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n"));
    ASSERT_TRUE(writeFile(theme + "/scalable/apps/quorvel-threaded-red.svg",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                          "<rect width='16' height='16' fill='#f00'/></svg>"));
    // The user's theme names its parent in [Icon Theme], after a group of
    // another kind: an icon only that parent has is found too.
    const QString child = dir.filePath("icons/QuorvelChild");
    ASSERT_TRUE(writeFile(child + "/index.theme",
                          "# made by hand\n[X-Other]\nInherits=hicolor\n\n[Icon Theme]\nName=Child\n"
                          "Inherits=QuorvelParent\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n"));
    const QString parent = dir.filePath("icons/QuorvelParent");
    ASSERT_TRUE(writeFile(parent + "/index.theme", "[Icon Theme]\nName=Parent\nDirectories=scalable/apps\n"));
    ASSERT_TRUE(writeFile(parent + "/scalable/apps/quorvel-threaded-blue.svg",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                          "<rect width='16' height='16' fill='#00f'/></svg>"));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeBefore = QIcon::themeName();
    QIcon::setThemeSearchPaths(QStringList{dir.filePath("icons")} + searchPaths);
    QIcon::setThemeName(QStringLiteral("QuorvelChild"));
    x11::prepareIconLookup();

    QString file, inParent;
    QImage image;
    std::thread worker([&] {
        image = AppIconProvider::decodeIconFile(file = x11::desktopIconFile("quorvel-threaded-red.svg"));
        inParent = x11::desktopIconFile("quorvel-threaded-blue");
    });
    worker.join();
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeBefore);
    x11::prepareIconLookup();
    EXPECT_EQ(file, theme + "/scalable/apps/quorvel-threaded-red.svg");
    EXPECT_EQ(inParent, parent + "/scalable/apps/quorvel-threaded-blue.svg");
    ASSERT_EQ(image.size(), QSize(64, 64)) << "a vector icon is drawn at the row's size";
    EXPECT_EQ(image.pixel(32, 32), qRgb(255, 0, 0));
}

}  // namespace
