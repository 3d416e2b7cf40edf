/*
 * Stores each preference domain in its own property-list file inside one folder, and tests it
 * through load, save and update. Most tests install the backend as the preferences service, so
 * prefs::userDefaults() reads and writes through it. A file that cannot be parsed is renamed aside
 * with a ".corrupt-" suffix and logged. A save writes a hidden temporary file,
 * ".<domain>.plist.<six characters>", which removeInterruptedSaves clears later. Forked child
 * processes check that a kill mid-write never leaves a torn file and that concurrent updates are
 * never lost, and a last test checks the modes of the folders and files created.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/plist_backend.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/property_list.h"
#include "platform/platform.h"
#include "platform/sim/manual_dispatcher.h"
#include "support/environment_override.h"
#include "support/recording_log.h"
#include "support/test_files.h"

using namespace platform;
using linux_backend::PlistFileBackend;

namespace {

// Each test gets a fresh temporary folder and a backend over it, installed with a manual
// dispatcher and a recording log; TearDown uninstalls it so the next test's install starts from
// nothing.
struct PlistFiles : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<PlistFileBackend> backend;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        backend = std::make_shared<PlistFileBackend>(dir.path());
        // Installing is what routes prefs::userDefaults() to this backend; without it the tests
        // that use userDefaults would not touch the folder.
        installWith(backend);
    }
    void installWith(std::shared_ptr<PlistFileBackend> preferences) {
        // A new Services is built on every call, so a test can uninstall and install again to drop
        // the in-memory domain and read the file anew.
        Services s;
        s.dispatcher = std::make_shared<sim::ManualDispatcher>();
        s.preferences = std::move(preferences);
        s.log = log;
        install(s);
    }
    void TearDown() override { uninstall(); }

    // Defaults to the app's own domain; filePath gives an empty string for names it refuses, as
    // the test of plain file names shows.
    QString path(const QString& domain = QStringLiteral("app.quorvel.Quorvel")) const { return backend->filePath(domain); }
    // QDir::System is needed because a fifo set aside (the fifo case below) is no regular file and
    // Files alone would not list it.
    QStringList asideCopies() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files | QDir::System);
    }
    // Matches the hidden temporary files of saves, ".<domain>.plist.<suffix>"; QDir::Hidden is
    // required since their names start with a dot.
    QStringList leftovers(const QString& folder = {}) const {
        return QDir(folder.isEmpty() ? dir.path() : folder).entryList({QStringLiteral(".*.plist.*")}, QDir::Files | QDir::Hidden);
    }
};

}  // namespace

TEST_F(PlistFiles, SavedValuesLoadBackFromOneFilePerDomain) {
    // In a folder not there yet: reading creates nothing, the first write makes it.
    const QString folder = dir.filePath(QStringLiteral("a/b/quorvel"));
    PlistFileBackend files(folder);
    // Loading from a folder that does not exist gives an empty map and no error.
    EXPECT_TRUE(files.load(QStringLiteral("app.quorvel.Quorvel")).isEmpty());
    // Not even the topmost missing folder "a" appears, so reading never creates folders.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("a"))).exists());
    const QVariantMap app{{QStringLiteral("appearanceMode"), QStringLiteral("dark")},
                          {QStringLiteral("pinnedBundleIDs"), QVariantList{QStringLiteral("com.apple.Safari")}}};
    const QVariantMap dock{{QStringLiteral("autohide"), true}, {QStringLiteral("autohide-delay"), 0.5}};
    ASSERT_TRUE(files.save(QStringLiteral("app.quorvel.Quorvel"), app));
    ASSERT_TRUE(files.save(QStringLiteral("com.apple.dock"), dock));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/app.quorvel.Quorvel.plist")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/com.apple.dock.plist")));

    PlistFileBackend fresh(folder);
    EXPECT_EQ(fresh.load(QStringLiteral("app.quorvel.Quorvel")), app);
    EXPECT_EQ(fresh.load(QStringLiteral("com.apple.dock")), dock);
    // A domain never written reads as an empty map, the same as a missing file.
    EXPECT_EQ(fresh.load(QStringLiteral("never.written")), QVariantMap());
    // Successful saves leave no temporary file behind.
    EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(' ').toStdString();
}

// Each value comes back with the type it was stored with, and typed getters refuse other types
// rather than convert.
TEST_F(PlistFiles, DomainsThroughTheBackendKeepTypesAndNeverConvert) {
    auto& d = prefs::userDefaults();
    ASSERT_TRUE(d.setString(QStringLiteral("text"), QStringLiteral("1")));
    ASSERT_TRUE(d.setInteger(QStringLiteral("int"), 1));
    ASSERT_TRUE(d.setBool(QStringLiteral("flag"), true));
    ASSERT_TRUE(d.setReal(QStringLiteral("real"), 1.0));
    // Without the uninstall the values could come from memory instead of the file.
    uninstall();  // forget the in-memory domain; read the file again
    installWith(std::make_shared<PlistFileBackend>(dir.path()));
    auto& again = prefs::userDefaults();
    EXPECT_EQ(again.stringValue(QStringLiteral("text")), QStringLiteral("1"));
    EXPECT_EQ(again.integerValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(again.boolValue(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(again.integerValue(QStringLiteral("int")), 1);
    EXPECT_EQ(again.realValue(QStringLiteral("int")), std::nullopt);
    // numberValue is the one getter that accepts an integer as a number, giving 1.0.
    EXPECT_EQ(again.numberValue(QStringLiteral("int")), 1.0);
    EXPECT_EQ(again.boolValue(QStringLiteral("flag")), true);
    EXPECT_EQ(again.integerValue(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(again.realValue(QStringLiteral("real")), 1.0);
    EXPECT_EQ(again.integerValue(QStringLiteral("real")), std::nullopt);
}

// Every case must yield an empty domain, a file moved aside under a name of its own, and exactly
// one log line naming that copy.
TEST_F(PlistFiles, UnreadableFilesAreMovedAsideLoggedAndStartFromDefaults) {
    // 10,000 nested dictionaries that are never closed, to test nesting depth rather than size.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 10000; ++i) deep += "<dict><key>k</key>";
    // Cutting 12 bytes off a valid document removes its closing tags, so it parses only partly.
    const QByteArray good = *plist::serialize(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}});
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated", good.left(good.size() - 12)},
        {"not XML", "garbage \x01\x02\x03"},
        {"root is an array", *plist::serialize(QVariantList{qint64(1)})},
        {"wrong element type", "<plist><dict><key>k</key><float>1</float></dict></plist>"},
        {"10,000 levels deep", deep},
        {"empty file", ""},
    };
    // The copies pile up within the same second: each needs a name of its
    // own, and none replaces an earlier one.
    std::map<QString, QByteArray> kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count below is this case's log lines alone.
        log->lines.clear();
        ASSERT_TRUE(writeFile(path(), c.content));
        EXPECT_EQ(backend->load(QStringLiteral("app.quorvel.Quorvel")), QVariantMap());
        EXPECT_FALSE(QFile::exists(path()));
        QStringList aside = asideCopies();
        // Dropping the names of earlier cases leaves just the copy this case made, however many
        // are already on disk.
        for (const auto& [name, content] : kept) aside.removeOne(name);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside[0].startsWith(QStringLiteral("app.quorvel.Quorvel.plist.corrupt-")));
        kept[aside[0]] = c.content;
        ASSERT_EQ(log->all().size(), 1);
        EXPECT_TRUE(log->all()[0].startsWith(QStringLiteral("[Quorvel]")));
        EXPECT_TRUE(log->all()[0].contains(aside[0]));
        // A later write creates a fresh file and leaves the copies alone.
        ASSERT_TRUE(backend->save(QStringLiteral("app.quorvel.Quorvel"), {{QStringLiteral("n"), qint64(2)}}));
        // A fresh save must not have renamed over or changed any earlier copy.
        for (const auto& [name, content] : kept) EXPECT_EQ(readFile(dir.filePath(name)), content);  // byte for byte
        QFile::remove(path());
    }
    // Six cases, six distinct copies.
    EXPECT_EQ(asideCopies().size(), qsizetype(std::size(cases)));
}

// One byte over maximumDocumentSize; the size alone must be enough to refuse the file, so its
// contents are never read.
TEST_F(PlistFiles, HugeFilesAndFifosAreRefusedWithoutReadingOrHanging) {
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(plist::maximumDocumentSize + 1));  // sparse: costs no disk
    }
    EXPECT_TRUE(backend->load(QStringLiteral("app.quorvel.Quorvel")).isEmpty());
    // The oversized file is set aside like any other unreadable one.
    EXPECT_EQ(asideCopies().size(), 1);

    // A fifo at the dock domain's path: an ordinary blocking open would wait forever for a writer.
    const QString fifo = path(QStringLiteral("com.apple.dock"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(backend->load(QStringLiteral("com.apple.dock")).isEmpty());  // would block on a plain open
    // The fifo is renamed aside too, and asideCopies lists it only because of QDir::System.
    EXPECT_EQ(asideCopies().size(), 2);
}

// A file that cannot be parsed and cannot be renamed aside must not be overwritten.
TEST_F(PlistFiles, AnUnreadableFileThatCannotBeMovedIsNeverOverwritten) {
    // A folder we cannot change: the bad file stays and writes are refused.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    PlistFileBackend lockedBackend(locked);
    const QString file = lockedBackend.filePath(QStringLiteral("d"));
    ASSERT_TRUE(writeFile(file, "not a plist"));
    // Checked before the chmod, so a skipped run leaves the folder writable for cleanup.
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not stop root from moving the file";
    // 0500 leaves the folder readable and searchable but not writable, so the rename aside fails.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
    // The load still gives defaults when the move fails.
    EXPECT_TRUE(lockedBackend.load(QStringLiteral("d")).isEmpty());
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    // Even once the folder could be written again.
    EXPECT_FALSE(lockedBackend.save(QStringLiteral("d"), {{QStringLiteral("k"), true}}));
    // Save is refused although the folder is writable again, and the bad bytes stay byte for byte.
    EXPECT_EQ(readFile(file), QByteArray("not a plist"));
}

// Names that are empty, dots, path components or hidden must map to no path, save nothing and load
// nothing.
TEST_F(PlistFiles, NamesThatAreNotPlainFileNamesAreRefused) {
    for (const char* name : {"", ".", "..", "../escape", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(backend->filePath(QString::fromLatin1(name)).isEmpty());
        EXPECT_FALSE(backend->save(QString::fromLatin1(name), {{QStringLiteral("k"), true}}));
        EXPECT_TRUE(backend->load(QString::fromLatin1(name)).isEmpty());
    }
    // "../escape" must not have written a file into the parent folder.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("../escape.plist"))));
}

// A control character such as \x01 has no XML 1.0 form, so the save fails before the file is
// touched.
TEST_F(PlistFiles, AValueThatCannotBeWrittenLeavesFileAndMemoryAsTheyWere) {
    auto& d = prefs::userDefaults();
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("good")));
    const QByteArray before = readFile(path());
    EXPECT_FALSE(d.setString(QStringLiteral("k"), QStringLiteral("bad\x01")));
    // The in-memory value is unchanged too, not only the file.
    EXPECT_EQ(d.stringValue(QStringLiteral("k")), QStringLiteral("good"));
    EXPECT_EQ(readFile(path()), before);
    // A failed save leaves no temporary file behind.
    EXPECT_TRUE(leftovers().isEmpty());
}

// QUORVEL_HOME wins even when XDG_CONFIG_HOME is set.
TEST(PlistFolder, FollowsQuorvelHomeThenXdgConfigThenHome) {
    {
        EnvironmentOverride home("QUORVEL_HOME", "/tmp/qh"), config("XDG_CONFIG_HOME", "/tmp/xdg");
        EXPECT_EQ(PlistFileBackend::defaultDirectory(), QStringLiteral("/tmp/qh"));
    }
    EnvironmentOverride home("QUORVEL_HOME", std::nullopt);
    // Only an absolute XDG_CONFIG_HOME is used, for example "/tmp/xdg" giving "/tmp/xdg/quorvel";
    // "relative/path" or unset falls back to ~/.config/quorvel.
    for (const char* config : {"/tmp/xdg", "relative/path", ""}) {
        // The empty string here means the variable is unset, not set to "".
        EnvironmentOverride xdg("XDG_CONFIG_HOME", *config ? std::optional<QByteArray>(config) : std::nullopt);
        EXPECT_EQ(PlistFileBackend::defaultDirectory(), *config == '/' ? QStringLiteral("/tmp/xdg/quorvel")
                                                                       : QDir::homePath() + QStringLiteral("/.config/quorvel"))
            << config;
    }
}

// A writer killed at a random moment leaves a file that reads in full: the
// old values or the new ones, never a mix or a torn file.
TEST(PlistDurability, AWriterKilledMidWriteNeverLeavesAHalfWrittenFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString domain = QStringLiteral("app.quorvel.Quorvel");
    // Large enough that one write takes a while, so kills land inside writes.
    QVariantMap values;
    // Each value is "value N " repeated 20 times, about 200 characters, so 400 keys give roughly
    // 80,000 characters of values.
    for (int i = 0; i < 400; ++i)
        values.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1 ").arg(i).repeated(20));
    // At least twelve rounds, and more (up to sixty) until a kill has landed
    // inside a write: on a slow, instrumented build most of a save is spent
    // before its temporary file exists.
    const QStringList temporary{QStringLiteral(".*.plist.*")};
    bool landedInside = false;
    // At least 12 rounds and at most 60; after round 12 the loop ends as soon as a round has left
    // a temporary file.
    for (int round = 0; round < 60 && (round < 12 || !landedInside); ++round) {
        // The child writes one byte to this pipe after each save, so the parent can count saves.
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves forever, bumping "generation" each time, until it is killed; it never
        // reaches the parent's code.
        if (child == 0) {
            ::close(saved[0]);
            PlistFileBackend writer(dir.path());
            QVariantMap v = values;
            for (qint64 n = 0;; ++n) {
                v.insert(QStringLiteral("generation"), n);
                writer.save(domain, v);
                (void)!::write(saved[1], "s", 1);
            }
        }
        ::close(saved[1]);
        // The writer reports every save; after a different number of them each
        // round (never before the first, however slow the machine) the kill
        // follows the next save's temporary file: its creation on even rounds,
        // its first bytes on odd ones.
        const int savesBeforeKill = 1 + round % 12;
        bool wrote = true;
        // Each read waits up to 60 seconds; wrote becomes false if the writer stops reporting
        // saves.
        for (int n = 0; wrote && n < savesBeforeKill; ++n) {
            char byte = 0;
            pollfd ready{saved[0], POLLIN, 0};
            wrote = ::poll(&ready, 1, 60000) == 1 && ::read(saved[0], &byte, 1) == 1;
        }
        // The watch is set only after the counted saves, so it sees the next save's temporary
        // file: IN_CREATE on even rounds, IN_MODIFY on odd ones.
        const int events = ::inotify_init1(IN_CLOEXEC);
        // Without a watch the wait below would only run out.
        const bool watching = events >= 0 && ::inotify_add_watch(events, QFile::encodeName(dir.path()).constData(),
                                                                 round % 2 ? IN_MODIFY : IN_CREATE) >= 0;
        // errno is kept now, because later calls would overwrite it before the assertion reports
        // it.
        const int watchError = watching ? 0 : errno;
        // With no watch the loop is skipped at once, and the assertion below reports the missing
        // watch.
        for (bool seen = !watching; wrote && !seen;) {
            alignas(inotify_event) char buffer[4096];
            pollfd ready{events, POLLIN, 0};
            const ssize_t n = ::poll(&ready, 1, 60000) == 1 ? ::read(events, buffer, sizeof buffer) : -1;
            wrote = n > 0;
            // Events have variable length, the fixed header plus len name bytes; a name starting
            // with a dot is the temporary file, while the domain file's own events are ignored.
            for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(buffer + at)->len)
                seen = seen || reinterpret_cast<inotify_event*>(buffer + at)->name[0] == '.';
        }
        ::kill(child, SIGKILL);
        ::close(events);
        ::close(saved[0]);
        // The child is killed and reaped before any assertion, so a failing round leaves no writer
        // running.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(watching) << "no inotify watch: " << std::strerror(watchError);
        ASSERT_TRUE(wrote) << "round " << round << ": the writer never saved";
        // The writer must have died from the kill, not exited on its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        QString error;
        // The domain file must parse in full whatever moment the kill hit: either the old save or
        // the new one.
        auto v = plist::parse(readFile(dir.filePath(domain + QStringLiteral(".plist"))), &error);
        ASSERT_TRUE(v.has_value()) << "round " << round << ": " << error.toStdString();
        const QVariantMap got = v->toMap();
        // All 400 keys plus "generation", so neither a partial nor a mixed document passes.
        EXPECT_EQ(got.size(), values.size() + 1);
        EXPECT_EQ(got.value(QStringLiteral("key399")), values.value(QStringLiteral("key399")));
        // A leftover temporary file proves the kill landed between its creation and its rename.
        landedInside = !QDir(dir.path()).entryList(temporary, QDir::Files | QDir::Hidden).isEmpty();
    }
    // The temporary files the kills left are gone once the next copy starts.
    ASSERT_TRUE(landedInside) << "no kill landed inside a write";
    // A new backend, as the next copy of the program would have, clears the leftovers.
    PlistFileBackend next(dir.path());
    next.removeInterruptedSaves();
    EXPECT_TRUE(QDir(dir.path()).entryList(temporary, QDir::Files | QDir::Hidden).isEmpty());
    // Removing temporary files never removes a saved domain.
    EXPECT_TRUE(QFile::exists(dir.filePath(domain + QStringLiteral(".plist"))));
}

// Only hidden names of the form ".<domain>.plist.<exactly six characters>" count as interrupted
// saves.
TEST_F(PlistFiles, OnlyTheTemporaryFilesOfSavesAreRemovedAtStart) {
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {".app.quorvel.Quorvel.plist.AbC123", true},
        {".com.apple.dock.plist.x1Y2z3", true},
        {".com.apple.dock.plist.x1Y2z", false},    // not the six characters of a save
        {".com.apple.dock.plist.x1Y2z34", false},
        {"com.apple.dock.plist.AbC123", false},    // not hidden
        {".notes.txt.AbC123", false},
        {"app.quorvel.Quorvel.plist", false},
        {"app.quorvel.Quorvel.plist.corrupt-20260101T000000Z", false},
    };
    for (const auto& c : cases) ASSERT_TRUE(writeFile(dir.filePath(QString::fromUtf8(c.name)), "x"));
    // Two of the eight names match, and the method returns how many it removed.
    EXPECT_EQ(backend->removeInterruptedSaves(), 2);
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromUtf8(c.name))), !c.removed) << c.name;
}

// A read-only backend must not set the bad file aside, write domains or clear temporary files.
TEST_F(PlistFiles, AReadOnlyBackendNeverWritesMovesOrRemovesAnything) {
    ASSERT_TRUE(writeFile(path(), "not a property list"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".app.quorvel.Quorvel.plist.AbC123")), "x"));
    PlistFileBackend second(dir.path());
    second.setReadOnly(true);
    // Defaults are returned but the unparsable file stays where it is.
    EXPECT_TRUE(second.load(QStringLiteral("app.quorvel.Quorvel")).isEmpty());
    EXPECT_FALSE(second.save(QStringLiteral("com.apple.dock"), {{QStringLiteral("autohide"), true}}));
    EXPECT_FALSE(second.update(QStringLiteral("com.apple.dock"), [](QVariantMap& v) { v.insert("a", true); }, nullptr));
    // Zero removed, so the temporary file written above survives.
    EXPECT_EQ(second.removeInterruptedSaves(), 0);
    EXPECT_EQ(readFile(path()), QByteArray("not a property list"));
    EXPECT_TRUE(asideCopies().isEmpty());
    // That one leftover is the temporary file written above, untouched.
    EXPECT_EQ(leftovers().size(), 1);
    EXPECT_FALSE(QFile::exists(backend->filePath(QStringLiteral("com.apple.dock"))));
}

// update rereads the domain from the file, applies the change and saves once, so values saved
// meanwhile by another process survive.
TEST_F(PlistFiles, AnUpdateChangesTheDomainAsStoredNowInOneSave) {
    auto& d = prefs::userDefaults();
    ASSERT_TRUE(d.setBool(QStringLiteral("mine"), true));
    // Another process writes the same domain meanwhile.
    PlistFileBackend other(dir.path());
    QVariantMap theirs = other.load(QStringLiteral("app.quorvel.Quorvel"));
    theirs.insert(QStringLiteral("theirs"), qint64(7));
    ASSERT_TRUE(other.save(QStringLiteral("app.quorvel.Quorvel"), theirs));
    ASSERT_TRUE(d.update([](QVariantMap& v) {
        v.insert(QStringLiteral("a"), true);
        v.insert(QStringLiteral("b"), QStringLiteral("x"));
        v.remove(QStringLiteral("mine"));
    }));
    const auto stored = other.load(QStringLiteral("app.quorvel.Quorvel"));
    EXPECT_EQ(stored, (QVariantMap{{QStringLiteral("theirs"), qint64(7)},
                                   {QStringLiteral("a"), true},
                                   {QStringLiteral("b"), QStringLiteral("x")}}));
    // The in-memory domain now reflects the file as stored, including the other process's key.
    EXPECT_EQ(d.integerValue(QStringLiteral("theirs")), 7);
    EXPECT_FALSE(d.contains(QStringLiteral("mine")));
    // A value with no property-list form changes nothing.
    EXPECT_FALSE(d.update([](QVariantMap& v) { v.insert(QStringLiteral("bad"), QVariant::fromValue(QSize(1, 2))); }));
    EXPECT_EQ(other.load(QStringLiteral("app.quorvel.Quorvel")), stored);
}

// Four processes each increment a shared counter 60 times; any lost read-modify-write would leave
// the total below 240.
TEST(PlistConcurrency, UpdatesOfManyProcessesAreNeverLost) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString domain = QStringLiteral("app.quorvel.Quorvel");
    constexpr int processes = 4;
    constexpr int rounds = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Each child uses its own backend, as a separate program copy would.
        if (child == 0) {
            PlistFileBackend writer(dir.path());
            for (int i = 0; i < rounds; ++i)
                writer.update(domain, [](QVariantMap& v) {
                    v.insert(QStringLiteral("count"), v.value(QStringLiteral("count")).toLongLong() + 1);
                }, nullptr);
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t c : children) {
        int status = 0;
        ::waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 × 60 = 240 updates, every one counted.
    EXPECT_EQ(PlistFileBackend(dir.path()).load(domain).value(QStringLiteral("count")), QVariant(qint64(processes * rounds)));
}

// A key whose value cannot be read is dropped from the loaded map, but the file is neither set
// aside nor stripped of it.
TEST_F(PlistFiles, AValueThatCannotBeReadCostsOnlyItsKeyAndIsWrittenBackAsItStood) {
    // 18446744073709551615 is 2^64 − 1, beyond qint64's range, and "!!bad!!" is not base64: two
    // unreadable values.
    ASSERT_TRUE(writeFile(path(), "<plist><dict><key>appearanceMode</key><string>dark</string>"
                      "<key>counter</key><integer>18446744073709551615</integer>"
                      "<key>saved</key><data>!!bad!!</data></dict></plist>"));
    EXPECT_EQ(backend->load(QStringLiteral("app.quorvel.Quorvel")),
              (QVariantMap{{QStringLiteral("appearanceMode"), QStringLiteral("dark")}}));
    EXPECT_TRUE(asideCopies().isEmpty());
    // One log line per unreadable key.
    ASSERT_EQ(log->all().size(), 2);
    EXPECT_TRUE(log->all()[0].contains(QStringLiteral("counter"))) << log->all()[0].toStdString();
    backend->load(QStringLiteral("app.quorvel.Quorvel"));
    // A second load repeats no log line.
    EXPECT_EQ(log->all().size(), 2);  // logged once, not at every read
    // The unreadable keys are listed in file order.
    EXPECT_EQ(backend->unreadableKeys(QStringLiteral("app.quorvel.Quorvel")),
              (QStringList{QStringLiteral("counter"), QStringLiteral("saved")}));

    ASSERT_TRUE(backend->update(QStringLiteral("app.quorvel.Quorvel"),
                                [](QVariantMap& v) { v.insert(QStringLiteral("trayShowDate"), false); }, nullptr));
    // After an update the unreadable entries are written back exactly as they stood, tab-indented.
    EXPECT_TRUE(readFile(path()).contains("<key>counter</key>\n\t<integer>18446744073709551615</integer>"))
        << readFile(path()).toStdString();
    EXPECT_TRUE(readFile(path()).contains("<key>saved</key>\n\t<data>!!bad!!</data>")) << readFile(path()).toStdString();
    EXPECT_EQ(PlistFileBackend(dir.path()).load(QStringLiteral("app.quorvel.Quorvel")).value(QStringLiteral("trayShowDate")),
              QVariant(false));
}

// A copy set aside is mined once for the entries that still parse, then marked so it is not mined
// again.
TEST_F(PlistFiles, ASetAsideCopyGivesUpWhatCanStillBeReadOnce) {
    const QVariantMap simple{{QStringLiteral("DockIsManaging"), true}, {QStringLiteral("saved"), QByteArray("{\"a\":1}")}};
    QVariantMap all = simple;
    all.insert(QStringLiteral("z"), QVariantList{qint64(1)});
    const QByteArray full = *plist::serialize(all);
    // The file is cut just before key "z", so it no longer parses as a document.
    ASSERT_TRUE(writeFile(path(), full.left(full.indexOf("<key>z"))));
    EXPECT_TRUE(backend->load(QStringLiteral("app.quorvel.Quorvel")).isEmpty());
    ASSERT_EQ(asideCopies().size(), 1);
    const auto found = backend->takeSetAsideValues(QStringLiteral("app.quorvel.Quorvel"));
    ASSERT_EQ(found.size(), 1u);
    // The entries before the cut come back intact.
    EXPECT_EQ(found[0], simple);  // a document cut short still gives up its simple entries
    // A second take finds nothing, because the copy now carries the ".read" suffix.
    EXPECT_TRUE(backend->takeSetAsideValues(QStringLiteral("app.quorvel.Quorvel")).empty());
    ASSERT_EQ(asideCopies().size(), 1);  // kept, marked as read
    EXPECT_TRUE(asideCopies()[0].endsWith(QStringLiteral(".read")));
}

// Every folder and file written gets its own mode whatever the umask: the
// settings folder (and missing folders above it), the domain files and the
// single-instance lock. (The autostart entry's are checked with its writer.)
TEST(FileModes, FoldersAndFilesHaveTheirModesWhateverTheUmask) {
    // lstat reports a link itself rather than its target; -1 means the path is missing.
    auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // The same modes must come out under a permissive, a common and a strict umask.
    for (mode_t umask : {mode_t(0000), mode_t(0022), mode_t(0077)}) {
        SCOPED_TRACE(umask);
        QTemporaryDir dir;
        // umask is process-wide, so it is restored before any assertion can end the test early.
        const mode_t before = ::umask(umask);
        const QString settings = dir.filePath(QStringLiteral("config/quorvel"));
        {
            // Taking the lock creates the missing folders config and config/quorvel; the lock is
            // released at the end of this scope.
            linux_backend::SingleInstanceLock lock(settings + QStringLiteral("/quorvel.lock"));
            EXPECT_TRUE(lock.isHeld());
        }
        PlistFileBackend files(settings);
        const bool saved = files.save(QStringLiteral("app.quorvel.Quorvel"), {{QStringLiteral("k"), true}});
        ::umask(before);
        ASSERT_TRUE(saved);
        // The missing parent folder created on the way gets 0700 too, not only the settings
        // folder.
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), 0700);
        EXPECT_EQ(modeOf(settings), 0700);
        EXPECT_EQ(modeOf(settings + QStringLiteral("/quorvel.lock")), 0600);
        EXPECT_EQ(modeOf(files.filePath(QStringLiteral("app.quorvel.Quorvel"))), 0600);
    }
}
