/*
 * Runs the live-desktop tests' X session and the programs on it: child processes, a private Xvfb
 * server with a chosen window manager, and helpers that wait for and act on windows. Child forks
 * and execs with a merged environment and dies with the test executable; PrivateDesktop starts
 * Xvfb, then the manager, and counts the manager as ready only once a probe window becomes its
 * client. Session::shared holds one desktop per executable; SessionEnvironment starts it before
 * any test and stops it after all of them. ManagerSession swaps in another manager for its
 * lifetime and restores the default afterwards. A helper run of the executable (startSelf) is
 * given QUORVEL_X11_TEST_DISPLAY and uses its parent's display instead of starting one.
 */
#include "x11_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

namespace x11test {

namespace {

// Checks `done` until it holds, for at most the timeout. `done` itself
// waits for what it checks (a descriptor, a reply, an event), so the loop
// never sleeps on its own.
bool pollUntil(const std::function<bool()>& done, double timeoutSeconds) {
    // The timer starts before the first check, so time spent inside a blocking check counts. The
    // loop can overrun by one check: with a 0.25 s timeout and 100 ms checks, it ends after the
    // check that crosses 250 ms, near 300 ms.
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        // The timeout is tested after `done`, so `done` runs at least once even with a zero
        // timeout.
        if (t.elapsed() > timeoutSeconds * 1000) return false;
    }
}

}  // namespace

// Destroying a Child stops a process that is still running, first with SIGTERM and then with
// SIGKILL.
Child::~Child() { stop(); }

bool Child::start(const std::vector<std::string>& argv, const std::string& display,
                  const std::vector<std::string>& extraEnvironment, int fd3) {
    // execvpe takes a char* array. The strings belong to `argv`, which outlives the fork in both
    // processes.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The environment is built before fork: the child may only exec.
    std::vector<std::string> extra = extraEnvironment, envStrings;
    // An empty display keeps the inherited DISPLAY, as startXServer does for Xvfb itself.
    if (!display.empty()) extra.insert(extra.begin(), "DISPLAY=" + display);
    // An inherited entry is dropped when an extra entry has the same name. The comparison includes
    // the '=', so an extra "HOME=/tmp/h" drops "HOME=/root" but keeps "HOMEDIR=x".
    for (char** e = environ; *e; ++e)
        if (std::none_of(extra.begin(), extra.end(),
                         [&](const std::string& x) { return std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0; }))
            envStrings.emplace_back(*e);
    // Extra entries go after the kept ones, so each name appears once, with the test's value.
    envStrings.insert(envStrings.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The parent's pid is taken before fork so the child can tell whether its parent already died.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Dies with the test executable, whatever way it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come. getppid
        // then differs from the recorded pid, and the child exits at once.
        if (getppid() != parent) _exit(127);
        // A group of its own lets stop() signal the leader's descendants together through the
        // negative pid.
        if (ownGroup_) setpgid(0, 0);
        // The given descriptor becomes 3, where Xvfb's -displayfd writes the display number.
        if (fd3 >= 0) dup2(fd3, 3);
        // The standard streams go to /dev/null so children write nothing into the test output. If
        // the open fails, they keep the test's streams.
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvpe(args[0], args.data(), envp.data());
        // 127 marks a failed exec, and running() then records it as the exit code.
        _exit(127);
    }
    pid_ = pid;
    return true;
}

// Reaps without blocking and returns false once the child has ended or was already reaped
// (ECHILD). exitCode_ is set only on a normal exit, not on death by a signal.
bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        if (r == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
        // Clearing pid_ keeps later calls, stop() among them, from signalling a pid the system may
        // reuse.
        pid_ = -1;
        return false;
    }
    return true;
}

