// On a Linux desktop the installed applications are the desktop entries of
// the XDG applications folders; the same scan walks them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/desktop_entry.h"
#include "platform/linux/xdg_application_folders.h"
#include "startmenu/installed_app.h"
#include "support/environment_override.h"
#include "support/test_files.h"

namespace {

using platform::linux_backend::XdgApplicationFolders;
namespace de = platform::desktop_entry;

// A minimal shown application entry. Any extra lines go after Exec, and an empty extra leaves just
// the four basic lines.
QByteArray entry(const QByteArray& extra, const QByteArray& name = "App") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=prog %U\n" + extra;
}

QStringList describe(const std::vector<InstalledApp>& apps) {
    QStringList out;
    // An app without a bundle id is written with "-" as its id. The sort makes the comparisons
    // independent of the scan's order.
    for (const auto& a : apps) out << a.bundleID.value_or("-") + u'=' + a.name;
    out.sort();
    return out;
}

class XdgCatalogueTest : public ::testing::Test {
protected:
    // Both folders lie inside the temporary directory, and tests list home before system.
    QString home() const { return dir.path() + "/home/applications"; }
    QString system() const { return dir.path() + "/usr/applications"; }
    QString write(const QString& path, const QByteArray& bytes) {
        // EXPECT rather than ASSERT: a failed write is reported, and the test carries on.
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    std::vector<InstalledApp> scan(XdgApplicationFolders& folders, const std::vector<InstalledApp>& known = {}) {
        // The folders object is passed both as the source of roots and extras and as the last
        // argument of the collect call.
        return InstalledAppScanner::collect(folders.roots(), folders.extras(), known, folders);
    }
    // The directory and everything written in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(XdgCatalogueTest, ShownEntriesOnly) {
    write(system() + "/editor.desktop", entry("", "Editor"));
    write(system() + "/hidden.desktop", entry("Hidden=true\n"));
    write(system() + "/nodisplay.desktop", entry("NoDisplay=true\n"));
    write(system() + "/tryexec-missing.desktop", entry("TryExec=/nonexistent/program\n"));
    write(system() + "/tryexec-found.desktop", entry("TryExec=sh\n", "Shell"));
    write(system() + "/only-kde.desktop", entry("OnlyShowIn=KDE;\n"));
    write(system() + "/only-gnome.desktop", entry("OnlyShowIn=KDE;GNOME;\n", "Gnome Only"));
    write(system() + "/not-gnome.desktop", entry("NotShowIn=GNOME;\n"));
    write(system() + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    write(system() + "/no-exec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\n");
    write(system() + "/no-name.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    write(system() + "/readme.txt", entry(""));
    write(system() + "/kde/konsole.desktop", entry("", "Konsole"));              // id kde-konsole
    write(system() + "/kde/deeper/too-deep.desktop", entry("", "Too Deep"));     // two levels down
    write(system() + "/.desktop", entry(""));

    // The locale is "C" and the desktop list is {"GNOME"}. That list hides only-kde and not-gnome
    // and keeps only-gnome, which names both desktops.
    XdgApplicationFolders folders({home(), system()}, "C", {"GNOME"});
    EXPECT_EQ(describe(scan(folders)),
              (QStringList{"editor=Editor", "kde-konsole=Konsole", "only-gnome=Gnome Only", "tryexec-found=Shell"}));
    // Home stays empty in this test, so every result must come from the system folder.
    for (const auto& a : scan(folders)) EXPECT_TRUE(a.path.startsWith(system() + "/")) << a.path.toStdString();
}

TEST_F(XdgCatalogueTest, EarlierFoldersShadowTheSameId) {
    write(system() + "/editor.desktop", entry("", "System Editor"));
    write(system() + "/kde/konsole.desktop", entry("", "System Konsole"));
    write(system() + "/org-tool.desktop", entry("", "System Tool"));
    write(system() + "/gone.desktop", entry("", "Gone"));
    write(home() + "/editor.desktop", entry("", "My Editor"));
    write(home() + "/kde-konsole.desktop", entry("", "My Konsole"));  // same id, other layout
    write(home() + "/org/tool.desktop", entry("", "My Tool"));
    write(home() + "/gone.desktop", entry("Hidden=true\n"));            // the user removed it
    // Home comes first, so its entries win over system entries with the same id.
    XdgApplicationFolders folders({home(), system()}, "C", {});
    const auto apps = scan(folders);
    // "gone" is absent: home's hidden entry shadows the system one instead of falling back to it.
    EXPECT_EQ(describe(apps), (QStringList{"editor=My Editor", "kde-konsole=My Konsole", "org-tool=My Tool"}));
    for (const auto& a : apps) EXPECT_TRUE(a.path.startsWith(home() + "/")) << a.path.toStdString();
}

TEST_F(XdgCatalogueTest, NamesInTheUsersLanguage) {
    write(system() + "/files.desktop",
          entry("Name[de]=Dateien\nName[de_DE]=Dateien (DE)\nName[sr@latin]=Datoteke\nName[zh_CN]=文件\n", "Files"));
    struct Case {
        const char* locale;
        const char* name;
    };
    // de_AT falls back to the plain "de" name, while de_DE.UTF-8@euro matches de_DE because there
    // is no de_DE@euro key. fr_FR and C have no localized key and use Name.
    const Case cases[] = {{"de_AT.UTF-8", "Dateien"}, {"de_DE.UTF-8@euro", "Dateien (DE)"}, {"sr_RS@latin", "Datoteke"},
                          {"zh_CN.UTF-8", "文件"},     {"fr_FR.UTF-8", "Files"},             {"C", "Files"}};
    for (const auto& c : cases) {
        XdgApplicationFolders folders({system()}, c.locale, {});
        const auto apps = scan(folders);
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(apps[0].name, QString::fromUtf8(c.name)) << c.locale;
    }
    // The encoding is dropped. The candidates run from the most specific to the language alone,
    // and the modifier forms come before their plain counterparts.
    EXPECT_EQ(de::localeCandidates("de_DE.UTF-8@euro"), (QStringList{"de_DE@euro", "de_DE", "de@euro", "de"}));
}

// The system's terminal is the entry named after its program, not a variant
// that runs the same program and sorts before it, nor a user's entry that
// runs it as something else.
TEST_F(XdgCatalogueTest, TheSystemsTerminalIsTheEntryNamedAfterItsProgram) {
    const QString bin = dir.path() + "/bin";
    write(bin + "/qterm", "#!/bin/sh\n");
    // Only the owner may read and run qterm. x-terminal-emulator then becomes a symlink to it.
    QFile::setPermissions(bin + "/qterm", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(bin + "/qterm", bin + "/x-terminal-emulator"));
    write(system() + "/qterm-drop.desktop", "[Desktop Entry]\nType=Application\nName=Drop\nExec=qterm --drop\n");
    write(system() + "/qterm.desktop", "[Desktop Entry]\nType=Application\nName=QTerm\nExec=qterm\n");
    // PATH holds only this folder, so program lookups see qterm and x-terminal-emulator and
    // nothing else.
    EnvironmentOverride path("PATH", QFile::encodeName(bin));
    // No mimeapps.list of this machine's names a terminal.
    const QByteArray none = QFile::encodeName(dir.path() + "/none");
    EnvironmentOverride c1("XDG_CONFIG_HOME", none), c2("XDG_CONFIG_DIRS", none), d1("XDG_DATA_HOME", none),
        d2("XDG_DATA_DIRS", none);
    XdgApplicationFolders folders({system()}, "C", {});
    // The answer is the entry id "qterm", not "qterm-drop", which also runs qterm.
    EXPECT_EQ(folders.everydayApplications(), (QStringList{"qterm"}));

    // What x-terminal-emulator leads to: wrappers are read, never run, down
    // to the one program all they may exec comes to, each file once and only
    // so many; of the entries that run it, the terminal's own.
    const QString wrappers = dir.path() + "/wrappers", ran = dir.path() + "/ran";
    // Every wrapper first touches the marker file, so if any wrapper were run, the marker would
    // exist.
    const QByteArray run = "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\n";
    QByteArray fan = run;
    // The fan script has a hundred lines, one for each of fan0 to fan99, and each fanN wrapper
    // execs xterm.
    for (int i = 0; i < 100; ++i) fan += "[ \"$1\" = " + QByteArray::number(i) + " ] && exec fan" + QByteArray::number(i) + "\n";
    struct Case {
        const char* target;    // what x-terminal-emulator links to
        QByteArray userEntry;  // of a user's entry that runs the program as something else
        int opensAtMost;
        QString chosen;
    };
    // Where the walk comes to no program, the first terminal entry.
    const Case cases[] = {
        {"lxterm", {}, 3, "debian-xterm"},  // Debian's
        {"loop", {}, 1, "debian-uxterm"},   // runs itself on every line
        {"fan", {}, 40, "debian-uxterm"},   // a wrapper of a hundred wrappers
        {"xterm", "[Desktop Entry]\nType=Application\nName=Probe Term\nExec=xterm -class Probe\n", 1, "debian-xterm"},
    };
    // lxterm picks one of three programs by the charmap, and uxterm execs its XTERM_PROGRAM, which
    // defaults to xterm.
    std::vector<std::pair<QString, QByteArray>> programs = {
        {"lxterm", run + "case \"$(locale charmap)\" in\n  KOI8-R) XTERM=koi8rxterm ;;\n  UTF-8) XTERM=uxterm ;;\n"
                         "  *) XTERM=xterm ;;\nesac\nexec \"$XTERM\" \"$@\"\n"},
        {"uxterm", run + ": \"${XTERM_PROGRAM=xterm}\"\n# XTERM_PROGRAM=./xterm\nexec \"$XTERM_PROGRAM\" -class UXTerm \"$@\"\n"},
        {"xterm", QByteArray("\x7f" "ELF\x02\x01\x01", 7)},
        {"loop", run + QByteArray("exec x-terminal-emulator \"$@\"\n").repeated(8)},
        {"fan", fan}};
    for (int i = 0; i < 100; ++i) programs.emplace_back("fan" + QString::number(i), run + "exec xterm\n");
    for (const auto& [name, bytes] : programs) EXPECT_TRUE(writeFile(wrappers + "/" + name, bytes, true));
    // Two terminal entries, debian-uxterm and debian-xterm, each run the program of the same name
    // and carry the TerminalEmulator category.
    for (const char* id : {"uxterm", "xterm"})
        write(system() + "/debian-" + id + ".desktop", "[Desktop Entry]\nType=Application\nName=X\nExec=" +
                                                           QByteArray(id) + "\nCategories=System;TerminalEmulator;\n");
    // The qterm entries are removed, so only the two terminal entries remain candidates.
    for (const char* id : {"qterm", "qterm-drop"}) QFile::remove(system() + "/" + id + ".desktop");
    // PATH now points at the wrappers folder alone.
    EnvironmentOverride wrapped("PATH", QFile::encodeName(wrappers));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The link is replaced in each case, so it points at that case's target.
        QFile::remove(wrappers + "/x-terminal-emulator");
        ASSERT_TRUE(QFile::link(wrappers + "/" + c.target, wrappers + "/x-terminal-emulator"));
        if (!c.userEntry.isEmpty()) write(home() + "/probe-term.desktop", c.userEntry);  // kept: the last row
        // New folders are built for each case, so no answer carries over from an earlier case.
        XdgApplicationFolders caseFolders({home(), system()}, "C", {});
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // closes too, or opens in a row merge into one
        // The watch sees opens of the wrappers folder and its files, and non-writing closes, from
        // the moment before the lookup.
        EXPECT_GE(inotify_add_watch(watch, QFile::encodeName(wrappers).constData(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
        EXPECT_EQ(caseFolders.everydayApplications(), QStringList{c.chosen});
        int opens = 0;  // of files in the wrappers' folder
        alignas(inotify_event) char buffer[64 * 1024];
        // The nonblocking read returns no more than zero bytes once the queue is empty, which ends
        // the loop.
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                opens += (event->mask & (IN_OPEN | IN_Q_OVERFLOW)) ? 1 : 0;  // an overflow: thousands of them
                // Each record is a fixed header followed by len bytes of name, so the walk steps
                // by both.
                p += sizeof(inotify_event) + event->len;
            }
        close(watch);
        EXPECT_LE(opens, c.opensAtMost);
        EXPECT_FALSE(QFile::exists(ran)) << "a wrapper was run";
    }
}

TEST_F(XdgCatalogueTest, HostileFilesAreSkippedWithoutReadingThemWhole) {
    write(system() + "/good.desktop", entry("", "Good"));
    // A 4 MiB Comment line makes the file large.
    write(system() + "/huge.desktop", entry("Comment=" + QByteArray(4 * 1024 * 1024, 'x') + "\n", "Huge"));
    write(system() + "/binary.desktop", entry("", "Bin") + QByteArray("\0\x01\x02", 3));
    // The name holds a byte that is not valid UTF-8.
    write(system() + "/latin1.desktop", entry("", "Caf\xe9"));
    write(system() + "/garbage.desktop", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The quote that opens Exec is never closed.
    write(system() + "/open-quote.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"prog\n");
    // The file holds twenty thousand small groups and no Desktop Entry group.
    write(system() + "/many-groups.desktop", QByteArray("[G]\nk=v\n").repeated(20000));
    XdgApplicationFolders folders({system()}, "C", {});
    EXPECT_EQ(describe(scan(folders)), QStringList{"good=Good"});
}

TEST_F(XdgCatalogueTest, UnchangedRescanReadsNoEntry) {
    for (int i = 0; i < 20; ++i) write(system() + QStringLiteral("/app%1.desktop").arg(i), entry(""));
    XdgApplicationFolders folders({system()}, "C", {});
    const auto first = scan(folders);
    ASSERT_EQ(first.size(), 20u);
    // The first scan reads each of the 20 files once.
    const int reads = folders.filesRead();
    EXPECT_EQ(reads, 20);
    // When the first result is passed as known, the rescan returns the same apps and the read
    // count stays unchanged.
    EXPECT_EQ(scan(folders, first), first);
    EXPECT_EQ(folders.filesRead(), reads);
    // A changed file is read again.
    write(system() + "/app3.desktop", entry("NoDisplay=true\n"));
    EXPECT_EQ(scan(folders, first).size(), 19u);
    EXPECT_EQ(folders.filesRead(), reads + 1);
}

// Folders that count how often they are listed.
class CountingFolders : public XdgApplicationFolders {
public:
    using XdgApplicationFolders::XdgApplicationFolders;
    // Each listing is counted and then handed to the base class, so the scan's result is
    // unchanged.
    std::optional<QStringList> contentsOfDirectory(const QString& path) override {
        ++listings;
        return XdgApplicationFolders::contentsOfDirectory(path);
    }
    int listings = 0;
};

TEST(XdgWatchedScanTest, UnchangedFoldersAreNotListedAndChangesShowAtTheNextScan) {
    // Each change, to a file under the test's folder: written, removed (no
    // contents) or replaced by a rename.
    struct Case {
        const char* what;
        const char* file;
        QByteArray contents;
        bool byRename;
        QStringList expected;
    };
    const QStringList before{"editor=Editor", "kde-konsole=Konsole", "linked=Linked"};
    const Case cases[] = {
        {"an entry in a folder", "usr/applications/new.desktop", entry("", "New"), false, before + QStringList{"new=New"}},
        {"an entry in a sub-folder", "usr/applications/kde/new.desktop", entry("", "New"), false,
         before + QStringList{"kde-new=New"}},
        {"a sub-folder made after the scan", "usr/applications/gnome/new.desktop", entry("", "New"), false,
         before + QStringList{"gnome-new=New"}},
        {"a folder made after the scan, its parent missing too", "home/share/applications/mine.desktop",
         entry("", "Mine"), false, before + QStringList{"mine=Mine"}},
        {"an entry removed", "usr/applications/editor.desktop", {}, false, {"kde-konsole=Konsole", "linked=Linked"}},
        {"an entry hidden", "usr/applications/kde/konsole.desktop", entry("NoDisplay=true\n", "Konsole"), false,
         {"editor=Editor", "linked=Linked"}},
        {"a linked entry's file rewritten", "opt/linked.desktop", entry("NoDisplay=true\n"), false,
         {"editor=Editor", "kde-konsole=Konsole"}},
        {"a linked entry's file replaced", "opt/linked.desktop", entry("Hidden=true\n"), true,
         {"editor=Editor", "kde-konsole=Konsole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh directory and fresh folders, so the counts and LastScan start
        // over.
        QTemporaryDir dir;
        const QString system = dir.filePath("usr/applications"), outside = dir.filePath("opt/linked.desktop");
        ASSERT_TRUE(writeFile(system + "/editor.desktop", entry("", "Editor")));
        ASSERT_TRUE(writeFile(system + "/kde/konsole.desktop", entry("", "Konsole")));
        ASSERT_TRUE(writeFile(outside, entry("", "Linked")));
        // linked.desktop in the system folder is a symlink to a file outside every scanned folder.
        ASSERT_TRUE(QFile::link(outside, system + "/linked.desktop"));
        CountingFolders folders({dir.filePath("home/share/applications"), system}, "C", {});
        // LastScan carries state from one scan to the next. The same object is passed to every
        // scan in the case.
        InstalledAppScanner::LastScan last;
        const auto first = InstalledAppScanner::scan({}, last, folders);
        ASSERT_EQ(describe(first), before);
        const int listings = folders.listings;
        // The unchanged rescan returns the first result without listing any folder.
        EXPECT_EQ(InstalledAppScanner::scan(first, last, folders), first);
        EXPECT_EQ(folders.listings, listings) << "an unchanged folder listed again";

        const QString path = dir.filePath(c.file);
        // Empty contents means the case removes the file.
        if (c.contents.isEmpty()) {
            ASSERT_TRUE(QFile::remove(path));
        } else if (!c.byRename) {
            ASSERT_TRUE(writeFile(path, c.contents));
        } else {
            ASSERT_TRUE(writeFile(path + ".new", c.contents));
            // Writing a sibling file and renaming it over the path replaces the file instead of
            // rewriting it in place.
            ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
        }
        // The expectation is sorted to match describe's sorted output.
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(describe(InstalledAppScanner::scan(first, last, folders)), expected);
        // The change made the scan list at least one folder again.
        EXPECT_GT(folders.listings, listings);
    }
}

TEST(DesktopEntryExecTest, SplitsWithoutAShell) {
    struct Case {
        const char* exec;
        QStringList args;
    };
    // Field codes are dropped, %% becomes %, and quotes group words and are removed. Backslash
    // escapes inside quotes yield the literal character, an unclosed quote gives no arguments at
    // all, and a blank command does too.
    const Case cases[] = {
        {"gimp %U --new-instance", {"gimp", "--new-instance"}},
        {"app --icon %i --name %c %k %f %F %u %d %D %n %N %v %m", {"app", "--icon", "--name"}},
        {"\"/opt/My App/run\" --flag", {"/opt/My App/run", "--flag"}},
        {"sh -c \"echo \\\"\\$HOME\\\" \\`id\\` \\\\\"", {"sh", "-c", "echo \"$HOME\" `id` \\"}},
        // Shell syntax outside quotes is plain text, handed over as is.
        {"prog ; rm -rf / | cat > x && $(id)", {"prog", ";", "rm", "-rf", "/", "|", "cat", ">", "x", "&&", "$(id)"}},
        {"printf 100%%", {"printf", "100%"}},
        {"broken \"quote", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(de::execArguments(QString::fromUtf8(c.exec)), c.args) << c.exec;
}

}  // namespace
