#include "platform/linux/xdg_application_folders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"

namespace platform::linux_backend {
namespace {

const QString suffix = QStringLiteral(".desktop");

bool statPath(const QString& path, struct stat& st) { return ::stat(QFile::encodeName(path).constData(), &st) == 0; }

}  // namespace

XdgApplicationFolders::XdgApplicationFolders()
    : XdgApplicationFolders(defaultApplicationFolders(), desktop_entry::userMessagesLocale(),
                            desktop_entry::currentDesktops()) {}

XdgApplicationFolders::XdgApplicationFolders(QStringList applicationFolders, QString messagesLocale,
                                             QStringList currentDesktops)
    : roots_(std::move(applicationFolders)),
      locales_(desktop_entry::localeCandidates(messagesLocale)),
      desktops_(std::move(currentDesktops)) {
    // Paths are composed as text, so a trailing slash would give "//".
    for (QString& r : roots_)
        while (r.size() > 1 && r.endsWith(u'/')) r.chop(1);
    // Set up at the first scan that asks, not here.
    watch_ = std::make_unique<FolderChangeWatch>(roots_);
}

QStringList XdgApplicationFolders::defaultApplicationFolders() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home + QStringLiteral("/applications");
    QString data = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data.isEmpty()) data = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : data.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(d)) continue;  // relative entries are invalid and ignored
        const QString folder = QDir::cleanPath(d) + QStringLiteral("/applications");
        if (!dirs.contains(folder)) dirs << folder;
    }
    return dirs;
}

std::optional<QStringList> XdgApplicationFolders::contentsOfDirectory(const QString& path) {
    return BundleFolders({}, {}).contentsOfDirectory(path);
}

bool XdgApplicationFolders::fileExists(const QString& path, bool* isDirectory) {
    struct stat st {};
    if (!statPath(path, st)) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<std::pair<int, QString>> XdgApplicationFolders::locate(const QString& path) const {
    for (int i = 0; i < roots_.size(); ++i) {
        const QString& root = roots_[i];
        if (!path.startsWith(root) || path.size() <= root.size() + 1 || path[root.size()] != u'/') continue;
        QString rel = path.mid(root.size() + 1);
        if (rel.count(u'/') > 1 || !rel.endsWith(suffix)) continue;
        rel.chop(suffix.size());
        return std::pair{i, rel.replace(u'/', u'-')};
    }
    return std::nullopt;
}

bool XdgApplicationFolders::shadowed(int rootIndex, const QString& id) const {
    // An earlier folder holds the same id directly ("a-b-c.desktop") or one
    // folder down at any of its dashes ("a/b-c.desktop", "a-b/c.desktop").
    struct stat st {};
    for (int i = 0; i < rootIndex; ++i) {
        const QString& root = roots_[i];
        // A folder that is not there shadows nothing: one look instead of one per dash.
        if (!statPath(root, st) || !S_ISDIR(st.st_mode)) continue;
        if (statPath(root + u'/' + id + suffix, st) && S_ISREG(st.st_mode)) return true;
        for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
            const QString candidate = root + u'/' + id.left(dash) + u'/' + id.mid(dash + 1) + suffix;
            if (statPath(candidate, st) && S_ISREG(st.st_mode)) return true;
        }
    }
    return false;
}

std::optional<XdgApplicationFolders::Entry> XdgApplicationFolders::entry(const QString& path) {
    struct stat st {};
    if (!statPath(path, st) || !S_ISREG(st.st_mode)) return std::nullopt;
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.constFind(path);
        if (it != cache_.constEnd() && it->size == qint64(st.st_size) && it->mtimeNs == mtimeNs &&
            it->inode == quint64(st.st_ino))
            return *it;
    }
    Entry e;
    e.size = qint64(st.st_size);
    e.mtimeNs = mtimeNs;
    e.inode = quint64(st.st_ino);
    // Oversized, binary or badly encoded files are not read as entries.
    if (const auto group = desktop_entry::readMainGroup(path)) {
        e.shown = desktop_entry::isShownApplication(*group, desktops_, nullptr);
        e.name = desktop_entry::localizedValue(*group, QStringLiteral("Name"), locales_);
        e.categories = group->value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
        const QStringList exec = desktop_entry::execArguments(group->value(QStringLiteral("Exec")));
        if (!exec.isEmpty()) e.program = exec.first().section(u'/', -1);
        e.bare = exec.size() == 1;
    }
    std::lock_guard lock(mutex_);
    ++filesRead_;
    cache_.insert(path, e);
    return e;
}

