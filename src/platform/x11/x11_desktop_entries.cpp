/*
 * Reads application desktop entries from a list of folders into an index, and finds the entry a
 * window belongs to from its GTK application id, WM_CLASS or named desktop files. Each public
 * lookup takes the index's mutex and calls scanIfStale. That call walks the folders again at most
 * once per rescan interval, and only when inotify reported a change or a folder missing before has
 * appeared. A file whose modification time has not moved keeps its last parse. Keys maps ids,
 * paths, startup classes and case-folded ids to positions in entries_, and a lookup returns a copy
 * of the entry at that position.
 */
#include "platform/x11/x11_desktop_entries.h"

#include "platform/desktop_entry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::x11 {
namespace {

// The steady clock keeps a change to the wall clock from shifting or stalling the rescan interval.
double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

QStringList desktopExecArguments(const QString& exec) { return desktop_entry::execArguments(exec); }

// Returns nothing when the main group cannot be read, or the entry is not Type=Application, is
// Hidden=true, or has no Name.
std::optional<DesktopEntry> parseDesktopEntry(const QString& path, const QString& id) {
    const auto group = desktop_entry::readMainGroup(path);
    if (!group) return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = group->value(QStringLiteral("Name"));
    entry.startupWMClass = group->value(QStringLiteral("StartupWMClass"));
    // StartupNotify keeps the entry's default unless the value is exactly "true" or "false";
    // Terminal is true only for exactly "true".
    if (const QString notify = group->value(QStringLiteral("StartupNotify")); notify == QStringLiteral("true"))
        entry.startupNotify = true;
    else if (notify == QStringLiteral("false"))
        entry.startupNotify = false;
    entry.icon = group->value(QStringLiteral("Icon"));
    entry.exec = group->value(QStringLiteral("Exec"));
    entry.terminal = group->value(QStringLiteral("Terminal")) == QStringLiteral("true");
    entry.workingDirectory = group->value(QStringLiteral("Path"));
    if (group->value(QStringLiteral("Type")) != QStringLiteral("Application") ||
        group->value(QStringLiteral("Hidden")) == QStringLiteral("true") || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

// Data home comes first, so the user's entries shadow the system's. With neither variable set this
// gives ~/.local/share/applications, /usr/local/share/applications and /usr/share/applications.
// Empty segments of XDG_DATA_DIRS are skipped.
QStringList DesktopEntryIndex::defaultDirectories() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home + QStringLiteral("/applications");
    QString data = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data.isEmpty()) data = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : data.split(u':', Qt::SkipEmptyParts)) dirs << d + QStringLiteral("/applications");
    return dirs;
}

// notifyFd_ is negative when inotify cannot be set up; foldersMayHaveChanged then always answers
// true, so every interval walks again.
DesktopEntryIndex::DesktopEntryIndex(QStringList directories, double rescanInterval)
    : directories_(std::move(directories)),
      rescanInterval_(rescanInterval),
      notifyFd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DesktopEntryIndex::~DesktopEntryIndex() {
    if (notifyFd_ >= 0) ::close(notifyFd_);
}

void DesktopEntryIndex::watch(const QString& dir) {
    if (notifyFd_ < 0) return;
    constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // A failed watch forces a walk on every interval until the next walk clears the flag.
    if (::inotify_add_watch(notifyFd_, QFile::encodeName(dir).constData(), mask) < 0) watchFailed_ = true;
}

