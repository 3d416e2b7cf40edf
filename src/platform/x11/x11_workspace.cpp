#include "platform/x11/x11_workspace.h"

#include "platform/linux/file_reveal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

#include "platform/desktop_entry.h"
#include "platform/dispatch.h"
#include "platform/x11/x11_client_groups.h"
#include "platform/x11/x11_icons.h"

namespace platform::x11 {
namespace wn = workspace_notifications;

namespace {

QString executableOf(std::int32_t pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Drawn once: every file without an icon of its own (thousands of desktop
// entries may name none that exists) shares these pixels.
QImage genericIcon() {
    static const QImage shared = [] {
        QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 100), 2));
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
        p.setBrush(QColor(120, 130, 150));
        p.drawRect(QRectF(16, 18, 32, 6));
        p.end();
        img.setText(genericIconKey, QStringLiteral("1"));
        return img;
    }();
    return shared;
}

}  // namespace

std::optional<unsigned long long> startTimeFromStatLine(const QByteArray& line) {
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses,
    // so the fields start after the last closing parenthesis.
    const int close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // Field 22 of the whole line is the 20th after the command.
    if (fields.size() < 20) return std::nullopt;
    bool ok = false;
    unsigned long long v = fields[19].toULongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<unsigned long long> processStartTime(std::int32_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return startTimeFromStatLine(f.read(4096));
}

QStringList processCommandLine(std::int32_t pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& arg : f.read(256 * 1024).split('\0')) out << QFile::decodeName(arg);
    // Each argument ends in a NUL: the last split is empty.
    if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

bool commandRunsEntry(const QString& exec, const QString& executable, const QStringList& commandLine) {
    const QStringList args = desktopExecArguments(exec);
    if (args.isEmpty() || commandLine.isEmpty() || executable.isEmpty()) return false;
    // A program that only starts another one (a shell, an interpreter, a
    // sandbox) is not what its process runs.
    static const QRegularExpression launcher(
        QStringLiteral("^(env|sh|bash|dash|zsh|python[0-9.]*|perl|ruby|node|java|gjs|mono|wine|flatpak|snap|"
                       "sudo|pkexec|xdg-open|gio|exo-open)$"));
    const QString program = QStandardPaths::findExecutable(args.front());
    if (program.isEmpty() || launcher.match(QFileInfo(program).fileName()).hasMatch()) return false;
    if (executable != program && executable != QFileInfo(program).canonicalFilePath()) return false;
    // The entry's arguments, in order; where its Exec has a field code the
    // process may hold more (the files or addresses it was opened with).
    static const QRegularExpression fieldCode(QStringLiteral("(^|[^%])(%%)*%[fFuUdDnNickvm]"));
    const QStringList wanted = args.mid(1), given = commandLine.mid(1);
    if (!fieldCode.match(exec).hasMatch()) return wanted == given;
    qsizetype at = 0;
    for (const QString& arg : given)
        if (at < wanted.size() && arg == wanted[at]) ++at;
    return at == wanted.size();
}

struct X11Workspace::Hub {
    std::mutex mutex;
    int next = 1;
    std::map<int, Callback> observers;
};

struct X11Workspace::WindowIcons {
    struct Entry {
        std::uint64_t ticket = 0;  // names the read that fills this entry
        bool read = false;
        std::optional<QImage> image;
        bool fromNetWmIcon = false;
    };
    std::mutex mutex;
    std::uint64_t nextTicket = 0;
    // An entry is made when a read is asked for and dropped when the window
    // changes its icon: what a read brings back for a dropped entry is stale.
    std::map<xcb_window_t, Entry> windows;
    // Applications whose windows gave no icon when asked: their observers
    // are told once one may have come.
    std::set<std::int32_t> missed;
    std::shared_ptr<QueueBackend> queue;  // made on first use
};

X11Workspace::X11Workspace(std::shared_ptr<Connection> connection, std::shared_ptr<X11Accessibility> accessibility,
                           Options options)
    : conn_(std::move(connection)),
      ax_(std::move(accessibility)),
      options_(std::move(options)),
      entries_(options_.entries ? options_.entries : std::make_shared<DesktopEntryIndex>(options_.desktopDirectories)),
      hub_(std::make_shared<Hub>()),
      icons_(std::make_shared<WindowIcons>()),
      startup_(std::make_shared<StartupNotifier>(conn_)) {
    conn_->addListener(this);
    // New or changed entries may give an application without an icon one.
    entries_->setChangeCallback([weak = std::weak_ptr<Connection>(conn_), hub = hub_, icons = icons_] {
        std::set<std::int32_t> missed;
        {
            std::lock_guard lock(icons->mutex);
            missed.swap(icons->missed);
        }
        if (auto conn = weak.lock())
            for (auto pid : missed) post(*conn, hub, wn::applicationIconMayHaveChanged, pid);
    });
}

void X11Workspace::readExistingWindows() {
    firstRead_.ensure([this] {
        auto clients = conn_->knownClients();
        const auto infos = conn_->windowInfos({clients.begin(), clients.end()});
        const std::int32_t active = activePid();
        for (const auto& info : infos)
            if (info.exists && info.pid > 0) noteFullScreen(info);
        std::lock_guard lock(mutex_);
        for (const auto& info : infos)
            if (info.exists && info.pid > 0) {
                windowPids_[info.window] = info.pid;
                windowHidden_[info.window] = info.hasState(conn_->ewmh()->_NET_WM_STATE_HIDDEN);
                knownWindows_[info.window] = info;
            }
        lastActivePid_ = active;
    });
}

X11Workspace::~X11Workspace() {
    conn_->removeListener(this);
    entries_->setChangeCallback({});
}

QString X11Workspace::applicationKey(DesktopEntryIndex& entries, const WindowInfo& info) {
    if (auto entry = entries.match(info.gtkApplicationId, info.wmClassClass, info.wmClassInstance))
        return QStringLiteral("entry:") + entry->id;
    return Connection::defaultApplicationKey(info);
}

std::int32_t X11Workspace::memberProcess(std::int32_t app, const std::vector<WindowInfo>& windows) {
    auto alive = [](std::int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); };
    if (!isClientGroup(app) && alive(app)) return app;
    for (const auto& w : windows)
        if (w.processID > 0 && !isClientGroup(w.processID) && isLocalMachine(w.clientMachine, conn_->hostName()) &&
            alive(w.processID))
            return w.processID;
    return 0;
}

