// Icons and names come from caches after the first look-up; a process's icon
// is forgotten when the process ends.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <set>

#include "support/forwarding_workspace.h"
#include "support/sim_fixture.h"
#include "qt_print.h"
#include "taskbar/app_icon_provider.h"

namespace {

using platform::sim::AppSpec;

// Forwards to the simulated workspace and counts the look-ups the provider makes.
class CountingWorkspace : public ForwardingWorkspace {
public:
    using ForwardingWorkspace::ForwardingWorkspace;
    // Each counter goes up only when a call reaches this workspace, so an unchanged count shows
    // that the provider answered from its own cache.
    int applicationQueries = 0, iconQueries = 0, fileIconQueries = 0, urlQueries = 0, nameQueries = 0;

    // This count shows whether the provider turns a pid into its application once per process or
    // again on every icon request.
    std::optional<platform::RunningApplication> application(std::int32_t pid) override {
        ++applicationQueries;
        return inner_->application(pid);
    }
    std::optional<QString> urlForApplication(const QString& bundleID) override {
        ++urlQueries;
        return inner_->urlForApplication(bundleID);
    }
    std::optional<QImage> iconForApplication(std::int32_t pid) override {
        ++iconQueries;
        // An override entry replaces the simulated icon for that pid only, so a test can give a
        // reused id a different image without changing the simulator.
        if (auto it = iconOverride.find(pid); it != iconOverride.end()) return it->second;
        return inner_->iconForApplication(pid);
    }
    // Stands in for a new process that was given a reused process id.
    std::map<std::int32_t, QImage> iconOverride;
    // Paths in this set get an empty image, so the provider sees a miss for them whatever the
    // simulator holds.
    std::set<QString> pathsWithoutIcon;
    QImage iconForFile(const QString& path) override {
        ++fileIconQueries;
        // The miss still counts as a query, which is how the tests see whether a remembered miss
        // was asked for again.
        if (pathsWithoutIcon.count(path)) return {};
        return inner_->iconForFile(path);
    }
    // The image files the background may decode, by path.
    std::map<QString, QString> imageFiles;
    // Answers only for paths listed in imageFiles and returns an empty string for any other path;
    // it neither counts nor forwards the call.
    QString iconImageFile(const QString& path) override {
        auto it = imageFiles.find(path);
        return it == imageFiles.end() ? QString() : it->second;
    }
    // Counted so a test can show that a bundle's display name is looked up only once.
    QString displayName(const QString& path) override {
        ++nameQueries;
        return inner_->displayName(path);
    }
};

class AppIconProviderTest : public SimDesktopTest {
protected:
    // The counting wrapper replaces the simulated workspace in the installed services before the
    // provider is built, so any service the provider fetches already goes through the counters.
    void SetUp() override {
        SimDesktopTest::SetUp();
        auto services = sim->services();
        workspace = std::make_shared<CountingWorkspace>(services.workspace);
        services.workspace = workspace;
        platform::install(services);
        provider = std::make_unique<AppIconProvider>();
    }
    // The provider is destroyed before the base fixture's teardown runs.
    void TearDown() override {
        provider.reset();
        SimDesktopTest::TearDown();
    }
    // A pid of 0 is passed to the simulator as given; tests use the id that addApplication
    // returns, not the one they asked for.
    std::int32_t app(const QString& id, bool hasIcon, const QString& bundlePath, std::int32_t pid = 0,
                     std::optional<QColor> color = std::nullopt) {
        AppSpec given;
        given.pid = pid;
        given.bundleID = id;
        given.name = id;
        given.hasIcon = hasIcon;
        given.bundlePath = bundlePath;
        given.iconColor = color;
        return sim->addApplication(given);
    }
    std::shared_ptr<CountingWorkspace> workspace;
    std::unique_ptr<AppIconProvider> provider;
};

TEST_F(AppIconProviderTest, SecondRequestForAProcessComesFromTheCache) {
    const auto pid = app("com.example.a", true, "/Applications/A.app");
    ASSERT_TRUE(provider->icon(pid));
    ASSERT_TRUE(provider->icon(pid));
    EXPECT_EQ(workspace->applicationQueries, 1);
    EXPECT_EQ(workspace->iconQueries, 1);
    // Pids 0 and -5 give no icon, and applicationQueries stays at 1, so neither reached the
    // workspace.
    EXPECT_FALSE(provider->icon(0));
    EXPECT_FALSE(provider->icon(-5));
    EXPECT_EQ(workspace->applicationQueries, 1);

    // Another process of the same application shares the decoded icon.
    const auto other = app("com.example.a", true, "/Applications/A.app");
    // iconQueries stays at 1 while cachedPidIcons rises to 2: the new pid gets its own entry, and
    // the image is the one decoded for the first process.
    ASSERT_TRUE(provider->icon(other));
    EXPECT_EQ(workspace->iconQueries, 1);
    EXPECT_EQ(provider->cachedPidIcons(), 2);
}

TEST_F(AppIconProviderTest, AReusedProcessIDGetsItsOwnIcon) {
    const auto pid = app("com.example.red", true, "", 0, QColor(Qt::red));
    const QImage first = *provider->icon(pid);
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // The override changes what the workspace would answer, so an unchanged result proves that the
    // cached icon is still used.
    workspace->iconOverride[pid] = blue;
    EXPECT_EQ(*provider->icon(pid), first);  // still cached while it runs

    // The process ends; a new one gets the same id.
    sim->postWorkspaceNotification(platform::workspace_notifications::didTerminateApplication, pid);
    // Without the pump the old entry would still be cached and the red icon would come back.
    sim->pump();  // the notification arrives on the main queue
    const auto second = provider->icon(pid);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, blue);
    // The count is 2: one query for the first process and one after its end dropped the entry.
    EXPECT_EQ(workspace->iconQueries, 2);
}