bool Child::waitForExit(double timeoutSeconds) {
    // A process descriptor becomes readable the moment the process ends.
    const int exited = pid_ > 0 ? int(syscall(SYS_pidfd_open, pid_, 0)) : -1;
    // Each turn waits at most 100 ms and wakes as soon as the process ends; running() then reaps
    // it.
    const bool ended = pollUntil([&] {
        if (!running()) return true;
        pollfd p{exited, POLLIN, 0};
        poll(&p, 1, 100);
        return !running();
    }, timeoutSeconds);
    if (exited >= 0) close(exited);
    return ended;
}

void Child::stop(double timeoutSeconds) {
    // The group is read before running(), which resets pid_ to -1 once the leader has been reaped.
    const pid_t group = ownGroup_ && pid_ > 0 ? pid_ : 0;
    if (running()) {
        // SIGTERM lets the child end itself, and SIGKILL follows only after a timeout. Each wait
        // may take the full timeout, so stop can last twice as long.
        kill(pid_, SIGTERM);
        if (!waitForExit(timeoutSeconds)) {
            kill(pid_, SIGKILL);
            waitForExit(timeoutSeconds);
        }
    }
    // Whatever of the group outlived its leader (a wrapper's bus) ends too.
    if (group) kill(-group, SIGKILL);
}

namespace {

// How one window manager is started, with its stock configuration; a manager
// that needs a session bus gets a private one. `package` is the Debian
// package a missing program comes from. One changed as a user may change it
// is given that configuration's text, as a file after the `-c` option.
struct WindowManager {
    // The lookup key. It differs from `program` for variants such as awesome-restoring-by-map,
    // which run the same binary.
    std::string name;
    std::string program;
    std::vector<std::string> argv;
    std::string package;
    // Empty means the stock configuration. Otherwise the text is written to a file in the
    // manager's home and passed with -c.
    std::string configuration = {};
};

// awesome's stock configuration, but activation leaves a minimised client
// minimised: only a map request restores it.
const char kAwesomeRestoringByMap[] = R"(dofile("/etc/xdg/awesome/rc.lua")
local awful = require("awful")
client.disconnect_signal("request::activate", awful.ewmh.activate)
client.connect_signal("request::activate", function(c, context, hints)
    if not c.minimized then awful.ewmh.activate(c, context, hints) end
end)
)";

// The table is built on first use. The returned pointer stays valid for the whole run, and it is
// nullptr for an unknown name.
const WindowManager* windowManagerNamed(const std::string& name) {
    static const std::vector<WindowManager> managers{
        {"openbox", "openbox", {"openbox", "--sm-disable"}, "openbox"},
        {"mutter", "mutter", {"dbus-run-session", "--", "mutter", "--x11", "--replace"}, "mutter"},
        {"kwin", "kwin_x11", {"dbus-run-session", "--", "kwin_x11", "--replace"}, "kwin-x11"},
        {"xfwm4", "xfwm4", {"dbus-run-session", "--", "xfwm4", "--replace", "--compositor=off"}, "xfwm4"},
        {"metacity", "metacity", {"dbus-run-session", "--", "metacity", "--replace"}, "metacity"},
        {"marco", "marco", {"dbus-run-session", "--", "marco", "--replace"}, "marco"},
        {"fluxbox", "fluxbox", {"fluxbox"}, "fluxbox"},
        {"icewm", "icewm", {"icewm"}, "icewm"},
        {"jwm", "jwm", {"jwm"}, "jwm"},
        {"fvwm", "fvwm", {"fvwm"}, "fvwm"},
        {"awesome", "awesome", {"awesome"}, "awesome"},
        {"awesome-restoring-by-map", "awesome", {"awesome"}, "awesome", kAwesomeRestoringByMap},
        {"i3", "i3", {"i3"}, "i3-wm"},
        {"herbstluftwm", "herbstluftwm", {"herbstluftwm", "--locked"}, "herbstluftwm"},
    };
    for (const auto& m : managers)
        if (m.name == name) return &m;
    return nullptr;
}