std::map<std::int32_t, std::vector<WindowInfo>> X11Workspace::localClientsByPid(std::int32_t only) {
    readExistingWindows();
    std::map<std::int32_t, std::vector<WindowInfo>> out;
    // With one application asked for, only its windows are copied. Clients
    // of other machines and clients without a process id come as client
    // groups (their `pid` is the group's), never under a process id of here.
    auto keep = [&](const WindowInfo& info) {
        return info.exists && info.pid > 0 && (only == 0 || info.pid == only);
    };
    for (auto& info : conn_->windowInfos(conn_->clientList(), keep)) out[info.pid].push_back(std::move(info));
    return out;
}

std::map<std::int32_t, std::vector<WindowInfo>> X11Workspace::knownClientsByPid(std::int32_t only) {
    readExistingWindows();
    // The client list as last seen is kept by the connection: no request.
    const std::vector<xcb_window_t> order = conn_->clientList();
    std::map<std::int32_t, std::vector<WindowInfo>> out;
    std::lock_guard lock(mutex_);
    for (const xcb_window_t w : order)
        if (auto it = knownWindows_.find(w); it != knownWindows_.end() && (only == 0 || it->second.pid == only))
            out[it->second.pid].push_back(it->second);
    return out;
}

std::int32_t X11Workspace::knownActivePid() {
    readExistingWindows();
    std::lock_guard lock(mutex_);
    return lastActivePid_;
}

void X11Workspace::rememberWindow(const WindowInfo& info) {
    if (!info.exists || info.pid <= 0) return;
    std::lock_guard lock(mutex_);
    // Only a window still known: a read that ends after its window left
    // brings nothing back.
    if (auto it = knownWindows_.find(info.window); it != knownWindows_.end()) it->second = info;
}

std::int32_t X11Workspace::activePid() {
    const xcb_window_t active = conn_->activeWindow();
    if (active == XCB_WINDOW_NONE) return 0;
    WindowInfo info = conn_->windowInfo(active);
    return info.exists ? info.pid : 0;
}

RunningApplication X11Workspace::describe(std::int32_t pid, const std::vector<WindowInfo>& windows,
                                          std::int32_t active) {
    RunningApplication app;
    app.pid = pid;
    // A client group has no process here: no executable, never ours. An
    // application of several processes is read through one that still runs.
    const std::int32_t member = pid == ::getpid() ? pid : memberProcess(pid, windows);
    const QString exe = member > 0 ? processFacts(member).executable : QString();
    if (!exe.isEmpty()) app.executablePath = exe;
    app.isActive = pid == active;
    {
        std::lock_guard lock(mutex_);
        app.isHidden = hiddenApps_.count(pid) > 0;
    }
    const bool ours = pid == ::getpid() || (!exe.isEmpty() && exe == processFacts(::getpid()).executable);
    if (ours) {
        app.bundleID = options_.ownBundleID;
        app.localizedName = options_.ownName;
        app.activationPolicy = ActivationPolicy::accessory;
        return app;
    }
    auto* e = conn_->ewmh();
    std::optional<DesktopEntry> entry;
    QString cls, inst;
    bool regular = false;
    for (const auto& w : windows) {
        if (!entry) entry = entries_->match(w.gtkApplicationId, w.wmClassClass, w.wmClassInstance);
        if (cls.isEmpty()) cls = w.wmClassClass;
        if (inst.isEmpty()) inst = w.wmClassInstance;
        const bool special = w.hasType(e->_NET_WM_WINDOW_TYPE_DOCK) || w.hasType(e->_NET_WM_WINDOW_TYPE_DESKTOP) ||
                             w.hasType(e->_NET_WM_WINDOW_TYPE_SPLASH) || w.hasType(e->_NET_WM_WINDOW_TYPE_NOTIFICATION);
        if (!special && !w.hasState(e->_NET_WM_STATE_SKIP_TASKBAR)) regular = true;
    }
    app.activationPolicy = regular ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (entry) {
        app.bundleID = entry->id;
        app.bundlePath = entry->path;
        app.localizedName = entry->name;
        return app;
    }
    if (!cls.isEmpty())
        app.bundleID = cls;
    else if (!inst.isEmpty())
        app.bundleID = inst;
    if (!exe.isEmpty()) app.bundlePath = exe;
    app.localizedName = !cls.isEmpty() ? cls : !inst.isEmpty() ? inst : QFileInfo(exe).fileName();
    return app;
}