bool XdgApplicationFolders::isApplicationEntry(const QString& folder, const QString& name) {
    if (!name.endsWith(suffix) || name.size() == suffix.size()) return false;
    const QString path = folder + u'/' + name;
    const auto where = locate(path);
    if (!where || shadowed(where->first, where->second)) return false;
    const auto e = entry(path);
    return e && e->shown;
}

QString XdgApplicationFolders::displayName(const QString& path) {
    if (const auto e = entry(path); e && !e->name.isEmpty()) return e->name;
    const qsizetype slash = path.lastIndexOf(u'/');
    QString file = path.mid(slash + 1);
    if (file.endsWith(suffix)) file.chop(suffix.size());
    return file;
}

std::optional<QString> XdgApplicationFolders::bundleIdentifier(const QString& path) {
    const auto where = locate(path);
    if (!where) return std::nullopt;
    const auto e = entry(path);
    if (!e || !e->shown) return std::nullopt;
    return where->second;
}

namespace {

// The [Default Applications] of the mimeapps.list files, most important
// first: the user's configuration, the system's, then the data folders'.
QStringList defaultHandlers(const QString& mimeType) {
    QStringList files;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    QStringList configDirs{config};
    QString systemConfig = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (systemConfig.isEmpty()) systemConfig = QStringLiteral("/etc/xdg");
    configDirs += systemConfig.split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : configDirs) {
        for (const QString& desktop : desktop_entry::currentDesktops())
            files << dir + u'/' + desktop.toLower() + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString& dir : XdgApplicationFolders::defaultApplicationFolders()) files << dir + QStringLiteral("/mimeapps.list");
    QStringList ids;
    for (const QString& path : files) {
        QFile f(path);
        if (f.size() > desktop_entry::maximumFileSize || !f.open(QIODevice::ReadOnly)) continue;
        bool inDefaults = false;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'[')) {
                inDefaults = line == QStringLiteral("[Default Applications]");
                continue;
            }
            if (!inDefaults || line.section(u'=', 0, 0).trimmed() != mimeType) continue;
            for (const QString& id : line.section(u'=', 1).split(u';', Qt::SkipEmptyParts)) ids << id.trimmed();
        }
    }
    return ids;
}

// A wrapper is a short shell script: read (never run) only that far, and
// followed through only so many wrappers.
constexpr qint64 wrapperScriptBytes = 16 * 1024;
constexpr int wrapperDepth = 4;
// The whole walk from an alternative to its program is bounded as well: a
// script that names itself or many others over and over must not keep the
// start menu waiting. Past any bound the walk stops undecided.
constexpr int walkFiles = 32;       // commands looked up, each its file read at most once
constexpr int walkLines = 10000;    // script lines looked at, each pass over a line counted
constexpr int walkMilliseconds = 1000;

struct WalkBudget {
    int files = walkFiles;
    qsizetype lines = walkLines;
    QDeadlineTimer deadline{walkMilliseconds};
    bool exhausted = false;
    // False once the walk went past a bound.
    bool spend(int fileCount, qsizetype lineCount) {
        files -= fileCount;
        lines -= lineCount;
        if (files < 0 || lines < 0 || deadline.hasExpired()) exhausted = true;
        return !exhausted;
    }
};

bool isShellScript(const QByteArray& text) {
    if (!text.startsWith("#!")) return false;
    QList<QByteArray> words = text.mid(2, text.indexOf('\n') - 2).simplified().split(' ');
    if (!words.isEmpty() && words.first().endsWith("/env")) words.removeFirst();
    static const QList<QByteArray> shells{"sh", "bash", "dash", "ksh", "mksh", "posh", "zsh"};
    return !words.isEmpty() && shells.contains(words.first().mid(words.first().lastIndexOf('/') + 1));
}