// Why the program cannot run here; empty when it is installed.
std::string notInstalled(const std::string& program, const std::string& package) {
    // Searches PATH; an empty string means the program was found.
    if (!QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty()) return {};
    return program + " is not installed (Debian package " + package + ")";
}

// Starts Xvfb on a free display with a screen of the size: the display
// (":N"), or empty with the reason in `error`.
std::string startXServer(Child& server, int width, int height, std::string& error) {
    // Assigns the reason and tests it in one step, so a missing Xvfb returns with `error` set.
    if (!(error = notInstalled("Xvfb", "xvfb")).empty()) return {};
    int fds[2];
    if (pipe(fds) != 0) return (error = "cannot make a pipe"), std::string();
    // For example, 1280 by 800 gives "1280x800x24", a 24-bit screen.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd: the server picks a free display number and writes it to fd 3.
    const bool started = server.start({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, "", {}, fds[1]);
    // The parent closes its write end so that read sees end-of-file once Xvfb closes its copy or
    // exits.
    close(fds[1]);
    std::string number;
    if (started)
        pollUntil(
            [&] {
                pollfd p{fds[0], POLLIN, 0};
                char buf[32];
                // n starts at 1 so a poll that times out is not mistaken for end-of-file. The loop
                // ends on end-of-file, a read error, a newline, or the server's exit.
                ssize_t n = 1;  // until the server closes its end
                if (poll(&p, 1, 100) > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) number.append(buf, std::size_t(n));
                return n <= 0 || number.find('\n') != std::string::npos || !server.running();
            },
            patience);
    close(fds[0]);
    // Keeps only the digits, so "3\n" becomes "3". Nothing received leaves it empty.
    number.erase(std::remove_if(number.begin(), number.end(), [](char c) { return c < '0' || c > '9'; }),
                 number.end());
    if (number.empty()) error = started ? "Xvfb did not report a display number" : "cannot start Xvfb";
    return number.empty() ? std::string() : ":" + number;
}

// Runs the program on the display and waits for it to end.
bool runToEnd(const std::vector<std::string>& argv, const std::string& display) {
    Child c;
    // False if the start fails or the program outlives `patience`; the exit status is not checked.
    return c.start(argv, display) && c.waitForExit(patience);
}

}  // namespace

// Xvfb first, then the manager. If the manager fails, server_ keeps running until the desktop is
// destroyed.
bool PrivateDesktop::start(int width, int height, std::string& error, const std::string& name) {
    display = startXServer(server_, width, height, error);
    return !display.empty() && startWindowManager(windowManager_, name, error);
}