X11Workspace::ProcessFacts X11Workspace::processFacts(std::int32_t pid) {
    // A client group names no process of this machine: nothing to read.
    if (isClientGroup(pid)) return {};
    {
        std::lock_guard lock(mutex_);
        if (auto it = processFacts_.find(pid); it != processFacts_.end()) return it->second;
    }
    // Read once per process: a process keeps its executable and start time,
    // and the entry goes when its last window does.
    ProcessFacts facts{executableOf(pid), processStartTime(pid)};
    std::lock_guard lock(mutex_);
    if (processFacts_.size() > 4096) processFacts_.clear();
    processFacts_[pid] = facts;
    return facts;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    auto byPid = knownClientsByPid();
    byPid.try_emplace(::getpid());
    const std::int32_t active = knownActivePid();
    std::vector<std::pair<unsigned long long, RunningApplication>> apps;
    for (const auto& [pid, windows] : byPid) {
        if (pid != ::getpid() && !isProcessAlive(pid)) continue;
        const std::int32_t member = pid == ::getpid() ? pid : memberProcess(pid, windows);
        apps.emplace_back(member > 0 ? processFacts(member).startTime.value_or(~0ull) : ~0ull,
                          describe(pid, windows, active));
    }
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.pid < b.second.pid;
    });
    std::vector<RunningApplication> out;
    for (auto& a : apps) out.push_back(std::move(a.second));
    return out;
}

std::optional<RunningApplication> X11Workspace::application(std::int32_t pid) {
    auto byPid = knownClientsByPid(pid);
    auto it = byPid.find(pid);
    if (it == byPid.end() && pid != ::getpid()) return std::nullopt;
    static const std::vector<WindowInfo> none;
    return describe(pid, it == byPid.end() ? none : it->second, knownActivePid());
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    const std::int32_t pid = knownActivePid();
    if (pid <= 0) return std::nullopt;
    return application(pid);
}

std::int32_t X11Workspace::ownProcessID() { return ::getpid(); }

