// The program on a live X11 desktop at the edges of its life: two copies
// started together leave one bar, and the end of the X server (the end of a
// session), with or without a termination signal at the same moment, and
// while windows come and go, gives the Dock back and ends it with status 0.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "platform/linux/plist_backend.h"
#include "platform/x11/x11_connection.h"
#include "x11_program.h"
#include "x11_session.h"

using platform::linux_backend::PlistFileBackend;

namespace {

// A client that opens short-lived windows, each of an application of its own,
// retitles every open one (what the program knows of each is read again, in
// one batch) and makes it active, about 50 a second, until its server ends.
void churnWindows(std::stop_token stop, std::string display, int thread, std::atomic<int>& made) {
    sigset_t all;  // none here: writing to a server that is gone fails rather than ends the test (SIGPIPE)
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const auto* screen = xcb_connection_has_error(c) ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t active = screen ? platform::x11::internAtoms(c, {"_NET_ACTIVE_WINDOW"}).front() : 0;
    xcb_window_t open[8] = {};  // the newest, the oldest going when one comes
    for (int n = 0; screen && !stop.stop_requested() && !xcb_connection_has_error(c); ++n, ++made) {
        xcb_window_t& w = open[n % 8];
        if (w) xcb_destroy_window(c, w);
        w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(40 * thread), 40, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const QByteArray name = "Churn" + QByteArray::number(thread) + '_' + QByteArray::number(n) + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(2 * name.size()), (name + name).constData());
        xcb_map_window(c, w);
        for (const xcb_window_t shown : open) {
            if (!shown) continue;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, shown, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                std::uint32_t(name.size() - 1), name.constData());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, active, XCB_ATOM_WINDOW, 32, 1, &shown);
        }
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pace, not a wait
    }
    xcb_disconnect(c);
}

// Whether the process has ended its own code: its first thread is gone (a
// zombie) while the kernel still closes what the process held.
bool isEnding(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = f.readAll();
    const qsizetype name = stat.lastIndexOf(')');  // the state follows the command name
    return name < 0 || name + 2 >= stat.size() || stat[name + 2] == 'Z' || stat[name + 2] == 'X';
}

// Where each thread of the process is: its stack as gdb tells it (the
// process stands still while gdb reads it), or, for a process that is ending
// (gdb cannot attach to it), what the kernel says of each thread.
std::string threadStacks(qint64 pid) {
    std::string stacks;
    if (!isEnding(pid)) {
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                                          QString::number(pid), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt")});
        if (!gdb.waitForStarted(5000)) return "(no stacks: gdb is not installed)\n";
        if (!gdb.waitForFinished(60000)) gdb.kill();
        for (const QByteArray& line : gdb.readAll().split('\n'))
            if (line.startsWith("Thread ") || line.startsWith('#')) stacks += line.toStdString() + '\n';
        if (!stacks.empty()) return stacks;
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        auto read = [&](const char* name) {
            QFile f(tasks + '/' + tid + '/' + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
        };
        const std::string stat = read("stat");
        const auto name = stat.rfind(')');
        stacks += "thread " + tid.toStdString() + " in the kernel, state " +
                  (name != std::string::npos && name + 2 < stat.size() ? stat.substr(name + 2, 1) : "?") +
                  ", waiting in " + read("wchan") + '\n';
    }
    return stacks;
}

class X11Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(PlistFileBackend(home.path())
                        .save(QStringLiteral("com.apple.dock"), {{QStringLiteral("autohide"), false},
                                                                 {QStringLiteral("orientation"), QStringLiteral("left")},
                                                                 {QStringLiteral("autohide-delay"), 0.25}}));
        // The first-run question was answered before: no dialog holds the start.
        ASSERT_TRUE(x11test::seedFirstRunAnswered(home.path()));
    }
    std::unique_ptr<QProcess> start(const std::string& display) {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        for (const std::string& entry : x11test::ProgramTest::programEnvironment(home.path())) {
            const auto eq = entry.find('=');
            env.insert(QString::fromStdString(entry.substr(0, eq)), QString::fromStdString(entry.substr(eq + 1)));
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QString::fromStdString(x11test::ProgramTest::binary()), {});
        return p;
    }
    static int bars(platform::x11::Connection& conn, qint64 pid) {
        int n = 0;
        for (const auto& info : conn.windowInfos(conn.clientList()))
            if (info.processID == pid && info.hasType(conn.ewmh()->_NET_WM_WINDOW_TYPE_DOCK) && info.viewable) ++n;
        return n;
    }
    static bool waitFor(QProcess& p, QString& output, const QString& text, int ms = int(x11test::patience * 1000)) {
        QElapsedTimer t;
        t.start();
        while (!output.contains(text) && t.elapsed() < ms && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            output += QString::fromUtf8(p.readAll());
        }
        output += QString::fromUtf8(p.readAll());
        return output.contains(text);
    }
    void expectSeededDock() {
        const auto dock = PlistFileBackend(home.path()).load(QStringLiteral("com.apple.dock"));
        EXPECT_EQ(dock.value(QStringLiteral("autohide")), QVariant(false));
        EXPECT_EQ(dock.value(QStringLiteral("orientation")), QVariant(QStringLiteral("left")));
        EXPECT_EQ(dock.value(QStringLiteral("autohide-delay")), QVariant(0.25));
        const auto defaults = PlistFileBackend(home.path()).load(QStringLiteral("app.quorvel.Quorvel"));
        EXPECT_NE(defaults.value(QStringLiteral("DockIsManaging")), QVariant(true));
    }
    QTemporaryDir home;
};

