/*
 * Answers the Workspace calls from the shared Core model of the simulated desktop. Each call holds
 * core_->mutex only while it reads or edits the model. Requests to act on an application, open
 * something or reveal a file are written to the desktop's log before they are carried out. The
 * tables the Core can be scripted with (openResults, openURLResults, displayNames) answer before
 * the built-in behaviour. Completions are posted through core_->onMain, and icon images are drawn,
 * only after the lock is released.
 */
#include "platform/sim/sim_workspace.h"

#include <QFileInfo>

namespace platform::sim {

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::lock_guard lock(core_->mutex);
    std::vector<RunningApplication> out;
    // Walks launchOrder rather than the apps table so the list keeps launch order; terminated
    // applications are left out here.
    for (auto pid : core_->launchOrder) {
        const AppState* a = core_->app(pid);
        if (a && !a->terminated) out.push_back(core_->describe(*a));
    }
    return out;
}

std::optional<RunningApplication> SimWorkspace::application(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    const AppState* a = core_->app(pid);
    // Unlike runningApplications, a terminated application is still returned here; only an unknown
    // pid gives none.
    if (!a) return std::nullopt;
    return core_->describe(*a);
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
    std::lock_guard lock(core_->mutex);
    // core_->frontmost is a pid; it gives none when it names no application or one that has
    // terminated.
    const AppState* a = core_->app(core_->frontmost);
    if (!a || a->terminated) return std::nullopt;
    return core_->describe(*a);
}

std::int32_t SimWorkspace::ownProcessID() {
    std::lock_guard lock(core_->mutex);
    return core_->ownPid;
}

bool SimWorkspace::isProcessAlive(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    const AppState* a = core_->app(pid);
    // Answers from the model only: true while the pid belongs to an application the Core knows and
    // that has not terminated.
    return a && !a->terminated;
}

bool SimWorkspace::activate(std::int32_t pid, bool allWindows) {
    std::lock_guard lock(core_->mutex);
    // allWindows only changes the log line (pid 42 with it logs "workspace.activate pid=42 all");
    // core_->activate receives just the pid.
    core_->log(QStringLiteral("workspace.activate pid=%1%2").arg(pid).arg(allWindows ? " all" : ""));
    return core_->activate(pid);
}

bool SimWorkspace::hide(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    core_->log(QStringLiteral("workspace.hide pid=%1").arg(pid));
    return core_->setHidden(pid, true);
}

bool SimWorkspace::unhide(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    core_->log(QStringLiteral("workspace.unhide pid=%1").arg(pid));
    return core_->setHidden(pid, false);
}

bool SimWorkspace::terminate(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    core_->log(QStringLiteral("workspace.terminate pid=%1").arg(pid));
    // The flag passed to core_->terminate is all that separates this from forceTerminate.
    return core_->terminate(pid, false);
}

bool SimWorkspace::forceTerminate(std::int32_t pid) {
    std::lock_guard lock(core_->mutex);
    core_->log(QStringLiteral("workspace.forceTerminate pid=%1").arg(pid));
    return core_->terminate(pid, true);
}

void SimWorkspace::openApplication(const QString& path, std::function<void(OpenResult)> completion) {
    // Starts as success, so a fresh launch and the activation of a running copy both report ok.
    OpenResult result{true, {}};
    {
        std::lock_guard lock(core_->mutex);
        core_->log(QStringLiteral("workspace.openApplication ") + path);
        auto it = core_->openResults.find(path);
        if (it != core_->openResults.end()) {
            // A scripted result for this path is answered as it stands, and nothing is launched or
            // activated.
            result = it->second;
        } else {
            // An installed bundle that does not run yet starts now.
            auto b = core_->bundles.find(path);
            bool running = false;
            // An application counts as running for this path when a non-terminated one was given
            // the same bundle path.
            for (auto& [pid, a] : core_->apps)
                if (!a.terminated && a.given.bundlePath == path) running = true;
            if (b != core_->bundles.end() && !running) {
                AppSpec given;
                given.bundleID = b->second.bundleID;
                given.bundlePath = path;
                // The name is the bundle's CFBundleName, else the file name without its
                // extensions, so "/Applications/Mail.app" gives "Mail".
                given.name = b->second.info.value(QStringLiteral("CFBundleName")).toString();
                if (given.name.isEmpty()) given.name = QFileInfo(path).completeBaseName();
                given.active = true;
                core_->addApplication(given);
            } else if (b == core_->bundles.end() && !running) {
                result = OpenResult{false, QStringLiteral("The application can't be opened.")};
            } else {
                // Already running: the first non-terminated copy found with this path is
                // activated, and the result stays ok.
                for (auto& [pid, a] : core_->apps)
                    if (!a.terminated && a.given.bundlePath == path) {
                        core_->activate(pid);
                        break;
                    }
            }
        }
    }
    // The completion is posted after the lock is released, so it may call back into the workspace
    // without blocking on the mutex.
    if (completion) core_->onMain([completion, result] { completion(result); });
}