bool X11Workspace::isProcessAlive(std::int32_t pid) {
    readExistingWindows();
    if (pid <= 0) return false;
    {
        // An application is alive while one of its windows is, whichever of
        // its processes is gone.
        std::lock_guard lock(mutex_);
        for (const auto& [w, app] : windowPids_)
            if (app == pid) return true;
    }
    if (isClientGroup(pid)) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool X11Workspace::activate(std::int32_t pid, bool allWindows) {
    if (pid == ::getpid()) return true;
    if (!localClientsByPid(pid).count(pid)) return false;
    bool wasHidden;
    {
        std::lock_guard lock(mutex_);
        wasHidden = hiddenApps_.count(pid) > 0;
    }
    if (wasHidden) unhide(pid);
    auto* e = conn_->ewmh();
    std::vector<xcb_window_t> visible;
    std::set<xcb_window_t> restoring;
    {
        std::lock_guard lock(mutex_);
        restoring = restoring_;
    }
    // Windows just asked back from a hide count as shown: the manager has
    // not answered yet, and nobody waits for it.
    for (const auto& w : ax_->windowsOf(pid))
        if (!w.hasState(e->_NET_WM_STATE_HIDDEN) || restoring.count(w.window)) visible.push_back(w.window);
    // An application whose windows are all minimised becomes active without
    // showing one, as on any desktop.
    if (visible.empty()) return true;
    // The requests are sent and that is all: the manager's answer arrives as
    // property changes, which update what is read and tell the observers.
    const xcb_timestamp_t time = conn_->serverTime();
    if (allWindows)
        for (std::size_t i = visible.size(); i-- > 1;)
            conn_->askToActivate(visible[i], time);
    conn_->askToActivate(visible.front(), time);
    conn_->flush();
    return true;
}

void X11Workspace::reopen(const WindowInfo& window) {
    // The window the entry matched, not its application's front window: two
    // terminals started by two entries are one application, and opening one
    // entry must not raise the other's window. Asking to activate it also
    // brings it back when minimised: the user asked for it.
    bool wasHidden;
    {
        std::lock_guard lock(mutex_);
        wasHidden = hiddenApps_.count(window.pid) > 0;
    }
    if (wasHidden) unhide(window.pid);
    conn_->askToActivate(window.window);
    conn_->flush();
}

void X11Workspace::setHidden(std::int32_t pid, bool hidden, bool notify) {
    {
        std::lock_guard lock(mutex_);
        bool was = hiddenApps_.count(pid) > 0;
        if (was == hidden) return;
        if (hidden)
            hiddenApps_.insert(pid);
        else
            hiddenApps_.erase(pid);
    }
    hiddenChanges_.fetch_add(1, std::memory_order_acq_rel);
    if (!notify) return;
    post(hidden ? wn::didHideApplication : wn::didUnhideApplication, pid);
    ax_->postApplicationNotification(pid, hidden ? ax::names::applicationHidden : ax::names::applicationShown);
}

bool X11Workspace::hide(std::int32_t pid) {
    if (pid == ::getpid()) return false;
    auto byPid = localClientsByPid(pid);
    auto it = byPid.find(pid);
    if (it == byPid.end()) return false;
    auto* e = conn_->ewmh();
    // A window on this desktop that is not minimised is shown, even while
    // its map is still on its way (one just restored). Windows on other
    // desktops stay as they are: bringing them back would switch desktops.
    const std::uint32_t current = conn_->currentDesktop();
    auto onThisDesktop = [&](const WindowInfo& w) {
        return !w.desktop || *w.desktop == current || *w.desktop == 0xffffffffu;
    };
    std::set<xcb_window_t> minimised;
    for (const auto& w : it->second)
        if (!w.hasState(e->_NET_WM_STATE_HIDDEN) && (w.viewable || onThisDesktop(w))) minimised.insert(w.window);
    {
        std::lock_guard lock(mutex_);
        minimisedByHide_[pid].insert(minimised.begin(), minimised.end());
        // What the hide acted on is what a later change is measured from: a
        // late report of an earlier restore is not the window coming back.
        for (auto w : minimised) windowHidden_[w] = false;
    }
    setHidden(pid, true, true);
    for (auto w : minimised) conn_->askToMinimize(w);
    conn_->flush();
    return true;
}

bool X11Workspace::unhide(std::int32_t pid) {
    if (!localClientsByPid(pid).count(pid)) return false;
    std::set<xcb_window_t> restore;
    {
        std::lock_guard lock(mutex_);
        if (auto it = minimisedByHide_.find(pid); it != minimisedByHide_.end()) {
            restore = std::move(it->second);
            minimisedByHide_.erase(it);
        }
        restoring_.insert(restore.begin(), restore.end());
    }
    setHidden(pid, false, true);
    // Windows the user minimised on their own stay minimised. The others are
    // restored as a pager restores them, by activation; a manager that
    // ignores that for a minimised window gets a map request a moment later.
    if (restore.empty()) return true;
    const xcb_timestamp_t time = conn_->serverTime();
    for (auto w : restore) conn_->askToActivate(w, time);
    conn_->flush();
    followRestore(conn_, std::move(restore), restoreFollowUps, false);
    return true;
}

// A manager that ignores activation for a minimised window gets a map
// request once it has unmapped the window; a window still mapped (its
// minimise not finished, as on a busy machine), or one whose manager is known
// to answer activation, is asked by activation again a moment later.
void X11Workspace::followRestore(const std::weak_ptr<Connection>& weak, std::set<xcb_window_t> pending, int left,
                                 bool mapped) {
    MainQueue::asyncAfter(
        X11Accessibility::restoreByActivationSeconds, [weak, pending = std::move(pending), left, mapped]() mutable {
            auto conn = weak.lock();
            if (!conn || conn->isBroken()) return;
            const xcb_atom_t hidden = conn->ewmh()->_NET_WM_STATE_HIDDEN;
            std::vector<WindowInfo> still;
            std::set<xcb_window_t> stillWindows;
            for (const auto& info : conn->windowInfos({pending.begin(), pending.end()})) {
                if (!info.exists) continue;
                if (!info.hasState(hidden)) {
                    if (!mapped) conn->noteRestoredByActivation();
                    continue;
                }
                still.push_back(info);
                stillWindows.insert(info.window);
            }
            if (still.empty()) return;
            bool map = false;
            const xcb_timestamp_t time = conn->serverTime();
            for (const auto& info : still)
                if (conn->askToRestore(info, time)) map = true;
            conn->flush();
            if (left > 1) followRestore(weak, std::move(stillWindows), left - 1, mapped || map);
        });
}

void X11Workspace::checkCameBack(std::int32_t pid, xcb_window_t window) {
    {
        std::lock_guard lock(mutex_);
        if (!comeBackChecks_.insert(window).second) return;
    }
    // A hide or unhide meanwhile is the newer word on the application.
    const std::uint64_t changes = hiddenChanges_.load(std::memory_order_acquire);
    MainQueue::asyncAfter(comeBackSettleSeconds, [this, weak = std::weak_ptr<bool>(alive_), pid, window, changes] {
        if (weak.expired()) return;
        // Seen hidden since the hide (or gone): its return, if any, is told as such.
        auto stillInQuestion = [&] {
            const auto seen = windowHidden_.find(window);
            return hiddenApps_.count(pid) && seen != windowHidden_.end() && !seen->second &&
                   hiddenChanges_.load(std::memory_order_acquire) == changes;
        };
        {
            std::lock_guard lock(mutex_);
            comeBackChecks_.erase(window);
            if (!stillInQuestion()) return;
        }
        const WindowInfo info = conn_->windowInfo(window);
        if (!info.exists || !info.viewable || info.hasState(conn_->ewmh()->_NET_WM_STATE_HIDDEN)) return;
        {
            std::lock_guard lock(mutex_);
            if (!stillInQuestion()) return;
            minimisedByHide_.erase(pid);
        }
        setHidden(pid, false, true);
    });
}

bool X11Workspace::terminate(std::int32_t pid) {
    if (pid == ::getpid()) return false;
    auto byPid = localClientsByPid(pid);
    auto it = byPid.find(pid);
    if (it == byPid.end()) return false;
    for (const auto& w : it->second) conn_->sendRootMessage(w.window, conn_->ewmh()->_NET_CLOSE_WINDOW, 0, sourcePager);
    conn_->flush();
    return true;
}

bool X11Workspace::forceTerminate(std::int32_t pid) {
    // Only a process that owns a window on this machine, and never ourselves
    // or init: a stale or foreign id must not kill an unrelated process.
    if (pid <= 1 || pid == ::getpid()) return false;
    auto byPid = localClientsByPid(pid);
    auto it = byPid.find(pid);
    if (it == byPid.end()) return false;
    // Every process of the application that owns one of its windows here;
    // a window without one (or of another machine) has no process of ours
    // to signal: the X server drops its client's connection, as xkill does.
    std::set<std::int32_t> processes;
    bool dropped = false;
    for (const auto& w : it->second) {
        const bool local = w.processID > 1 && !isClientGroup(w.processID) &&
                           isLocalMachine(w.clientMachine, conn_->hostName());
        if (local && w.processID != ::getpid()) {
            processes.insert(w.processID);
        } else if (!local) {
            xcb_kill_client(conn_->xcb(), w.window);
            dropped = true;
        }
    }
    if (dropped) conn_->flush();
    bool killed = false;
    for (auto p : processes) killed = ::kill(p, SIGKILL) == 0 || killed;
    return killed || dropped;
}

std::optional<WindowInfo> X11Workspace::runningWindowOf(const DesktopEntry& entry) {
    auto* e = conn_->ewmh();
    std::vector<WindowInfo> windows;
    for (auto& w : conn_->windowInfos(conn_->clientList()))
        if (w.exists && w.pid > 0 && w.pid != ::getpid() && !w.hasType(e->_NET_WM_WINDOW_TYPE_DOCK) &&
            !w.hasType(e->_NET_WM_WINDOW_TYPE_DESKTOP))
            windows.push_back(std::move(w));
    if (windows.empty()) return std::nullopt;
    // Of several windows of the entry, the one a person would expect: shown
    // on this desktop before minimised, before another desktop's, and of
    // those the frontmost.
    {
        std::map<xcb_window_t, std::size_t> depth;
        const auto stacking = conn_->clientListStacking();
        for (std::size_t i = 0; i < stacking.size(); ++i) depth[stacking[i]] = stacking.size() - i;
        const std::uint32_t current = conn_->currentDesktop();
        auto rank = [&](const WindowInfo& w) {
            const bool elsewhere = w.desktop && *w.desktop != current && *w.desktop != 0xffffffffu;
            const auto d = depth.find(w.window);
            return std::tuple(elsewhere, w.hasState(e->_NET_WM_STATE_HIDDEN),
                              d == depth.end() ? stacking.size() + 1 : d->second);
        };
        std::stable_sort(windows.begin(), windows.end(),
                         [&](const WindowInfo& a, const WindowInfo& b) { return rank(a) < rank(b); });
    }
    std::vector<xcb_window_t> ids;
    for (const auto& w : windows) ids.push_back(w.window);
    // Read only now: a launch is rare, and most windows name no file.
    const auto kde = conn_->textProperties(ids, conn_->atoms().kdeDesktopFile);
    const auto bamf = conn_->textProperties(ids, conn_->atoms().bamfDesktopFile);
    // A window is the entry's when it is the entry as the task strip sees it.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto& w = windows[i];
        if (entries_->isClientOf(entry, w.gtkApplicationId, w.wmClassClass, w.wmClassInstance, {kde[i], bamf[i]}))
            return w;
    }
    // Else a process started by the entry's command: the same program with
    // the same arguments. The program alone says nothing of which entry
    // started it ("xterm -class Probe" is not "xterm").
    for (const auto& w : windows) {
        if (w.processID <= 0 || isClientGroup(w.processID) || !isLocalMachine(w.clientMachine, conn_->hostName()))
            continue;
        if (commandRunsEntry(entry.exec, processFacts(w.processID).executable, processCommandLine(w.processID)))
            return w;
    }
    return std::nullopt;
}