// Starts either the first manager or a replacement. Which Child is passed in decides whether
// replace mode applies.
bool PrivateDesktop::startWindowManager(Child& child, const std::string& name, std::string& error) {
    const WindowManager* manager = windowManagerNamed(name);
    if (!manager) return (error = "no window manager named " + name), false;
    if (!(error = notInstalled(manager->program, manager->package)).empty()) return false;
    const bool replace = &child == &replacement_;
    std::vector<std::string> argv = manager->argv, environment;
    // --replace is appended only where the argv lacks it: fluxbox gets it, while mutter already
    // has it.
    if (replace && std::find(argv.begin(), argv.end(), "--replace") == argv.end()) argv.push_back("--replace");
    // Another manager's own files (configuration it writes on first start)
    // go to a home of the desktop's own, never the user's.
    if (name != "openbox" || replace) {
        // One home per manager and display: on display ":3", i3 gets <temp>/quorvel-wm-i3-3. Only
        // openbox as the first manager keeps the inherited home.
        const std::string home = QDir::tempPath().toStdString() + "/quorvel-wm-" + name + "-" + display.substr(1);
        QDir().mkpath(QString::fromStdString(home));
        environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
                       "XDG_DATA_HOME=" + home + "/.local/share"};
        // i3 asks in a window holding the keyboard whether to write a configuration: the stock one answers.
        if (name == "i3" && QDir().mkpath(QString::fromStdString(home + "/.config/i3")))
            QFile::copy(QStringLiteral("/etc/i3/config"), QString::fromStdString(home + "/.config/i3/config"));
        // A custom configuration is written only inside this branch, which covers every manager
        // except openbox as the first one.
        if (!manager->configuration.empty()) {
            QFile file(QString::fromStdString(home + "/configuration"));
            if (!file.open(QIODevice::WriteOnly) || file.write(manager->configuration.c_str()) < 0)
                return (error = "cannot write " + name + "'s configuration"), false;
            argv.insert(argv.end(), {"-c", file.fileName().toStdString()});
        }
    }
    // One connection per desktop, reused when the manager is replaced. If the open fails, the
    // check at 353 reports it.
    if (!conn) conn = platform::x11::Connection::open(QString::fromStdString(display), nullptr);
    // The manager's check window (EWMH): another one's, or another run's of the same program.
    const auto checkWindow = [&] {
        xcb_window_t check = XCB_WINDOW_NONE;
        auto turn = conn->replyTurn();
        // Reads _NET_SUPPORTING_WM_CHECK from the root; `check` stays NONE while no manager has
        // set it.
        xcb_ewmh_get_supporting_wm_check_reply(
            conn->ewmh(), xcb_ewmh_get_supporting_wm_check(conn->ewmh(), conn->root()), &check, nullptr);
        return check;
    };
    // The check window from before the start lets a replacement count as up only once it names a
    // different window.
    const xcb_window_t before = conn ? checkWindow() : xcb_window_t(XCB_WINDOW_NONE);
    // Must come before start: with a group of its own, stop() also ends what the manager's wrapper
    // started, such as the dbus-run-session bus.
    child.ownProcessGroup();
    if (!child.start(argv, display, environment)) return (error = "cannot start " + name), false;
    // A first manager only has to announce itself. A replacement also needs a new check window,
    // because the old manager keeps announcing until it yields.
    const auto up = [&] { return conn->hasWindowManager(0) && (!replace || checkWindow() != before); };
    if (!conn || !conn->waitUntil(up, patience)) return (error = name + " did not come up on " + display), false;
    // The manager announces itself before it has finished starting, and a
    // window mapped during its start-up is lost: it is ready once a probe
    // window becomes its client.
    if (!pollUntil([&] { return waitForClient(*conn, OwnWindow(0, 0, 10, 10, false, display).window(), 1.0); }, patience))
        return (error = name + " does not manage windows on " + display), false;
    return true;
}

// Runs argv on this desktop and waits at most `patience` for it to end.
bool PrivateDesktop::run(const std::vector<std::string>& argv) { return runToEnd(argv, display); }

// The connection is dropped before the server dies. SIGKILL gives Xvfb no chance to shut down in
// order.
void PrivateDesktop::killServer() {
    conn.reset();
    kill(server_.pid(), SIGKILL);
}

// A function-local static, so there is one session per executable, created on first use.
Session& Session::shared() {
    static Session s;
    return s;
}

bool Session::start(std::string& error, const std::string& manager) {
    // Calling start again while running is a no-op.
    if (isRunning()) return true;
    // A helper process of a test runs on its parent's session.
    if (const char* given = std::getenv("QUORVEL_X11_TEST_DISPLAY"); given && *given) {
        // In a helper there is no desktop_, so stop() only clears the display.
        display_ = given;
        setenv("DISPLAY", given, 1);
        return true;
    }
    desktop_ = std::make_unique<PrivateDesktop>();
    if (!desktop_->start(width, height, error, manager)) {
        desktop_.reset();
        return false;
    }
    display_ = desktop_->display;
    setenv("DISPLAY", display_.c_str(), 1);
    // Waits until the probe window is gone, so tests start with no clients. The result is ignored:
    // after `patience` it goes on regardless.
    desktop_->conn->waitUntil([&] { return desktop_->conn->clientList().empty(); }, patience);
    // Tests open their own connections through openSessionConnection.
    desktop_->conn.reset();
    return true;
}

