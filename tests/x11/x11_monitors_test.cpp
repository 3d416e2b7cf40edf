// The whole program on a screen of two RandR monitors of different heights,
// on an X server of its own (the shared session's screen is one small
// display): one bar per monitor that stays put, an idle program, and
// maximised windows that stop at the bar of their own monitor.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "platform/x11/x11_connection.h"
#include "x11_program.h"
#include "x11_session.h"
#include "support/test_files.h"

using namespace platform;
using namespace x11test;

namespace {

using Connection = platform::x11::Connection;

constexpr int screenWidth = 3200, screenHeight = 1080;
// A 1920x1080 monitor and a shorter 1280x1024 one to its right.
const Rect leftBar(0, screenHeight - barHeight, 1920, barHeight);
const Rect rightBar(1920, 1024 - barHeight, 1280, barHeight);

// CPU time of every thread of a process so far, in nanoseconds.
double cpuNanoseconds(pid_t pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += readFile(tasks.filePath(task + QStringLiteral("/schedstat"))).split(' ').value(0).toDouble();
    return total;
}

std::vector<x11::WindowInfo> barsOf(Connection& conn, pid_t pid) {
    std::vector<x11::WindowInfo> bars;
    for (const auto& info : conn.windowInfos(conn.clientList()))
        if (info.processID == pid && info.viewable && info.hasType(conn.ewmh()->_NET_WM_WINDOW_TYPE_DOCK))
            bars.push_back(info);
    std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.frame().minX() < b.frame().minX(); });
    return bars;
}

bool twoBars(Connection& conn, pid_t pid) {
    const auto bars = barsOf(conn, pid);
    return bars.size() == 2 && bars[0].frame() == leftBar && bars[1].frame() == rightBar;
}

// The program's own home and launch come from the shared fixture; its
// desktop (Xvfb and openbox) is the test's own.
using X11MixedMonitorsTest = ProgramTest;

TEST_F(X11MixedMonitorsTest, TwoStableBarsOnMonitorsOfDifferentHeights) {
    struct Case {
        const char* what;
        bool splitBeforeStart;
    } cases[] = {{"split at start", true}, {"split while running", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateDesktop desktop;
        std::string error;
        ASSERT_TRUE(desktop.start(screenWidth, screenHeight, error)) << error;
        Connection& conn = *desktop.conn;  // the desktop's, not the shared session's
        const auto split = [&] {
            return desktop.run({"xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}) &&
                   desktop.run({"xrandr", "--setmonitor", "RIGHT", "1280/338x1024/270+1920+0", "none"});
        };
        if (c.splitBeforeStart) {
            ASSERT_TRUE(split()) << "xrandr (x11-xserver-utils) failed";
        }

        QTemporaryDir home;
        ASSERT_TRUE(seedFirstRunAnswered(home.path()));
        Child app;
        ASSERT_TRUE(app.start({binary()}, desktop.display, programEnvironment(home.path())));
        if (!c.splitBeforeStart) {
            ASSERT_TRUE(conn.waitUntil([&] { return !barsOf(conn, app.pid()).empty(); }, patience)) << "no bar";
            ASSERT_TRUE(split()) << "xrandr (x11-xserver-utils) failed";
        }
        ASSERT_TRUE(conn.waitUntil([&] { return twoBars(conn, app.pid()); }, patience))
            << barsOf(conn, app.pid()).size() << " bars";

        // Stable and idle: the same two bar windows, and almost no CPU, over a
        // measured stretch of idle time once the start-up work is done.
        // The CPU share over `seconds` from now; stops early when a bar goes.
        auto cpuShare = [&](double seconds) {
            const double cpuBefore = cpuNanoseconds(app.pid());
            QElapsedTimer idle;
            idle.start();
            conn.waitUntil([&] { return !twoBars(conn, app.pid()) || idle.elapsed() >= seconds * 1000; },
                           seconds + 2);
            return (cpuNanoseconds(app.pid()) - cpuBefore) / (double(idle.elapsed()) * 1e6);
        };
        // The start-up (icons, applications, memory given back) settles first.
        QElapsedTimer settling;
        settling.start();
        while (cpuShare(1.0) > 0.01 && settling.elapsed() < 20000) {
        }
        const auto before = barsOf(conn, app.pid());
        [[maybe_unused]] const double share = cpuShare(5.0);
        const auto after = barsOf(conn, app.pid());
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0].window, before[0].window) << "the left bar was rebuilt";
        EXPECT_EQ(after[1].window, before[1].window) << "the right bar was rebuilt";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Bars rebuilt in a loop cost over half a core; the idle bars' own
        // second-scale polls stay under 1 % on a quiet machine, and well under
        // 3 % beside the other live tests.
        EXPECT_LT(share, 0.03) << "idle CPU share";
#endif

        // A maximised window on each monitor stops at that monitor's bar (xterm
        // takes whole rows, so it may end a little above).
        auto* e = conn.ewmh();
        std::vector<std::unique_ptr<Terminal>> terminals;
        for (const auto& [geometry, bar] : {std::pair{"80x24+100+100", leftBar}, std::pair{"80x24+2100+100", rightBar}}) {
            const auto& t = terminals.emplace_back(openTerminal(conn, geometry, "quorvel-test", {}, desktop.display));
            ASSERT_TRUE(t) << "no xterm";
            setWindowState(conn, t->window, true, e->_NET_WM_STATE_MAXIMIZED_VERT, e->_NET_WM_STATE_MAXIMIZED_HORZ);
            EXPECT_TRUE(conn.waitUntil([&] {
                const Rect f = conn.windowInfo(t->window).frame();
                return f.maxY() <= bar.minY() + 1 && f.maxY() > bar.minY() - 20 && f.width() > bar.width() - 20 &&
                       f.minX() >= bar.minX() - 1 && f.maxX() <= bar.maxX() + 1;
            }, patience)) << geometry << ": the window ends at " << conn.windowInfo(t->window).frame().maxY();
        }

        // The picture of the two bars, when asked for (scripts/render_mixed_monitors_screenshot.sh).
        if (const QByteArray out = qgetenv("QUORVEL_MIXED_MONITORS_SCREENSHOT"); !out.isEmpty() && c.splitBeforeStart) {
            // Once each strip shows its first task button (a slot unlike an empty stretch).
            const auto slot = [&](const Rect& bar, int x) {
                return screenImage(conn.xcb(), conn.root(),
                                   QRect(int(bar.minX()) + x - 16, int(bar.minY()) + 8, 32, barHeight - 16));
            };
            EXPECT_TRUE(conn.waitUntil([&] {
                return slot(leftBar, 82) != slot(leftBar, 700) && slot(rightBar, 82) != slot(rightBar, 700);
            }, patience));
            const QImage shot = screenImage(conn.xcb(), conn.root(), QRect(0, 0, screenWidth, screenHeight));
            ASSERT_FALSE(shot.isNull());
            // The lower part of the screen, where both bars are.
            ASSERT_TRUE(shot.copy(0, screenHeight - 200, screenWidth, 200).save(QString::fromLocal8Bit(out)));
        }
        app.stop();
    }
}

}  // namespace