void X11Workspace::openApplication(const QString& path, std::function<void(OpenResult)> completion) {
    OpenResult result;
    QFileInfo fi(path);
    const std::optional<DesktopEntry> entry =
        path.endsWith(QStringLiteral(".desktop")) ? parseDesktopEntry(path, fi.completeBaseName()) : std::nullopt;
    // An application that runs already is brought forward, as opening it
    // does on any desktop; a second copy starts only when none runs.
    if (entry)
        if (auto running = runningWindowOf(*entry)) {
            reopen(*running);
            result.ok = true;
            if (completion) conn_->postToMain([completion, result] { completion(result); });
            return;
        }
    QString program;
    QStringList args;
    bool inTerminal = false;
    // The entry's Path is the folder it runs in; without one, the user's
    // home, as desktop launchers start programs, never the folder we run in.
    QString folder = QDir::homePath();
    if (entry) {
        args = desktopExecArguments(entry->exec);
        if (!args.isEmpty()) program = args.takeFirst();
        inTerminal = entry->terminal;
        if (!entry->workingDirectory.isEmpty()) folder = entry->workingDirectory;
    } else if (!path.endsWith(QStringLiteral(".desktop")) && fi.isFile() && fi.isExecutable()) {
        program = fi.absoluteFilePath();
    }
    const QString name = fi.fileName();
    // A missing program is named, as a shell names it: the system's reason
    // alone does not say what was missing.
    const QString notFound = program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOENT));
    if (!program.isEmpty() && inTerminal) {
        // A terminal starts even when the program it is to run is missing:
        // look first, so that such a launch fails as any other would.
        QStringList command =
            desktop_entry::programExists(program) ? desktop_entry::inTerminal(QStringList{program} + args) : QStringList();
        if (command.isEmpty())
            result.errorDescription = desktop_entry::programExists(program)
                                          ? QStringLiteral("No terminal was found to run “%1”.").arg(name)
                                          : notFound;
        program = command.isEmpty() ? QString() : command.takeFirst();
        args = command;
    }
    if (program.isEmpty()) {
        if (result.errorDescription.isEmpty())
            result.errorDescription = QStringLiteral("The application “%1” can’t be opened.").arg(name);
    } else {
        QProcess process;
        process.setProgram(program);
        process.setArguments(args);
        process.setWorkingDirectory(folder);
        // The manager hears of the launch before the program can end it.
        const QString startupId = entry ? startup_->begin(*entry, program) : QString();
        if (!startupId.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
            process.setProcessEnvironment(environment);
        }
        qint64 pid = 0;
        result.ok = process.startDetached(&pid);
        if (!startupId.isEmpty()) startup_->started(startupId, result.ok ? pid : 0);
        // The system's reason, without the call Qt names before it
        // ("execv: No such file or directory"), after what it is about when
        // that is the program or the folder.
        const QString error = process.errorString();
        const QString reason = error.mid(error.lastIndexOf(QStringLiteral(": ")) + 1).trimmed();
        if (!result.ok)
            result.errorDescription = !desktop_entry::programExists(program) ? notFound
                                      : !QFileInfo(folder).isDir()           ? folder + QStringLiteral(": ") + reason
                                                                             : reason;
    }
    if (completion) conn_->postToMain([completion, result] { completion(result); });
}

