/*
 * Caches application icons and display names looked up through the installed platform workspace,
 * keyed by process id, application id, bundle id, path and icon file. icon(pid) fills the
 * per-process and per-application tables through keep, and the workspace observer set up in the
 * constructor empties them as processes end, or clears a missing mark when an icon may have come.
 * Path icons come either from iconForPath on the main thread or from the two preload methods,
 * which decode on one serial background queue and hand their results back through the main queue.
 * The shared alive_ flag, reset first in the destructor, and a generation counter for each preload
 * method decide whether a late callback may still touch the caches.
 */
#include "taskbar/app_icon_provider.h"

#include <QImageReader>
#include <QSet>

#include "platform/platform.h"
#include "services/trace_log.h"

namespace {
// The slot holds the instance between calls to shared(); resetShared empties it so that a later
// shared() builds a new provider.
platform::SharedInstance<AppIconProvider>& sharedSlot() {
    static platform::SharedInstance<AppIconProvider> slot;
    return slot;
}
}  // namespace

AppIconProvider& AppIconProvider::shared() {
    return *sharedSlot().get([] { return std::make_shared<AppIconProvider>(); });
}

void AppIconProvider::resetShared() { sharedSlot().reset(); }

AppIconProvider::AppIconProvider() : alive_(std::make_shared<bool>(true)) {
    // The observer holds only a weak copy of alive_: a notification arriving after the destructor
    // reset alive_ returns at once instead of calling into a destroyed provider.
    std::weak_ptr<bool> weak = alive_;
    observerToken_ = platform::workspace().addObserver([this, weak](const QString& name, std::int32_t pid) {
        if (weak.expired()) return;
        if (name == platform::workspace_notifications::didTerminateApplication) applicationTerminated(pid);
        else if (name == platform::workspace_notifications::applicationIconMayHaveChanged) iconMayHaveChanged(pid);
    });
}

AppIconProvider::~AppIconProvider() {
    // Reset before anything else, so observer calls and queued preload results that run from now
    // on find the weak pointer expired.
    alive_.reset();
    // The workspace may already be gone with its installation.
    if (platform::isInstalled() && platform::installed().workspace)
        platform::workspace().removeObserver(observerToken_);
}

void AppIconProvider::applicationTerminated(std::int32_t pid) {
    // Both the image and the missing mark go, because the id may later belong to an unrelated
    // process.
    iconByPid_.remove(pid);
    missingPids_.remove(pid);
    // take also removes the pid's mapping; a pid kept without an application id yields an empty
    // string and changes no count.
    const QString appID = appOfPid_.take(pid);
    if (appID.isEmpty()) return;
    // The application's icon goes with its last process.
    if (auto it = processesOfApp_.find(appID); it != processesOfApp_.end() && --it.value() <= 0) {
        // Example: two terminal processes count 2; the first ending leaves 1 and the shared icon
        // stays, the second brings it to 0 and erases both the count and the icon.
        processesOfApp_.erase(it);
        iconByApp_.remove(appID);
    }
}

void AppIconProvider::iconMayHaveChanged(std::int32_t pid) {
    // With pid 0 nothing happens unless some pid is marked missing; with a given pid only a marked
    // one goes on. Example: missingPids_ = {42}: pid 7 returns, pid 42 is unmarked and emitted.
    if (pid == 0 ? missingPids_.isEmpty() : !missingPids_.remove(pid)) return;
    // Any process may have an icon now, so every mark is dropped and each pid is looked up again.
    if (pid == 0) missingPids_.clear();
    emit iconMayHaveArrived(pid);
}

void AppIconProvider::keep(std::int32_t pid, const QString& appID, const QImage& image) {
    iconByPid_.insert(pid, image);
    if (appID.isEmpty()) return;
    iconByApp_.insert(appID, image);
    // The contains check keeps a pid from being counted twice toward its application.
    if (!appOfPid_.contains(pid)) {
        appOfPid_.insert(pid, appID);
        ++processesOfApp_[appID];
    }
}