TEST_F(X11Lifecycle, TwoCopiesStartedTogetherLeaveOneBarAndTheDockAsSeeded) {
    ASSERT_TRUE(x11test::Session::shared().isRunning());
    const std::string display = x11test::Session::shared().display();
    auto conn = platform::x11::Connection::open(QString::fromStdString(display), nullptr);
    ASSERT_TRUE(conn);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QProcess> copies[] = {start(display), start(display)};
        // The copy without the lock says so in a dialog and ends once the
        // user has read it (Return: its one button, "OK").
        int second = -1;
        ASSERT_TRUE(conn->waitUntil([&] {
            for (int i = 0; i < 2 && second < 0; ++i)
                if (x11test::dialogOf(*conn, pid_t(copies[i]->processId())) != XCB_WINDOW_NONE) second = i;
            return second >= 0;
        }, x11test::patience)) << "neither copy told of the other";
        EXPECT_TRUE(copies[second]->state() != QProcess::NotRunning) << "it waits for the user";
        ASSERT_TRUE(x11test::answerDialog(*conn, pid_t(copies[second]->processId()), "Return"));
        ASSERT_TRUE(copies[second]->waitForFinished(int(x11test::patience * 1000)));
        QProcess& running = *copies[1 - second];
        const QString secondOut = QString::fromUtf8(copies[second]->readAll());
        EXPECT_EQ(copies[second]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copies[second]->exitCode(), 0);
        EXPECT_FALSE(secondOut.contains(QStringLiteral("Dock")));

        QString out;
        ASSERT_TRUE(waitFor(running, out, QStringLiteral("window enumeration started"))) << out.toStdString();
        EXPECT_TRUE(conn->waitUntil([&] { return bars(*conn, running.processId()) == 1; }, x11test::patience));
        running.terminate();
        ASSERT_TRUE(running.waitForFinished(int(x11test::patience * 1000)));
        EXPECT_EQ(running.exitCode(), 0);
        expectSeededDock();
    }
}