TEST_F(AppIconProviderTest, FallsBackToTheBundleIconAndRemembersAMissUntilTheIconMayHaveCome) {
    // hasIcon is false but a bundle path is given, so the icon comes from one iconForFile call on
    // the bundle.
    const auto withBundle = app("com.example.b", false, "/Applications/B.app");
    EXPECT_TRUE(provider->icon(withBundle));
    EXPECT_EQ(workspace->fileIconQueries, 1);

    // A process without an icon is looked up once, however often the bar repaints.
    const auto bare = app("com.example.bare", false, "");
    std::vector<std::int32_t> told;
    QObject::connect(provider.get(), &AppIconProvider::iconMayHaveArrived, [&](std::int32_t pid) { told.push_back(pid); });
    EXPECT_FALSE(provider->icon(bare));
    EXPECT_FALSE(provider->icon(bare));
    // Each count is 2, one for withBundle and one for bare; the repeated request for bare adds
    // nothing because the miss is remembered.
    EXPECT_EQ(std::pair(workspace->applicationQueries, workspace->iconQueries), std::pair(2, 2));
    // Only withBundle's icon is held; the remembered miss for bare is not counted as a cached
    // icon.
    EXPECT_EQ(provider->cachedPidIcons(), 1);
    // Until the workspace says its icon may have come; another's change leaves it alone.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    workspace->iconOverride[bare] = red;
    // A notification is posted for both pids, and only bare is reported through
    // iconMayHaveArrived, because withBundle already had an icon.
    for (auto pid : {withBundle, bare})
        sim->postWorkspaceNotification(platform::workspace_notifications::applicationIconMayHaveChanged, pid);
    sim->pump();
    EXPECT_EQ(told, std::vector<std::int32_t>{bare});
    // The next look-up reaches the workspace again and now returns the red override.
    EXPECT_EQ(provider->icon(bare), red);

    EXPECT_FALSE(provider->icon(99999));  // no such process
}

TEST_F(AppIconProviderTest, BundleAndPathIconsAndNames) {
    sim->addBundle("/Applications/Notes Plus.app", "com.example.notes");
    sim->setDisplayName("/Applications/Notes Plus.app", "Notes Plus.app");
    // The workspace name "Notes Plus.app" comes back without ".app"; the second call is served
    // from the cache, so nameQueries stays at 1.
    EXPECT_EQ(provider->displayName("com.example.notes"), "Notes Plus");
    EXPECT_EQ(provider->displayName("com.example.notes"), "Notes Plus");
    EXPECT_EQ(workspace->nameQueries, 1);

    // An unknown identifier names itself, and that answer is kept even once
    // an application with that identifier is installed.
    EXPECT_EQ(provider->displayName("com.example.later"), "com.example.later");
    sim->addBundle("/Applications/Later.app", "com.example.later");
    EXPECT_EQ(provider->displayName("com.example.later"), "com.example.later");

    // The first call costs one file icon query; the repeat comes from the bundle cache.
    EXPECT_TRUE(provider->iconForBundleID("com.example.notes"));
    EXPECT_TRUE(provider->iconForBundleID("com.example.notes"));
    EXPECT_EQ(workspace->fileIconQueries, 1);
    // An unknown identifier gives no icon and adds no entry, so cachedBundleIcons stays at 1.
    EXPECT_FALSE(provider->iconForBundleID("com.example.missing"));
    EXPECT_EQ(provider->cachedBundleIcons(), 1);

    const int before = workspace->fileIconQueries;
    // An empty path returns nothing, adds no cache entry and asks the workspace nothing.
    EXPECT_FALSE(provider->iconForPath(""));
    EXPECT_EQ(provider->cachedPathIcons(), 0);
    EXPECT_EQ(workspace->fileIconQueries, before);
    // The bundle icon fetched above is not in the path cache, so this same path costs one new
    // query (before + 1); the repeat is cached.
    EXPECT_TRUE(provider->iconForPath("/Applications/Notes Plus.app"));
    EXPECT_TRUE(provider->iconForPath("/Applications/Notes Plus.app"));
    EXPECT_EQ(workspace->fileIconQueries, before + 1);

    // A path without an icon is looked up once until told to look again.
    workspace->pathsWithoutIcon.insert("/Applications/Nowhere.app");
    EXPECT_FALSE(provider->iconForPath("/Applications/Nowhere.app"));
    EXPECT_FALSE(provider->iconForPath("/Applications/Nowhere.app"));
    // Two requests cost one query because the miss is remembered.
    EXPECT_EQ(workspace->fileIconQueries, before + 2);
    // Only remembered misses are cleared; the cached Notes Plus icon stays, so cachedPathIcons is
    // still 1 afterwards.
    provider->forgetMissingPathIcons();
    EXPECT_FALSE(provider->iconForPath("/Applications/Nowhere.app"));
    EXPECT_EQ(workspace->fileIconQueries, before + 3);
    EXPECT_EQ(provider->cachedPathIcons(), 1);
}