// The descriptor is nonblocking: reads drain every queued event until read returns an error other
// than EINTR, or zero. Any bytes read mean a change. A folder missing at the last walk was never
// watched, so its appearance is checked by hand.
bool DesktopEntryIndex::foldersMayHaveChanged() {
    if (notifyFd_ < 0 || watchFailed_) return true;
    bool reported = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(notifyFd_, buffer, sizeof buffer);
        if (n > 0) {
            reported = true;  // drained to the end: one walk answers them all
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (reported) return true;
    for (const QString& dir : missing_)
        if (QFileInfo(dir).isDir()) return true;
    return false;
}

void DesktopEntryIndex::scanIfStale() {
    const double now = monotonicNow();
    // A negative scannedAt_ is taken as never walked. With an interval of 2 s, a call 1.5 s after
    // the last check returns at once.
    if (scannedAt_ >= 0 && now - scannedAt_ < rescanInterval_) return;
    // The folders are watched: while nothing in them changed, the last walk
    // stands and not one file is looked at again.
    if (scannedAt_ >= 0 && !foldersMayHaveChanged()) {
        // Resetting the time restarts the interval even though nothing changed, so the next check
        // waits a full interval.
        scannedAt_ = now;
        return;
    }
    const bool firstWalk = scannedAt_ < 0;
    scannedAt_ = now;
    std::vector<DesktopEntry> before;
    // The old entries are kept only to compare against. Keys, missing folders and the
    // watch-failure flag are rebuilt by this walk.
    before.swap(entries_);
    keys_ = {};
    missing_.clear();
    watchFailed_ = false;
    // Only a file whose modification time moved is read again; the rest
    // keep what the last scan read from them.
    std::map<QString, ReadEntry> previous;
    // Only paths visited in this walk go back into read_, so a deleted file's record drops out.
    previous.swap(read_);
    // Earlier folders win: the user's own entries shadow the system's.
    for (const QString& dir : directories_) {
        if (!QFileInfo(dir).isDir()) {
            missing_ << dir;
            continue;
        }
        // Watched before the walk, so a change made during it is reported.
        watch(dir);
        QDirIterator sub(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // inotify does not watch recursively, so each subfolder gets a watch of its own, at most
        // 1000 per folder.
        for (int n = 0; sub.hasNext() && n < 1000; ++n) watch(sub.next());
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        int visited = 0;
        // At most 10000 desktop files are visited per folder.
        while (it.hasNext() && visited++ < 10000) {
            const QString path = it.next();
            // The id is the relative path without ".desktop", with slashes made dashes:
            // "kde/foo.desktop" becomes "kde-foo".
            QString rel = QDir(dir).relativeFilePath(path);
            rel.chop(int(sizeof(".desktop") - 1));
            const QString id = rel.replace(u'/', u'-');
            // An id already taken, by an earlier folder or earlier in this one, shadows this file:
            // it is neither read nor recorded.
            if (keys_.byId.count(id)) continue;
            // A linked entry changes where its target lives.
            if (it.fileInfo().isSymLink()) watch(QFileInfo(it.fileInfo().canonicalFilePath()).path());
            const qint64 modified = it.fileInfo().lastModified().toMSecsSinceEpoch();
            std::optional<DesktopEntry> e;
            // A rejected parse (no entry) is reused as well, so a file that is not an application
            // is not parsed again until it changes.
            if (auto was = previous.find(path); was != previous.end() && was->second.modified == modified &&
                                                (!was->second.entry || was->second.entry->id == id))
                e = std::move(was->second.entry);
            else
                e = parseDesktopEntry(path, id);
            read_[path] = ReadEntry{modified, e};
            if (e) {
                // The index is the entry's position before the push, which is where Keys points.
                keys_.add(*e, entries_.size());
                entries_.push_back(std::move(*e));
            }
        }
    }
    // The callback runs with the index's mutex held, and never after the first walk.
    if (!firstWalk && changed_ && entries_ != before) changed_();
}

void DesktopEntryIndex::setChangeCallback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(callback);
}

std::size_t DesktopEntryIndex::size() {
    std::lock_guard lock(mutex_);
    scanIfStale();
    return entries_.size();
}

std::optional<DesktopEntry> DesktopEntryIndex::byId(const QString& id) {
    std::lock_guard lock(mutex_);
    scanIfStale();
    auto it = keys_.byId.find(id);
    if (it == keys_.byId.end()) return std::nullopt;
    // A copy is returned, so later rescans cannot change what the caller holds.
    return entries_[it->second];
}

std::optional<DesktopEntry> DesktopEntryIndex::byPath(const QString& path) {
    std::lock_guard lock(mutex_);
    scanIfStale();
    // The canonical path lets a symlink or a path with ".." find its entry. It is empty for a file
    // that does not exist, and then only an exact path matches.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const auto& e : entries_)
        if (e.path == path || (!canonical.isEmpty() && QFileInfo(e.path).canonicalFilePath() == canonical)) return e;
    return std::nullopt;
}

void DesktopEntryIndex::Keys::add(const DesktopEntry& entry, std::size_t index) {
    // try_emplace keeps the first entry for each key, so folder order decides every tie.
    byId.try_emplace(entry.id, index);
    byPath.try_emplace(entry.path, index);
    if (!entry.startupWMClass.isEmpty()) byWMClass.try_emplace(entry.startupWMClass, index);
    byFoldedId.try_emplace(entry.id.toCaseFolded(), index);
    // The last dot-separated part of the id, folded: "org.gnome.Nautilus" gives "nautilus".
    if (const int dot = entry.id.lastIndexOf(u'.'); dot >= 0)
        byFoldedIdTail.try_emplace(entry.id.mid(dot + 1).toCaseFolded(), index);
}

std::optional<std::size_t> DesktopEntryIndex::Keys::match(const QString& gtkApplicationId, const QString& wmClassClass,
                                                          const QString& wmClassInstance,
                                                          const QStringList& desktopFiles) const {
    // Order of trust: exact GTK id, then named desktop files, then class or instance against
    // StartupWMClass, the folded id, and the folded id tail.
    if (!gtkApplicationId.isEmpty())
        if (auto it = byId.find(gtkApplicationId); it != byId.end()) return it->second;
    // A desktop file is named by its path, or by its id with or without
    // ".desktop"; a path elsewhere names the entry of its file name.
    for (const QString& named : desktopFiles) {
        if (named.isEmpty()) continue;
        if (auto it = byPath.find(named); it != byPath.end()) return it->second;
        // A path outside the index, such as "/opt/x/foo.desktop", falls back to the id "foo".
        QString id = named.mid(named.lastIndexOf(u'/') + 1);
        if (id.endsWith(QStringLiteral(".desktop"))) id.chop(int(sizeof(".desktop") - 1));
        if (auto it = byId.find(id); it != byId.end()) return it->second;
    }
    // Of the entries the class or the instance names, the first in folder
    // order wins, at each step.
    auto first = [&](const std::map<QString, std::size_t>& by, bool fold) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        for (const QString* s : {&wmClassClass, &wmClassInstance}) {
            if (s->isEmpty()) continue;
            auto it = by.find(fold ? s->toCaseFolded() : *s);
            if (it != by.end() && (!best || it->second < *best)) best = it->second;
        }
        return best;
    };
    for (auto [by, fold] : {std::pair{&byWMClass, false}, {&byFoldedId, true}, {&byFoldedIdTail, true}})
        if (auto i = first(*by, fold)) return i;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::match(const QString& gtkApplicationId, const QString& wmClassClass,
                                                      const QString& wmClassInstance, const QStringList& desktopFiles) {
    std::lock_guard lock(mutex_);
    scanIfStale();
    if (auto i = keys_.match(gtkApplicationId, wmClassClass, wmClassInstance, desktopFiles)) return entries_[*i];
    return std::nullopt;
}

bool DesktopEntryIndex::isClientOf(const DesktopEntry& entry, const QString& gtkApplicationId,
                                   const QString& wmClassClass, const QString& wmClassInstance,
                                   const QStringList& desktopFiles) {
    // A window matching some entry belongs to this one only when that match is this entry, by path
    // or id.
    if (auto m = match(gtkApplicationId, wmClassClass, wmClassInstance, desktopFiles))
        return m->path == entry.path || m->id == entry.id;
    // Otherwise the entry is tested alone. This lets an entry that is shadowed or outside the
    // index claim windows that match nothing indexed.
    Keys alone;
    alone.add(entry, 0);
    return alone.match(gtkApplicationId, wmClassClass, wmClassInstance, desktopFiles).has_value();
}

}  // namespace platform::x11