// Started before the window manager, it waits, then takes the desktop over once
// the manager runs: a dock bar that reserves its strip, nothing simulated.
TEST_F(X11Lifecycle, StartedBeforeTheWindowManagerItTakesItsDesktopOverOnceTheManagerRuns) {
    x11test::PrivateDesktop own;
    std::string error;
    ASSERT_TRUE(own.start(1024, 600, error)) << error;
    ::kill(own.windowManagerPid(), SIGTERM);  // the manager it came with ends
    ASSERT_TRUE(own.conn->waitUntil([&] { return !own.conn->hasWindowManager(0); }, x11test::patience));
    auto p = start(own.display);
    QString out;
    ASSERT_TRUE(waitFor(*p, out, QStringLiteral("waiting for one"))) << out.toStdString();
    x11test::Child manager;
    manager.ownProcessGroup();
    ASSERT_TRUE(manager.start({"openbox", "--sm-disable", "--replace"}, own.display));
    auto* e = own.conn->ewmh();
    auto isBar = [&](const platform::x11::WindowInfo& info) { return info.hasType(e->_NET_WM_WINDOW_TYPE_DOCK); };
    auto reservesItsStrip = [&] {  // the work area ends where the bar begins
        xcb_ewmh_get_workarea_reply_t area{};
        if (!xcb_ewmh_get_workarea_reply(e, xcb_ewmh_get_workarea(e, 0), &area, nullptr)) return false;
        const double end = area.workarea_len > 0 ? area.workarea[0].y + area.workarea[0].height : -1.0;
        xcb_ewmh_get_workarea_reply_wipe(&area);
        return x11test::clientOf(*own.conn, pid_t(p->processId()), isBar).clientArea.minY() == end;
    };
    EXPECT_TRUE(own.conn->waitUntil(reservesItsStrip, x11test::patience)) << out.toStdString();
    EXPECT_EQ(bars(*own.conn, p->processId()), 1);
    for (const auto& info : own.conn->windowInfos(own.conn->clientList()))
        EXPECT_FALSE(info.processID == p->processId() && !isBar(info)) << info.title.toStdString();
    out = QString::fromUtf8(p->readAll()).prepend(out);
    EXPECT_FALSE(out.contains(QStringLiteral("simulated"))) << out.toStdString();
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(int(x11test::patience * 1000)));
    expectSeededDock();
}

// The X server of these tests goes away, so each round has a server of its own.
TEST_F(X11Lifecycle, TheEndOfTheXServerGivesTheDockBackWithOrWithoutASignal) {
    struct Case {
        const char* name;
        bool sigterm;
        int churningClients = 0, rounds = 1;
    };
    for (const Case c : {Case{"the server alone", false}, Case{"with SIGTERM at the same moment", true},
                         Case{"the server alone, again", false}, Case{"with SIGTERM, again", true},
                         Case{"while windows come and go", false, 6, 20}})
    for (int round = 0; round < c.rounds; ++round) {
        SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
        // An X server with a window manager of this test's own (it goes away).
        x11test::PrivateDesktop own;
        std::string error;
        ASSERT_TRUE(own.start(1024, 600, error)) << error;
        auto p = start(own.display);
        QString out;
        ASSERT_TRUE(waitFor(*p, out, QStringLiteral("window enumeration started"))) << out.toStdString();
        std::atomic<int> made{0};
        std::vector<std::jthread> churn;
        for (int t = 0; t < c.churningClients; ++t) churn.emplace_back(churnWindows, own.display, t, std::ref(made));
        const int windows = c.churningClients ? 150 + round * 450 / c.rounds : 0;  // 0.5 to 2 s of them
        ASSERT_TRUE(own.conn->waitUntil([&] { return made >= windows; }, x11test::patience));
        if (c.sigterm) ::kill(pid_t(p->processId()), SIGTERM);
        own.killServer();
        if (!p->waitForFinished(2000)) {
            // Where it is now tells why; whether it ends at all tells a slow
            // end from one that never comes. A program whose own code has
            // ended is done: the kernel then closes what it held, and on a
            // loaded machine that can take a while (its inotify watch waits
            // for a kernel worker).
            const bool ending = isEnding(p->processId());
            const std::string stacks = threadStacks(p->processId());
            QElapsedTimer later;
            later.start();
            const bool ended = p->waitForFinished(int(x11test::patience * 1000));
            const std::string what = std::string(ended ? "ended " + std::to_string(later.elapsed()) + " ms later"
                                                       : "still running " + std::to_string(int(x11test::patience)) +
                                                             " s later (killed)") +
                                     ". Its threads 2 s after its X server ended:\n" + stacks;
            if (!ended || !ending) {
                ADD_FAILURE() << "still running its own code 2 s after its X server ended; " << what
                              << QString::fromUtf8(p->readAll()).prepend(out).toStdString();
                continue;
            }
            std::cerr << "[ note ] its own code had ended, the kernel was still closing its files; " << what;
        }
        out += QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        if (!c.sigterm) {
            EXPECT_TRUE(out.contains(QStringLiteral("[Quorvel] 与显示服务器的连接已断开，还原 Dock 后退出。")))
                << out.toStdString();
        }
        expectSeededDock();
    }
}

}  // namespace