std::optional<QImage> AppIconProvider::icon(std::int32_t pid) {
    // Zero and negative ids are never looked up.
    if (pid <= 0) return std::nullopt;
    if (auto it = iconByPid_.constFind(pid); it != iconByPid_.constEnd()) return it.value();
    // A pid marked missing stays without an icon until termination or iconMayHaveChanged clears
    // the mark.
    if (missingPids_.contains(pid)) return std::nullopt;
    auto& ws = platform::workspace();
    const auto app = ws.application(pid);
    if (!app) return std::nullopt;
    // Every process of one application shows its icon: a hundred terminals
    // decode it once.
    const QString appID = app->bundleID.value_or(QString());
    if (!appID.isEmpty())
        if (auto it = iconByApp_.constFind(appID); it != iconByApp_.constEnd()) {
            const QImage image = it.value();
            keep(pid, appID, image);
            return image;
        }
    std::optional<QImage> image = ws.iconForApplication(pid);
    if (!image || image->isNull()) {
        if (TraceLog::isEnabled()) {
            const QString name = app->localizedName.isEmpty() ? QStringLiteral("?") : app->localizedName;
            TraceLog::write(QStringLiteral("icon(pid:) .icon=nil → 退 bundle 图标 pid=") + QString::number(pid) +
                            QStringLiteral(" name=") + name + QStringLiteral(" bid=") +
                            app->bundleID.value_or(QStringLiteral("?")) + QStringLiteral(" pol=") +
                            QString::number(static_cast<int>(app->activationPolicy)));
        }
        image.reset();
        // Falls back to the icon of the application's bundle file when the process gave none.
        if (app->bundlePath && !app->bundlePath->isEmpty()) image = ws.iconForFile(*app->bundlePath);
        if (!image || image->isNull() || platform::isGenericIcon(*image)) {
            missingPids_.insert(pid);
            return std::nullopt;
        }
    }
    keep(pid, appID, *image);
    return image;
}

std::optional<QImage> AppIconProvider::iconForBundleID(const QString& bundleID) {
    // Unlike icon(pid), a failed lookup is not remembered, so the next call asks the workspace
    // again.
    if (auto it = iconByBundle_.constFind(bundleID); it != iconByBundle_.constEnd()) return it.value();
    auto& ws = platform::workspace();
    const auto url = ws.urlForApplication(bundleID);
    if (!url) return std::nullopt;
    QImage image = ws.iconForFile(*url);
    if (image.isNull() || platform::isGenericIcon(image)) {
        return std::nullopt;
    }
    iconByBundle_.insert(bundleID, image);
    return image;
}

std::optional<QImage> AppIconProvider::iconForPath(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    if (const QImage* found = iconByPath_.object(path)) return *found;
    if (const QImage* missing = missingByPath_.object(path))
        return missing->isNull() ? std::nullopt : std::optional<QImage>(*missing);
    auto& ws = platform::workspace();
    // Decoded already by the background, where its file can be told there.
    if (!iconByFile_.isEmpty())
        if (const QString file = ws.iconImageFile(path); !file.isEmpty())
            if (const QImage* decoded = iconByFile_.object(file)) {
                // The copy lands in the path cache, so the next call for this path is answered by
                // the first lookup; the cache owns the new image.
                iconByPath_.insert(path, new QImage(*decoded));
                return *decoded;
            }
    QImage image = ws.iconForFile(path);
    // A missing icon (or the stand-in) is kept too, apart, so that a row
    // without one is not looked up on every paint; the start menu forgets
    // these when its list of applications changes.
    if (image.isNull() || platform::isGenericIcon(image)) {
        missingByPath_.insert(path, new QImage(image));
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    }
    iconByPath_.insert(path, new QImage(image));
    return image;
}

void AppIconProvider::forgetMissingPathIcons() { missingByPath_.clear(); }