bool X11Workspace::openURL(const QString& url) {
    QUrl u(url);
    if (!u.isValid()) return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {u.toString()});
}

void X11Workspace::revealInFileViewer(const QString& path, std::function<void(OpenResult)> completion) {
    std::weak_ptr<Connection> weak = conn_;
    linux_backend::revealInFileManager(path, [weak, completion](const QString& failure) {
        if (auto conn = weak.lock(); conn && completion)
            conn->postToMain([completion, result = OpenResult{failure.isEmpty(), failure}] { completion(result); });
    });
}

std::optional<QString> X11Workspace::urlForApplication(const QString& bundleID) {
    if (auto e = entries_->byId(bundleID)) return e->path;
    return std::nullopt;
}

std::optional<QImage> X11Workspace::iconForApplication(std::int32_t pid) {
    auto byPid = knownClientsByPid(pid);
    auto it = byPid.find(pid);
    if (it == byPid.end()) return std::nullopt;
    // The desktop entry's icon through the user's icon theme first: it is
    // the one the desktop's menus show, drawn for any size.
    for (const auto& w : it->second)
        if (auto entry = entries_->match(w.gtkApplicationId, w.wmClassClass, w.wmClassInstance))
            if (auto img = desktopIcon(entry->icon)) return img;
    // Then the pixels the client gives itself, as last read; windows not
    // read yet are read on the icon queue, and the observers told when that
    // found one.
    std::vector<WindowInfo> unread;
    {
        std::lock_guard lock(icons_->mutex);
        for (const auto& w : it->second) {
            auto [entry, added] = icons_->windows.try_emplace(w.window);
            if (entry->second.image) return entry->second.image;
            if (added) {
                entry->second.ticket = ++icons_->nextTicket;
                unread.push_back(w);
            }
        }
        icons_->missed.insert(pid);
    }
    if (!unread.empty()) readWindowIcons(pid, unread);
    return std::nullopt;
}

void X11Workspace::readWindowIcons(std::int32_t pid, const std::vector<WindowInfo>& windows) {
    struct Read {
        xcb_window_t window;
        xcb_pixmap_t pixmap, mask;
        std::uint64_t ticket;
    };
    std::vector<Read> reads;
    const std::shared_ptr<Dispatcher> dispatcher = conn_->dispatcher();
    std::shared_ptr<QueueBackend> queue;
    {
        std::lock_guard lock(icons_->mutex);
        for (const auto& w : windows)
            if (auto e = icons_->windows.find(w.window); e != icons_->windows.end())
                reads.push_back({w.window, w.iconPixmap, w.iconMask, e->second.ticket});
        if (!icons_->queue && dispatcher) icons_->queue = dispatcher->makeQueue("app.quorvel.x11.icons");
        queue = icons_->queue;
    }
    auto task = [weak = std::weak_ptr<Connection>(conn_), icons = icons_, hub = hub_, pid, reads] {
        auto conn = weak.lock();
        if (!conn) return;
        // In window order, up to the first that gives an icon: the
        // application shows that one (a hundred terminals cost one read).
        std::vector<std::pair<std::optional<QImage>, bool>> found;
        for (const auto& r : reads) {
            int width = 0, height = 0;
            auto pixels = conn->iconPixels(r.window, 64, width, height);
            const bool net = !pixels.empty();
            // xterm and other older clients give only a pixmap in WM_HINTS.
            if (!net && r.pixmap != XCB_PIXMAP_NONE) pixels = conn->pixmapPixels(r.pixmap, r.mask, width, height);
            found.emplace_back(imageFromPixels(pixels, width, height), net);
            if (found.back().first) break;
        }
        const bool gotOne = !found.empty() && found.back().first.has_value();
        bool tell = false;
        {
            std::lock_guard lock(icons->mutex);
            for (std::size_t i = 0; i < reads.size(); ++i) {
                auto e = icons->windows.find(reads[i].window);
                if (e == icons->windows.end() || e->second.ticket != reads[i].ticket) continue;
                if (i >= found.size()) {
                    icons->windows.erase(e);  // not read: a later ask reads it
                    continue;
                }
                e->second.read = true;
                e->second.image = std::move(found[i].first);
                e->second.fromNetWmIcon = found[i].second;
            }
            tell = gotOne && icons->missed.erase(pid) > 0;
        }
        if (tell) post(*conn, hub, wn::applicationIconMayHaveChanged, pid);
    };
    if (queue)
        queue->async(std::move(task));
    else
        task();  // nobody to wait for: no main queue either
}