// Each of limit + 100 rounds asks for one missing /none path and one present /apps path, which
// fills the icon cache and the miss cache in step.
TEST_F(AppIconProviderTest, PathCachesKeepOnlyTheMostRecentlyAskedPaths) {
    const int limit = AppIconProvider::pathCacheLimit;
    for (int i = 0; i < limit + 100; ++i) {
        workspace->pathsWithoutIcon.insert(QStringLiteral("/none/%1").arg(i));
        for (const char* folder : {"/none/%1", "/apps/%1"}) provider->iconForPath(QString::fromLatin1(folder).arg(i));
    }
    // Both caches stop at limit entries even though limit + 100 distinct paths went into each.
    EXPECT_EQ(std::pair(provider->cachedPathIcons(), provider->cachedMissingPathIcons()), std::pair(limit, limit));
    const int queries = workspace->fileIconQueries;
    // /apps/(limit+99) was asked most recently and is still cached, while /apps/0 was dropped;
    // only the second request reaches the workspace, which gives the +1.
    for (int i : {limit + 99, 0}) provider->iconForPath(QStringLiteral("/apps/%1").arg(i));
    EXPECT_EQ(workspace->fileIconQueries, queries + 1) << "the latest is kept, the oldest let go";
}

TEST_F(AppIconProviderTest, PreloadDecodesTheNamedFilesAndHandsBackTheRest) {
    QTemporaryDir dir;
    QImage big(128, 96, QImage::Format_ARGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(dir.filePath("big.png")));
    // a, b and early share one file, broken points at a file that does not exist, and plain.app
    // has no entry, so iconImageFile returns an empty string for it.
    workspace->imageFiles = {{"/apps/a.desktop", dir.filePath("big.png")}, {"/apps/b.desktop", dir.filePath("big.png")},
                             {"/apps/broken.desktop", dir.filePath("missing.png")},
                             {"/apps/early.desktop", dir.filePath("big.png")}};
    std::vector<QStringList> rests;
    auto keep = [&](QStringList rest) { rests.push_back(rest); };

    // A preload replaced before its results arrive leaves no trace.
    provider->preloadPathIcons({"/apps/a.desktop"}, keep);
    provider->preloadPathIcons(
        {"/apps/a.desktop", "/apps/broken.desktop", "/apps/plain.app", "/apps/early.desktop", "/apps/b.desktop"}, keep);
    // The main thread learnt this icon meanwhile: its answer stays.
    const auto early = provider->iconForPath("/apps/early.desktop");
    ASSERT_TRUE(early);
    // The pump delivers the preload's results, and only the second preload's callback runs.
    sim->pump();
    ASSERT_EQ(rests.size(), 1u);
    // The paths handed back are the ones the preload could not decode: broken has a missing file
    // and plain.app has no image file. They keep their requested order.
    EXPECT_EQ(rests[0], QStringList({"/apps/broken.desktop", "/apps/plain.app"}));
    const int queries = workspace->fileIconQueries;
    const auto a = provider->iconForPath("/apps/a.desktop");
    ASSERT_TRUE(a);
    // 128×96 becomes 64×48: both sides are halved, so the 4:3 shape is kept.
    EXPECT_EQ(a->size(), QSize(64, 48)) << "scaled down to the row's size, aspect kept";
    // a and b name the same file, so they share one decoded image with the same cacheKey.
    EXPECT_EQ(provider->iconForPath("/apps/b.desktop")->cacheKey(), a->cacheKey()) << "one file, one image";
    EXPECT_EQ(provider->iconForPath("/apps/early.desktop")->cacheKey(), early->cacheKey());
    EXPECT_EQ(workspace->fileIconQueries, queries) << "both from the cache";
}

}  // namespace