QImage AppIconProvider::decodeIconFile(const QString& file, int size) {
    QImageReader reader(file);
    const QSize native = reader.size();
    // A vector file is drawn at the size; a picture larger than it is scaled
    // down, a smaller one kept as it is, as the icon loader does.
    const bool vector = reader.format() == "svg" || reader.format() == "svgz";
    // Example with size 64: a 512x256 bitmap is read as 64x32, a 32x32 bitmap as it is, and an svg
    // without a readable size as 64x64.
    if (native.isValid() && (vector || native.width() > size || native.height() > size))
        reader.setScaledSize(native.scaled(size, size, Qt::KeepAspectRatio));
    else if (!native.isValid() && vector)
        reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    // Converted once here so drawing it later needs no conversion.
    if (!image.isNull()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

void AppIconProvider::preloadPathIcons(const QStringList& paths, std::function<void(QStringList)> rest) {
    // Bumping the generation makes every deliver of an earlier call return false, dropping its
    // batches.
    const std::uint64_t generation = ++preloadGeneration_;
    QStringList wanted;
    for (const QString& path : paths)
        if (!path.isEmpty() && !iconByPath_.contains(path) && !missingByPath_.contains(path)) wanted << path;
    std::shared_ptr<platform::Workspace> workspace = platform::installed().workspace;
    if (!preloadQueue_) preloadQueue_.emplace("app.quorvel.icons");
    std::weak_ptr<bool> weak = alive_;
    // Results come back on the main thread, where the caches live.
    auto deliver = [this, weak, generation](QHash<QString, QImage> found) {
        // Returning false also keeps the final post from calling rest.
        if (weak.expired() || generation != preloadGeneration_) return false;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (!iconByPath_.contains(it.key())) iconByPath_.insert(it.key(), new QImage(it.value()));
        return true;
    };
    preloadQueue_->async([workspace, wanted, deliver, rest] {
        // Every 16 found icons are posted to the main thread together, so the first rows can draw
        // before the whole list is decoded.
        constexpr int batch = 16;
        QHash<QString, QImage> found;
        QStringList unknown;
        // Many entries name one icon: each file is decoded once, and its
        // rows share the one image.
        QHash<QString, QImage> byFile;
        for (const QString& path : wanted) {
            const QString file = workspace ? workspace->iconImageFile(path) : QString();
            QImage image;
            if (!file.isEmpty()) {
                auto it = byFile.constFind(file);
                if (it == byFile.constEnd()) it = byFile.insert(file, decodeIconFile(file));
                image = it.value();
            }
            // A path with no icon file, or whose file did not decode, is left for rest.
            if (image.isNull()) unknown << path;
            else found.insert(path, std::move(image));
            if (found.size() >= batch) {
                platform::MainQueue::async([deliver, found] { deliver(found); });
                found.clear();
            }
        }
        platform::MainQueue::async([deliver, found, unknown, rest] {
            // The last post carries the remainder and the unknown paths; rest runs only when that
            // delivery is still current.
            if (deliver(found) && rest) rest(unknown);
        });
    });
}

void AppIconProvider::preloadIconFiles(const QStringList& paths) {
    const std::uint64_t generation = ++fileGeneration_;
    std::shared_ptr<platform::Workspace> workspace = platform::installed().workspace;
    if (!workspace) return;
    if (!preloadQueue_) preloadQueue_.emplace("app.quorvel.icons");
    std::weak_ptr<bool> weak = alive_;
    // Files the main thread holds already are not decoded again.
    QSet<QString> known;
    // The snapshot is taken on the main thread, as the background task never reads the caches
    // themselves.
    for (const QString& file : iconByFile_.keys()) known.insert(file);
    preloadQueue_->async([this, weak, generation, workspace, paths, known] {
        QHash<QString, QImage> byFile;
        QSet<QString> seen = known;
        for (const QString& path : paths) {
            // Stops once fileCacheLimit files are decoded, as many as the file cache keeps.
            if (byFile.size() >= fileCacheLimit) break;
            const QString file = path.isEmpty() ? QString() : workspace->iconImageFile(path);
            // seen skips files the main thread holds and files already tried in this call, whether
            // or not they decoded.
            if (file.isEmpty() || seen.contains(file)) continue;
            seen.insert(file);
            QImage image = decodeIconFile(file);
            if (!image.isNull()) byFile.insert(file, std::move(image));
        }
        platform::MainQueue::async([this, weak, generation, byFile] {
            // this is used only after the weak check shows the provider still exists and this call
            // is the latest.
            if (weak.expired() || generation != fileGeneration_) return;
            for (auto it = byFile.cbegin(); it != byFile.cend(); ++it)
                if (!iconByFile_.contains(it.key())) iconByFile_.insert(it.key(), new QImage(it.value()));
        });
    });
}

// Every answer is cached, the fallback too: a bundle id with no application URL is its own name,
// and a trailing ".app" is cut, so "Editor.app" gives "Editor".
QString AppIconProvider::displayName(const QString& bundleID) {
    if (auto it = nameByBundle_.constFind(bundleID); it != nameByBundle_.constEnd()) return it.value();
    auto& ws = platform::workspace();
    QString name;
    if (const auto url = ws.urlForApplication(bundleID)) {
        name = ws.displayName(*url);
        if (name.endsWith(QLatin1String(".app"))) name.chop(4);
    } else {
        name = bundleID;
    }
    nameByBundle_.insert(bundleID, name);
    return name;
}