void X11Workspace::windowIconChanged(xcb_window_t window, bool hints) {
    std::int32_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto it = windowPids_.find(window); it != windowPids_.end()) pid = it->second;
    }
    bool tell = false;
    {
        std::lock_guard lock(icons_->mutex);
        if (auto e = icons_->windows.find(window); e != icons_->windows.end()) {
            // A window's _NET_WM_ICON outranks its WM_HINTS, where urgency
            // comes and goes.
            if (hints && e->second.read && e->second.fromNetWmIcon) return;
            icons_->windows.erase(e);
        }
        tell = pid > 0 && icons_->missed.erase(pid) > 0;
    }
    if (tell) post(wn::applicationIconMayHaveChanged, pid);
}

QImage X11Workspace::iconForFile(const QString& path) {
    if (path.endsWith(QStringLiteral(".desktop")))
        if (auto entry = parseDesktopEntry(path, QFileInfo(path).completeBaseName()))
            if (auto img = desktopIcon(entry->icon)) return *img;
    return genericIcon();
}

QString X11Workspace::iconImageFile(const QString& path) {
    if (!path.endsWith(QStringLiteral(".desktop"))) return {};
    const auto entry = parseDesktopEntry(path, QFileInfo(path).completeBaseName());
    return entry ? desktopIconFile(entry->icon) : QString();
}

QString X11Workspace::displayName(const QString& path) {
    QFileInfo fi(path);
    if (path.endsWith(QStringLiteral(".desktop")))
        if (auto entry = parseDesktopEntry(path, fi.completeBaseName())) return entry->name;
    QString name = fi.fileName();
    if (name.endsWith(QStringLiteral(".app"))) name.chop(4);
    return name;
}

int X11Workspace::addObserver(Callback callback) {
    readExistingWindows();
    std::lock_guard lock(hub_->mutex);
    int token = hub_->next++;
    hub_->observers[token] = std::move(callback);
    return token;
}

void X11Workspace::removeObserver(int token) {
    std::lock_guard lock(hub_->mutex);
    hub_->observers.erase(token);
}

void X11Workspace::post(const QString& name, std::int32_t pid) { post(*conn_, hub_, name, pid); }

void X11Workspace::post(Connection& conn, const std::shared_ptr<Hub>& hub, const QString& name, std::int32_t pid) {
    conn.postToMain([hub, name, pid] {
        std::vector<std::pair<int, Callback>> targets;
        {
            std::lock_guard lock(hub->mutex);
            targets.assign(hub->observers.begin(), hub->observers.end());
        }
        for (auto& [token, cb] : targets) {
            bool still;
            {
                std::lock_guard lock(hub->mutex);
                still = hub->observers.count(token) > 0;
            }
            if (still && cb) cb(name, pid);
        }
    });
}

bool X11Workspace::noteFullScreen(const WindowInfo& info, bool gone) {
    auto* e = conn_->ewmh();
    const bool now = !gone && info.hasState(e->_NET_WM_STATE_FULLSCREEN) && !info.hasState(e->_NET_WM_STATE_HIDDEN);
    std::lock_guard lock(fullScreenMutex_);
    const bool before = fullScreen_.count(info.window) > 0;
    if (now) fullScreen_.insert(info.window);
    else fullScreen_.erase(info.window);
    return now != before;
}