// Resetting desktop_ runs the Child destructors, which stop the manager and Xvfb.
void Session::stop() {
    desktop_.reset();
    display_.clear();
}

// An unknown name sets `error`; a skipped or missing manager sets `skipReason`. In both cases the
// shared session is left untouched.
ManagerSession::ManagerSession(const std::string& name) {
    // CI skips the managers too heavy to install there (a space-separated list).
    const QStringList skipped = qEnvironmentVariable("QUORVEL_SKIP_WINDOW_MANAGERS").split(u' ', Qt::SkipEmptyParts);
    const WindowManager* manager = windowManagerNamed(name);
    if (!manager)
        error = "no window manager named " + name;
    else if (skipped.contains(QString::fromStdString(name)))
        skipReason = name + " is not tested here (QUORVEL_SKIP_WINDOW_MANAGERS)";
    else
        skipReason = notInstalled(manager->program, manager->package);
    if (!error.empty() || !skipReason.empty()) return;
    // Set before the restart, so the destructor restores the default manager even if this start
    // fails.
    replaced_ = true;
    Session::shared().stop();
    // On failure `error` holds the reason, and the shared session stays down until the destructor.
    Session::shared().start(error, name);
}

ManagerSession::~ManagerSession() {
    if (!replaced_) return;
    Session::shared().stop();
    std::string ignored;
    // Starts again with start's default manager; a failure here is ignored.
    Session::shared().start(ignored);
}

bool pumpUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    // Each turn waits for the next event; the tick bounds that wait for
    // state that changes off the event loop (another process, the X server).
    QTimer tick;
    // The timer's 5 ms events end each WaitForMoreEvents wait, so the predicate runs at least that
    // often.
    tick.start(5);
    return pollUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return predicate();
    }, timeoutSeconds);
}

// The predicate never holds, so events are processed for the whole duration.
void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

void setWindowState(platform::x11::Connection& conn, xcb_window_t window, bool add, xcb_atom_t state, xcb_atom_t other,
                    std::uint32_t source) {
    // An EWMH _NET_WM_STATE request to the root. `other` carries a second state changed together
    // with the first, and `source` is the source indication. The flush sends it at once.
    conn.sendRootMessage(window, conn.ewmh()->_NET_WM_STATE, add ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                         state, other, source);
    conn.flush();
}

bool isMaximised(platform::x11::Connection& conn, xcb_window_t window) {
    const auto info = conn.windowInfo(window);
    // Both axes must be set; a window maximised along one axis counts as not maximised.
    return info.hasState(conn.ewmh()->_NET_WM_STATE_MAXIMIZED_VERT) && info.hasState(conn.ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ);
}

void activateWindow(platform::x11::Connection& conn, xcb_window_t window) {
    // Requests activation with source indication 2 (pager) and CurrentTime as the timestamp.
    conn.sendRootMessage(window, conn.ewmh()->_NET_ACTIVE_WINDOW, 2, XCB_CURRENT_TIME, 0);
    conn.flush();
}

// The mapping holds keysyms_per_keycode entries per keycode, starting at min_keycode. With 7 per
// keycode, a match at index 15 gives min_keycode + 2. The result is 0 if nothing matches or the
// reply fails.
xcb_keycode_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)),
                                               nullptr);
    xcb_keycode_t keycode = 0;
    const xcb_keysym_t* syms = map ? xcb_get_keyboard_mapping_keysyms(map) : nullptr;
    // The loop stops at the first match, so the lowest matching keycode wins.
    for (int i = 0; map && i < count * map->keysyms_per_keycode && !keycode; ++i)
        if (syms[i] == keysym) keycode = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    return keycode;
}

bool waitForClient(platform::x11::Connection& conn, xcb_window_t window, double timeoutSeconds) {
    return conn.waitUntil([&] { return conn.isClient(window); }, timeoutSeconds);
}