// The commands of a script, comments and empty lines left out.
QStringList commandLines(const QByteArray& text) {
    static const QRegularExpression comment(QStringLiteral("(^|\\s)#.*$"));
    QStringList lines;
    for (const QByteArray& raw : text.split('\n')) {
        QString line = QString::fromUtf8(raw);
        line.remove(comment);
        line = line.trimmed();
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// What the script's exec commands may run, each once: the plain names they
// give, and for an `exec "$NAME"` every plain value the script gives NAME
// (NAME=value, or a default such as ${NAME=value}). A command built any other
// way (from a value we cannot read, or of several parts) adds nothing, and a
// variable with any such value is left out whole.
QStringList execTargets(const QByteArray& text, WalkBudget& budget) {
    const QString start = QStringLiteral("(?:^|[;&|()]\\s*|\\b(?:then|do|else)\\s+)");
    const QString word = QStringLiteral("[A-Za-z0-9_./+][A-Za-z0-9_./+-]*");
    static const QRegularExpression exec(start + QStringLiteral("exec\\s+(\"?)(?:\\$\\{?([A-Za-z_][A-Za-z0-9_]*)\\}?|(") +
                                         word + QStringLiteral("))\\1(?=\\s|;|$)"));
    static const QRegularExpression plain(QStringLiteral("^(\"?)(") + word + QStringLiteral(")\\1;*$"));
    const QStringList lines = commandLines(text);
    if (!budget.spend(0, lines.size())) return {};
    QStringList targets, variables;
    for (const QString& line : lines) {
        for (auto m = exec.globalMatch(line); m.hasNext();) {
            const auto found = m.next();
            QStringList& into = found.captured(3).isEmpty() ? variables : targets;
            const QString name = found.captured(3).isEmpty() ? found.captured(2) : found.captured(3);
            if (!into.contains(name)) into << name;
        }
    }
    for (const QString& variable : std::as_const(variables)) {
        // Each variable is one more pass over the script.
        if (!budget.spend(0, lines.size())) return {};
        const QString name = QRegularExpression::escape(variable);
        const QRegularExpression assigned(start + QStringLiteral("(?:export\\s+|readonly\\s+|local\\s+)?") + name +
                                          QStringLiteral("=(\\S*)"));
        const QRegularExpression defaulted(QStringLiteral("\\$\\{") + name + QStringLiteral(":?[-=]([^}]*)\\}"));
        QStringList values;
        bool readable = true;
        for (const QString& other : lines) {
            for (const QRegularExpression* form : {&assigned, &defaulted}) {
                for (auto v = form->globalMatch(other); v.hasNext();) {
                    const auto value = plain.match(v.next().captured(1));
                    if (value.hasMatch()) values << value.captured(2);
                    else readable = false;
                }
            }
        }
        if (!readable) continue;
        for (const QString& value : std::as_const(values))
            if (!targets.contains(value)) targets << value;
    }
    return targets;
}

// The walk from a command to the program it finally runs, by its file name:
// symbolic links resolved, and a shell wrapper ("lxterm") followed to what
// it execs when all of that comes down to one program. Each command is looked
// up once and each file read once, however often the scripts name them.
class WrapperWalk {
public:
    // Empty when there is no such command.
    QString finalProgram(const QString& command, int depth) {
        const QString path = resolved(command);
        if (path.isEmpty()) return {};
        const QString own = path.section(u'/', -1);
        if (depth == 0 || budget_.exhausted) return own;
        const auto key = std::pair{path, depth};
        if (const auto known = programs_.constFind(key); known != programs_.constEnd()) return *known;
        const std::optional<QStringList> targets = scriptTargets(path);
        QStringList programs;
        if (targets) {
            for (const QString& target : *targets) {
                const QString program = finalProgram(target, depth - 1);
                if (!program.isEmpty() && !programs.contains(program)) programs << program;
                if (budget_.exhausted) break;
            }
        }
        const QString program = programs.size() == 1 ? programs.first() : own;
        programs_.insert(key, program);
        return program;
    }
    bool exhausted() const { return budget_.exhausted; }
    // The command's own file name, symbolic links resolved.
    QString ownName(const QString& command) { return resolved(command).section(u'/', -1); }

private:
    QString resolved(const QString& command) {
        if (const auto known = paths_.constFind(command); known != paths_.constEnd()) return *known;
        QString path;
        if (budget_.spend(1, 0)) {
            const QString found = command.contains(u'/') ? (QDir::isAbsolutePath(command) ? command : QString())
                                                         : QStandardPaths::findExecutable(command);
            path = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
        }
        paths_.insert(command, path);
        return path;
    }
    // What a shell script's exec commands may run; none when the file is no
    // such script.
    std::optional<QStringList> scriptTargets(const QString& path) {
        if (const auto known = scripts_.constFind(path); known != scripts_.constEnd()) return *known;
        std::optional<QStringList> targets;
        QByteArray text;
        if (readBoundedFile(path, wrapperScriptBytes, &text) == ReadOutcome::ok && isShellScript(text))
            targets = execTargets(text, budget_);
        scripts_.insert(path, targets);
        return targets;
    }

    WalkBudget budget_;
    QHash<QString, QString> paths_;
    QHash<QString, std::optional<QStringList>> scripts_;
    QHash<std::pair<QString, int>, QString> programs_;
};

// What a Debian alternative ("x-www-browser") finally names: its program's
// file name; the alternative's own when the walk had to stop.
QString alternativeProgram(const QString& name) {
    WrapperWalk walk;
    const QString program = walk.finalProgram(name, wrapperDepth);
    return walk.exhausted() ? walk.ownName(name) : program;
}

}  // namespace

QString XdgApplicationFolders::pathOfId(const QString& id) {
    QString plain = id;
    if (plain.endsWith(suffix)) plain.chop(suffix.size());
    for (const QString& root : roots_) {
        const QString path = root + u'/' + plain + suffix;
        const auto where = locate(path);
        if (!where || shadowed(where->first, where->second)) continue;
        if (const auto e = entry(path); e && e->shown) return path;
    }
    return {};
}

std::vector<std::pair<QString, XdgApplicationFolders::Entry>> XdgApplicationFolders::shownEntries() {
    std::vector<std::pair<QString, Entry>> out;
    for (const QString& root : roots_) {
        // Listed without looking at each file: entry() does, once, and
        // leaves out what is no regular file.
        QStringList names = XdgApplicationFolders::contentsOfDirectory(root).value_or(QStringList());
        names.removeIf([](const QString& name) { return name.startsWith(u'.') || !name.endsWith(suffix); });
        std::sort(names.begin(), names.end());
        for (const QString& name : std::as_const(names)) {
            const QString path = root + u'/' + name;
            const auto where = locate(path);
            if (!where) continue;
            if (auto e = entry(path); e && e->shown && !shadowed(where->first, where->second))
                out.emplace_back(where->second, std::move(*e));
        }
    }
    return out;
}

std::optional<QStringList> XdgApplicationFolders::everydayApplications() {
    struct Role {
        QStringList mimeTypes;
        QString alternative;
        QString category;
    };
    const Role roles[] = {
        {{QStringLiteral("x-scheme-handler/https"), QStringLiteral("x-scheme-handler/http")},
         QStringLiteral("x-www-browser"), QStringLiteral("WebBrowser")},
        {{QStringLiteral("inode/directory")}, {}, QStringLiteral("FileManager")},
        {{}, QStringLiteral("x-terminal-emulator"), QStringLiteral("TerminalEmulator")},
        {{QStringLiteral("text/plain")}, {}, QStringLiteral("TextEditor")},
    };
    QStringList out;
    auto idOf = [this](const QString& path) { return locate(path).value_or(std::pair{0, QString()}).second; };
    // Walked once, when a role first needs it, for every role.
    std::optional<std::vector<std::pair<QString, Entry>>> entries;
    const std::vector<std::pair<QString, Entry>> nothing;
    auto shown = [&]() -> const std::vector<std::pair<QString, Entry>>& {
        if (!entries) entries = shownEntries();
        return *entries;
    };
    for (const Role& role : roles) {
        QString chosen;
        for (const QString& mime : role.mimeTypes) {
            for (const QString& id : defaultHandlers(mime)) {
                const QString path = pathOfId(id);
                // A handler already taken (a browser that also opens text) is no one's second role.
                if (!path.isEmpty() && !out.contains(idOf(path))) {
                    chosen = idOf(path);
                    break;
                }
            }
            if (!chosen.isEmpty()) break;
        }
        if (chosen.isEmpty() && !role.alternative.isEmpty()) {
            const QString program = alternativeProgram(role.alternative);
            // Of the entries that run the program, one that says it has the
            // role and starts the program as it is: any entry can run
            // "xterm", a user's own with arguments that make it something
            // else. Then the entry named after the program, which is the
            // program itself, before variants ("qterminal-drop").
            int best = 0;
            for (const auto& [id, e] : program.isEmpty() ? nothing : shown()) {
                const bool runs = e.program == program;
                if (out.contains(id) || (id != program && !runs)) continue;
                const int rank = 1 + 4 * e.categories.contains(role.category) + 2 * (runs && e.bare) + (id == program);
                if (rank > best) {
                    best = rank;
                    chosen = id;
                }
            }
        }
        if (chosen.isEmpty()) {
            for (const auto& [id, e] : shown()) {
                if (!out.contains(id) && e.categories.contains(role.category)) {
                    chosen = id;
                    break;
                }
            }
        }
        if (!chosen.isEmpty()) out << chosen;
    }
    return out;
}

int XdgApplicationFolders::filesRead() const {
    std::lock_guard lock(mutex_);
    return filesRead_;
}

}  // namespace platform::linux_backend