void X11Workspace::clientsChanged(const std::vector<xcb_window_t>& added, const std::vector<xcb_window_t>& removed) {
    if (!firstRead_.done()) return;
    auto infos = conn_->windowInfos(added);
    // A window that opens in full screen, or closes in it, changes what
    // covers the displays as a switch of desktops does.
    bool fullScreenChanged = false;
    for (const auto& info : infos) fullScreenChanged |= info.exists && noteFullScreen(info);
    for (auto w : removed) {
        WindowInfo gone;
        gone.window = w;
        fullScreenChanged |= noteFullScreen(gone, true);
    }
    if (fullScreenChanged) post(wn::activeSpaceDidChange, 0);
    std::set<std::int32_t> launched, terminated;
    {
        std::lock_guard lock(mutex_);
        std::set<std::int32_t> before;
        for (auto& [w, pid] : windowPids_) before.insert(pid);
        for (const auto& info : infos)
            if (info.exists && info.pid > 0) {
                windowPids_[info.window] = info.pid;
                windowProcesses_[info.window] = info.processID;
                windowHidden_[info.window] = info.hasState(conn_->ewmh()->_NET_WM_STATE_HIDDEN);
                knownWindows_[info.window] = info;
            }
        for (auto w : removed) {
            // What was read of a process goes with its last window: its id
            // may name another program later.
            if (auto p = windowProcesses_.find(w); p != windowProcesses_.end()) {
                const std::int32_t process = p->second;
                windowProcesses_.erase(p);
                if (std::none_of(windowProcesses_.begin(), windowProcesses_.end(),
                                 [&](const auto& e) { return e.second == process; }))
                    processFacts_.erase(process);
            }
            windowPids_.erase(w);
            windowHidden_.erase(w);
            knownWindows_.erase(w);
            restoring_.erase(w);
        }
        std::set<std::int32_t> after;
        for (auto& [w, pid] : windowPids_) after.insert(pid);
        for (auto pid : after)
            if (!before.count(pid)) launched.insert(pid);
        for (auto pid : before)
            if (!after.count(pid)) {
                terminated.insert(pid);
                processFacts_.erase(pid);
                hiddenApps_.erase(pid);
                minimisedByHide_.erase(pid);
            }
    }
    for (auto pid : launched) post(wn::didLaunchApplication, pid);
    for (auto pid : terminated) post(wn::didTerminateApplication, pid);
    // A new window of an application without an icon may bring one.
    std::set<std::int32_t> tell;
    {
        std::lock_guard lock(icons_->mutex);
        for (auto w : removed) icons_->windows.erase(w);
        for (auto pid : terminated) icons_->missed.erase(pid);
        for (const auto& info : infos)
            if (info.exists && info.pid > 0 && icons_->missed.erase(info.pid)) tell.insert(info.pid);
    }
    for (auto pid : tell) post(wn::applicationIconMayHaveChanged, pid);
}

void X11Workspace::xEvent(const xcb_generic_event_t* event) {
    if (!firstRead_.done()) return;
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    auto* e = conn_->ewmh();
    if (p->window == conn_->root()) {
        if (p->atom == e->_NET_CURRENT_DESKTOP) {
            post(wn::activeSpaceDidChange, 0);
        } else if (p->atom == e->_NET_ACTIVE_WINDOW) {
            const std::int32_t now = activePid();
            std::int32_t before;
            {
                std::lock_guard lock(mutex_);
                before = lastActivePid_;
                lastActivePid_ = now;
            }
            if (now == before) return;
            if (before > 0) post(wn::didDeactivateApplication, before);
            if (now > 0) post(wn::didActivateApplication, now);
        }
        return;
    }
    // What a window is, as the questions about applications read it, is
    // read again here when the window changes it (ICCCM has it set before a
    // window maps; some clients are late), so those questions need not ask.
    const auto* a = &conn_->atoms();
    const bool identity = p->atom == XCB_ATOM_WM_CLASS || p->atom == a->gtkApplicationId ||
                          p->atom == e->_NET_WM_WINDOW_TYPE || p->atom == e->_NET_WM_PID ||
                          p->atom == XCB_ATOM_WM_CLIENT_MACHINE || p->atom == XCB_ATOM_WM_HINTS;
    if (identity && conn_->isClient(p->window)) rememberWindow(conn_->windowInfo(p->window));
    if (p->atom == e->_NET_WM_ICON || p->atom == XCB_ATOM_WM_HINTS) {
        windowIconChanged(p->window, p->atom == XCB_ATOM_WM_HINTS);
        return;
    }
    if (p->atom != e->_NET_WM_STATE) return;
    // A window entering or leaving full screen (or minimised in it) is
    // noticed at once, not by the next poll.
    if (conn_->isClient(p->window))
        if (const WindowInfo state = conn_->windowInfo(p->window); state.exists && noteFullScreen(state))
            post(wn::activeSpaceDidChange, 0);
    std::int32_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = windowPids_.find(p->window);
        if (it == windowPids_.end()) return;
        pid = it->second;
    }
    WindowInfo info = conn_->windowInfo(p->window);
    if (!info.exists) return;
    rememberWindow(info);
    const bool hidden = info.hasState(e->_NET_WM_STATE_HIDDEN);
    bool wasHidden, appHidden, actedOn = false;
    {
        std::lock_guard lock(mutex_);
        // What the window was seen as is read only now: a hide made while
        // the window was being read resets it, and is the newer word.
        wasHidden = windowHidden_[p->window];
        windowHidden_[p->window] = hidden;
        if (!hidden) restoring_.erase(p->window);
        appHidden = hiddenApps_.count(pid) > 0;
        if (auto it = minimisedByHide_.find(pid); it != minimisedByHide_.end()) actedOn = it->second.count(p->window);
    }
    if (!wasHidden && !hidden && appHidden && actedOn && info.viewable) checkCameBack(pid, p->window);
    // A window of a hidden application came back by other means: the
    // application is no longer hidden.
    if (wasHidden && !hidden && appHidden) {
        {
            std::lock_guard lock(mutex_);
            minimisedByHide_.erase(pid);
        }
        setHidden(pid, false, true);
    }
}

}  // namespace platform::x11