// Returns the first viewable client of the process that passes `match` (any, if empty). On timeout
// the WindowInfo is default-constructed, and callers test its window against NONE.
platform::x11::WindowInfo clientOf(platform::x11::Connection& conn, pid_t pid,
                                   const std::function<bool(const platform::x11::WindowInfo&)>& match,
                                   double timeoutSeconds) {
    platform::x11::WindowInfo found;
    conn.waitUntil(
        [&] {
            for (const auto& info : conn.windowInfos(conn.clientList()))
                if (info.processID == pid && info.viewable && (!match || match(info))) return (found = info), true;
            return false;
        },
        timeoutSeconds);
    return found;
}

std::unique_ptr<Terminal> openTerminal(platform::x11::Connection& conn, const std::string& geometry,
                                       const std::string& title, const std::string& cls, const std::string& display) {
    auto term = std::make_unique<Terminal>();
    term->process = std::make_unique<Child>();
    std::vector<std::string> argv{"xterm", "-geometry", geometry, "-title", title};
    if (!cls.empty()) argv.insert(argv.end(), {"-class", cls});
    // "sleep 120" makes the xterm end itself after two minutes even if nothing stops it.
    argv.insert(argv.end(), {"-e", "sleep", "120"});
    if (!term->process->start(argv, display.empty() ? Session::shared().display() : display)) return nullptr;
    term->window = clientOf(conn, term->pid(), {}, patience).window;
    // Returning null destroys `term`, and its Child destructor stops the xterm.
    if (term->window == XCB_WINDOW_NONE) return nullptr;
    return term;
}