bool SimWorkspace::openURL(const QString& url) {
    std::lock_guard lock(core_->mutex);
    core_->log(QStringLiteral("workspace.openURL ") + url);
    auto it = core_->openURLResults.find(url);
    // A URL without a scripted result opens successfully.
    return it == core_->openURLResults.end() ? true : it->second;
}

void SimWorkspace::revealInFileViewer(const QString& path, std::function<void(OpenResult)> completion) {
    core_->log(QStringLiteral("workspace.reveal ") + path);
    OpenResult result;
    {
        std::lock_guard lock(core_->mutex);
        // Success depends only on whether the model has a file viewer; the path itself is not
        // checked.
        result.ok = core_->fileViewerAvailable;
    }
    if (!result.ok) result.errorDescription = QStringLiteral("No file manager was found.");
    if (completion) core_->onMain([completion, result] { completion(result); });
}

std::optional<QString> SimWorkspace::urlForApplication(const QString& bundleID) {
    std::lock_guard lock(core_->mutex);
    // An empty id matches nothing, not even an entry whose id is empty.
    if (bundleID.isEmpty()) return std::nullopt;
    // Installed bundles are searched before running applications. A running one answers only when
    // it was given a non-empty bundle path, and those are checked in launch order.
    for (auto& [path, info] : core_->bundles)
        if (info.bundleID == bundleID) return path;
    for (auto pid : core_->launchOrder) {
        const AppState* a = core_->app(pid);
        if (a && a->given.bundleID == bundleID && !a->given.bundlePath.isEmpty()) return a->given.bundlePath;
    }
    return std::nullopt;
}

std::optional<QImage> SimWorkspace::iconForApplication(std::int32_t pid) {
    QColor color;
    {
        std::lock_guard lock(core_->mutex);
        const AppState* a = core_->app(pid);
        // No icon for an unknown pid or one given hasIcon false; a terminated application still
        // has one.
        if (!a || !a->given.hasIcon) return std::nullopt;
        // A given iconColor wins; otherwise Core::colorFor derives the color from the bundle id,
        // or from the name when the id is empty.
        color = a->given.iconColor.value_or(Core::colorFor(a->given.bundleID.isEmpty() ? a->given.name : a->given.bundleID));
    }
    // Only the color is read under the lock; the image is drawn after it is released.
    return Core::makeIcon(color);
}

QImage SimWorkspace::iconForFile(const QString& path) {
    // Mid gray for a path that is neither an installed bundle nor the bundle path of any
    // application.
    QColor color(128, 128, 128);
    {
        std::lock_guard lock(core_->mutex);
        auto b = core_->bundles.find(path);
        if (b != core_->bundles.end()) color = Core::colorFor(b->second.bundleID);
        // An application's color overrides the bundle's, so a file and its application get the
        // same icon; when several have the path, the last one found wins. An empty path never
        // matches an application.
        for (auto& [pid, a] : core_->apps)
            if (a.given.bundlePath == path && !path.isEmpty())
                color = a.given.iconColor.value_or(Core::colorFor(a.given.bundleID.isEmpty() ? a.given.name : a.given.bundleID));
    }
    return Core::makeIcon(color);
}

QString SimWorkspace::displayName(const QString& path) {
    std::lock_guard lock(core_->mutex);
    auto it = core_->displayNames.find(path);
    // Scripted display names answer first.
    if (it != core_->displayNames.end()) return it->second;
    QString p = path;
    while (p.size() > 1 && p.endsWith('/')) p.chop(1);
    QString name = p.section('/', -1);
    if (name.endsWith(QLatin1String(".app"))) name.chop(4);
    return name;
}

int SimWorkspace::addObserver(Callback callback) {
    std::lock_guard lock(core_->mutex);
    // Each call takes the next value of core_->nextToken, so tokens from this workspace do not
    // repeat.
    int token = core_->nextToken++;
    core_->workspaceObservers[token] = std::move(callback);
    return token;
}

void SimWorkspace::removeObserver(int token) {
    std::lock_guard lock(core_->mutex);
    // An unknown or already removed token is ignored.
    core_->workspaceObservers.erase(token);
}

}  // namespace platform::sim