// Reruns this executable with a gtest filter. The variable makes the helper's Session::start reuse
// this display, and QT_QPA_PLATFORM forces Qt's X11 backend.
bool startSelf(Child& helper, const std::string& filter, const std::vector<std::string>& environment) {
    const std::string display = Session::shared().display();
    std::vector<std::string> all{"QT_QPA_PLATFORM=xcb", "QUORVEL_X11_TEST_DISPLAY=" + display};
    all.insert(all.end(), environment.begin(), environment.end());
    return helper.start({QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=" + filter}, display, all);
}

// True when xdotool ran and ended within `patience`; its exit status is not checked.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runToEnd(argv, Session::shared().display());
}

// The first viewable client of the process typed as a dialog, or NONE on timeout.
xcb_window_t dialogOf(platform::x11::Connection& conn, pid_t pid, double timeoutSeconds) {
    const auto dialog = conn.ewmh()->_NET_WM_WINDOW_TYPE_DIALOG;
    return clientOf(conn, pid, [&](const platform::x11::WindowInfo& info) { return info.hasType(dialog); },
                    timeoutSeconds).window;
}

// --sync waits until the dialog is active before the key is sent. Success means the dialog was
// destroyed or unmapped. The timeout applies separately to finding the dialog and to waiting for
// it to close.
bool answerDialog(platform::x11::Connection& conn, pid_t pid, const std::string& key, double timeoutSeconds) {
    const xcb_window_t dialog = dialogOf(conn, pid, timeoutSeconds);
    if (dialog == XCB_WINDOW_NONE) return false;
    if (!xdotool({"windowactivate", "--sync", std::to_string(dialog)}) || !xdotool({"key", key})) return false;
    return conn.waitUntil([&] {
        const auto info = conn.windowInfo(dialog);
        return !info.exists || !info.viewable;
    }, timeoutSeconds);
}

// Uses a connection of its own, so the window lives apart from the caller's connection. With
// fixedSize, minimum equals maximum, so a manager that follows the hints cannot resize it.
OwnWindow::OwnWindow(int x, int y, int width, int height, bool fixedSize, const std::string& display) {
    conn_ = xcb_connect((display.empty() ? Session::shared().display() : display).c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    const std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    auto intern = [&](const char* name) {
        auto r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    // This process's pid, so clientOf(getpid()) finds the window.
    const std::uint32_t pid = std::uint32_t(getpid());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char name[] = "own-window";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    // Instance "own" and class "Own", separated by the embedded NUL; `sizeof - 1` drops only the
    // trailing NUL.
    const char cls[] = "own\0Own";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls - 1,
                        cls);
    xcb_size_hints_t hints{};
    // Marks the position as user-specified, which asks the manager to keep x and y.
    xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    if (fixedSize) {
        xcb_icccm_size_hints_set_min_size(&hints, width, height);
        xcb_icccm_size_hints_set_max_size(&hints, width, height);
    }
    xcb_icccm_set_wm_normal_hints(conn_, window_, &hints);
    xcb_map_window(conn_, window_);
    // The flush puts the map on the wire before the constructor returns.
    xcb_flush(conn_);
}

OwnWindow::~OwnWindow() {
    destroy();
    if (conn_) xcb_disconnect(conn_);
}

// Destroying a second time does nothing, because window_ becomes NONE after the first.
void OwnWindow::destroy() {
    if (window_ == XCB_WINDOW_NONE) return;
    xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
    window_ = XCB_WINDOW_NONE;
}

namespace {

// Starts the session once for the executable. A program that is not
// installed skips every test, saying which. A session that could not start
// fails every test: a failure in an environment's set-up would be reported
// as a skip of each test, and ctest would count the run as passed.
class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        if (Session::shared().start(error)) return;
        // Only a reason from notInstalled skips, recognised by its wording.
        if (error.find(" is not installed ") != std::string::npos) GTEST_SKIP() << error;
        std::fprintf(stderr, "[  FAILED  ] the live desktop did not start: %s; every live-desktop test fails\n",
                     error.c_str());
        std::exit(1);
    }
    void TearDown() override { Session::shared().stop(); }
};

// Registered during static initialisation; gtest takes ownership and calls SetUp before the first
// test.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

std::string installLiveBackend(const QString& preferencesDirectory,
                               const std::function<void(platform::Services&)>& adjust) {
    platform::x11::BackendOptions options;
    options.preferencesDirectory = preferencesDirectory;
    return installLiveBackend(std::move(options), adjust);
}

std::string installLiveBackend(platform::x11::BackendOptions options,
                               const std::function<void(platform::Services&)>& adjust) {
    // The display is always overwritten with the shared session's, whatever the options held.
    options.display = QString::fromStdString(Session::shared().display());
    QString error;
    auto services = platform::x11::makeServices(options, &error);
    // Falls back to a fixed message when the backend failed without giving a reason.
    if (!services) return error.isEmpty() ? std::string("no live backend") : error.toStdString();
    // `adjust` runs before install, so its changes are already in place when the services become
    // active.
    if (adjust) adjust(*services);
    platform::install(*services);
    return {};
}

// The backend is installed before the connection is opened, because the connection takes the
// installed dispatcher.
void LiveBackendTest::SetUp() {
    ASSERT_TRUE(Session::shared().isRunning()) << "no X session";
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(installLiveBackend(prefs()), "");
    std::string error;
    conn = openSessionConnection(&error);
    ASSERT_TRUE(conn) << error;
    conn->setDispatcher(platform::installed().dispatcher);
}

void LiveBackendTest::TearDown() {
    // Teardown runs in reverse order: the connection goes before the backend whose dispatcher it
    // uses.
    conn.reset();
    platform::uninstall();
}

std::shared_ptr<platform::x11::Connection> openSessionConnection(std::string* error) {
    QString why;
    auto conn = platform::x11::Connection::open(QString::fromStdString(Session::shared().display()), &why);
    // The reason is copied only when the caller passes somewhere to put it; the result is null
    // either way on failure.
    if (!conn && error) *error = why.toStdString();
    return conn;
}

}  // namespace x11test
