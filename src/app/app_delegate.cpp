/*
 * Runs the application's life over the bars, window service, constraint engine, stores and start
 * menu built at construction. Launch shows the bars, either before or after the single-instance
 * check depending on showsBarsFirst_. It ends this copy when another one is running, and otherwise
 * starts the workspace. startWorkspace wires snapshots, display observers, hot keys, the Dock
 * setup and the accessibility request, and stopWorkspace takes them down; a generation counter
 * bumped by both lets late callbacks drop out once their run has ended. Callbacks hold a weak
 * handle to a shared cell holding this, which the destructor clears, so they do nothing after the
 * delegate is gone.
 */
#include "app/app_delegate.h"

#include <QPointer>

#include "core/localization.h"
#include "core/settings_model.h"
#include "platform/desktop_traits.h"
#include "platform/notification_center.h"
#include "platform/platform.h"
#include "services/dock_controller.h"
#include "services/dock_state.h"
#include "services/global_hot_key_monitor.h"
#include "services/hot_key_combo.h"
#include "services/power_source_monitor.h"
#include "services/update_controller.h"
#include "settings/settings_window.h"
#include "startmenu/start_menu_controller.h"
#include "windows/bar_metrics.h"
#include "taskbar/bar_panel_controller.h"
#include "taskbar/fullscreen_monitor.h"
#include "windows/accessibility_service.h"
#include "windows/pin_store.h"
#include "windows/running_apps_store.h"
#include "windows/window_constraint_engine.h"
#include "windows/window_service.h"

using services::DockCoexistMode;
using services::HotKeyCombo;

namespace {

using WeakDelegate = std::weak_ptr<AppDelegate*>;

// Gives the delegate, or null when the cell is gone or the destructor has set it to null; every
// callback goes through this before touching the delegate.
AppDelegate* lock(const WeakDelegate& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// Falls back to the given combo both when the key is absent and when its stored text does not
// parse.
HotKeyCombo readCombo(const QString& key, HotKeyCombo fallback) {
    auto text = platform::prefs::userDefaults().stringValue(key);
    if (!text) return fallback;
    return HotKeyCombo::fromRawValue(*text).value_or(fallback);
}

bool readSwitch(const QString& key) {
    // A missing value, or one that is not a Bool, reads as on.
    return platform::prefs::userDefaults().boolValue(key).value_or(true);
}

HotKeyCombo readStartMenuHotKey() {
    return readCombo(settings::keys::startMenuHotKeyCombo, HotKeyCombo::defaultStartMenu());
}

HotKeyCombo readMinimizeAllHotKey() {
    return readCombo(settings::keys::minimizeAllHotKeyCombo, HotKeyCombo::defaultMinimizeAll());
}

// Used only once the Dock setup is completed, to reapply what the user chose before.
DockCoexistMode currentDockMode() { return services::effectiveDockMode(platform::prefs::userDefaults()); }

}  // namespace

// self_ holds this in a shared cell so callbacks can capture a weak_ptr to it instead of a raw
// this. The same settings opener goes to the bars and the start menu, so both open the window for
// an optional display with an empty completion.
AppDelegate::AppDelegate() : self_(std::make_shared<AppDelegate*>(this)) {
    accessibility_ = AccessibilityService::create();
    barController_ = std::make_unique<BarPanelController>();
    // The bars sit below the start menu and the settings window: they reach
    // both through what is handed in here.
    StartMenuPort::setCurrent(&StartMenuController::shared());
    auto openSettings = [](std::optional<platform::DisplayID> display) { SettingsWindow::show([] {}, display); };
    barController_->setOpenSettings(openSettings);
    StartMenuController::shared().setOpenSettings(openSettings);
    engine_ = WindowConstraintEngine::create();
    store_ = std::make_unique<RunningAppsStore>();
    windowService_ = WindowService::create(platform::SerialQueue("app.quorvel.windows"));
    pinStore_ = std::make_unique<PinStore>(&platform::prefs::userDefaults());
}

// The cell is nulled first, so a weak lock that still succeeds yields null; then the window
// service drops the snapshot callback that reaches the store.
AppDelegate::~AppDelegate() {
    *self_ = nullptr;
    self_.reset();
    windowService_->setOnSnapshot(nullptr);
}

// An absent or unrecognised appearance value reads as the system appearance.
void AppDelegate::setUpApplication() {
    auto& app = platform::application();
    app.setActivationPolicy(platform::ActivationPolicy::accessory);
    const auto mode = fromRawValue<AppearanceMode>(
        platform::prefs::userDefaults().stringValue(settings::keys::appearanceMode).value_or(QString()));
    app.setAppearance(appearanceFor(mode.value_or(AppearanceMode::system)));
}

// Returns anotherCopyRunning without starting the workspace or the update hooks when a second copy
// is found; otherwise every step runs and the result is running.
AppDelegate::LaunchOutcome AppDelegate::applicationDidFinishLaunching() {
    auto& workspace = platform::workspace();
    auto& app = platform::application();

    if (showsBarsFirst_) {
        // The bars first: the rest of the launch reads the whole desktop,
        // and until a bar is mapped the desktop keeps its bottom edge for
        // windows.
        setUpApplication();
        barController_->showPanels(store_.get(), windowService_, pinStore_.get());
    }

    // Single-instance rule: another process with our bundle identifier ends this one.
    if (auto bundleID = platform::bundles().mainBundleIdentifier()) {
        // Another copy means same bundle ID, different pid and not terminated; with no main bundle
        // identifier the check is skipped.
        const auto own = workspace.ownProcessID();
        bool another = false;
        for (const auto& running : workspace.runningApplications())
            if (running.bundleID == *bundleID && running.pid != own && !running.isTerminated) another = true;
        if (another) {
            // Closes the bars that showsBarsFirst_ may already have mapped, so only the alert
            // remains.
            barController_->closeAll();
            app.setActivationPolicy(platform::ActivationPolicy::accessory);
            // This alert follows the system's locale, not the language setting.
            const auto bundle = LocalizationBundle::mainBundle();
            platform::Alert alert;
            alert.messageText = bundle.localizedString("Quorvel is already running");
            alert.informativeText = bundle.localizedString(
                "Quit the running copy of Quorvel, then open this copy again. Only one copy can run at a time.");
            alert.buttons = {bundle.localizedString("OK")};
            app.activateIgnoringOtherApps();
            platform::alerts().runModal(alert);
            platform::log(QStringLiteral("[Quorvel] 已有实例在运行，已提示用户，本实例退场。"));
            terminated_ = true;  // nothing to stop: this copy never started
            return LaunchOutcome::anotherCopyRunning;
        }
    }

    // With bars not first, setup happens only after the check, so a copy that ends itself never
    // sets its appearance.
    if (!showsBarsFirst_) setUpApplication();

    services::DockController::shared()->installSignalHandlers();
    startWorkspace();

    WeakDelegate weak = self_;
    // The update controller gets stop and start hooks for the workspace, each through the weak
    // handle.
    services::UpdateController::shared().setUp(
        [weak] {
            if (auto* d = lock(weak)) d->stopWorkspace();
        },
        [weak] {
            if (auto* d = lock(weak)) d->startWorkspace();
        });
    return LaunchOutcome::running;
}

// Runs at most once: terminated_ also covers the copy that never started. The update controller is
// told before the workspace stops.
void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    auto& updates = services::UpdateController::shared();
    updates.markTerminating();
    updates.setPreparingInstallation(false);
    stopWorkspace();
}

// A second call while running does nothing. Each start takes a fresh generation, compared later by
// the accessibility result and after the Dock setup.
void AppDelegate::startWorkspace() {
    if (workspaceRunning_) return;
    workspaceRunning_ = true;
    const std::uint64_t generation = ++workspaceGeneration_;
    WeakDelegate weak = self_;

    auto& startMenu = StartMenuController::shared();
    // The app list is loaded on the first start only; restarts keep it.
    if (!startMenu.didLoadApps()) startMenu.loadAppsIfNeeded();

    // Identical snapshots never reach the store, so they never redraw.
    QPointer<RunningAppsStore> store(store_.get());
    // The callback holds a QPointer to the store rather than the delegate, so a deleted store
    // makes it return.
    windowService_->setOnSnapshot([store](const std::vector<AppItem>& items) {
        if (!store) return;
        if (items == store->apps()) return;
        store->setApps(items);
    });

    barController_->start(store_.get(), windowService_, pinStore_.get());

    auto& center = platform::NotificationCenter::defaultCenter();
    // Both notifications share this handler, which defers the rebuild to the main queue and checks
    // the weak handle there.
    auto onDisplayChange = [weak](const QString&) {
        platform::MainQueue::async([weak] {
            if (auto* d = lock(weak)) d->handleDisplayChange();
        });
    };
    // An observer left from before is removed first, so this delegate keeps at most one per
    // notification.
    if (heightObserver_) center.removeObserver(*heightObserver_);
    heightObserver_ = center.addObserver(BarMetrics::barHeightChangedNotification(), onDisplayChange);
    if (displayModeObserver_) center.removeObserver(*displayModeObserver_);
    displayModeObserver_ = center.addObserver(BarMetrics::displayModeChangedNotification(), onDisplayChange);

    windowService_->start();
    services::PowerSourceMonitor::shared().start();

    auto& hotKeys = services::GlobalHotKeyMonitor::shared();
    hotKeys.start(
        [weak] {
            if (auto* d = lock(weak)) d->toggleStartMenuFromHotKey();
        },
        [weak] {
            if (auto* d = lock(weak)) d->minimizeAllFromHotKey();
        });
    // The third argument is false for the start-menu combo and true for minimize-all; the second
    // is each combo's enabled switch, on unless stored off. Each failure is recorded on its own
    // flag.
    const bool startMenuOK = hotKeys.registerCombo(
        readStartMenuHotKey(), readSwitch(settings::keys::startMenuHotKeyEnabled), false);
    hotKeys.setLastRegistrationFailed(!startMenuOK);
    const bool minimizeAllOK = hotKeys.registerCombo(
        readMinimizeAllHotKey(), readSwitch(settings::keys::minimizeAllHotKeyEnabled), true);
    hotKeys.setLastMinimizeAllRegistrationFailed(!minimizeAllOK);

    applyDockSetup();
    // The Dock question runs a nested event loop: go on only if this is still the same run.
    if (!workspaceRunning_ || workspaceGeneration_ != generation) return;

    // The result carries this run's generation so a stop or restart in the meantime makes it
    // ignored.
    accessibility_->requestTrust([weak, generation](bool trusted) {
        if (auto* d = lock(weak)) d->handleAccessibilityResult(trusted, generation);
    });
}

// Only a trusted result starts the engine and resyncs the window service; an untrusted one only
// logs.
void AppDelegate::handleAccessibilityResult(bool trusted, std::uint64_t generation) {
    if (!workspaceRunning_ || workspaceGeneration_ != generation) return;
    if (trusted) {
        engine_->start();
        windowService_->resync();
        // Elsewhere the windows come from the window manager's EWMH lists,
        // with no permission to grant: the log says so instead.
        platform::log(platform::desktopTraits().isMac
                          ? QStringLiteral("[Quorvel] Accessibility 已授权，占位引擎 + 任务栏窗口枚举启动。")
                          : QStringLiteral("[Quorvel] EWMH window access ready: constraint engine + task-bar "
                                           "window enumeration started."));
    } else {
        platform::log(
            QStringLiteral("[Quorvel] Accessibility 未授权：bar 与 App 图标可显示，但占位/窗口枚举不可用。"));
    }
}

// Not guarded like start: a call while stopped still bumps the generation and repeats each stop.
// Bumping first makes any pending accessibility result of the old run stale.
void AppDelegate::stopWorkspace() {
    workspaceRunning_ = false;
    ++workspaceGeneration_;

    engine_->stop();
    // An empty synchronous block on the engine's queue waits for work queued there before it, so
    // nothing from the engine runs after the window service stops.
    engine_->axQueue().sync([] {});
    windowService_->stop();
    services::PowerSourceMonitor::shared().stop();
    services::GlobalHotKeyMonitor::shared().stop();

    auto& center = platform::NotificationCenter::defaultCenter();
    if (heightObserver_) center.removeObserver(*heightObserver_);
    heightObserver_.reset();
    if (displayModeObserver_) center.removeObserver(*displayModeObserver_);
    displayModeObserver_.reset();

    // Bars and start menu come down after the observers are gone, so no display notification
    // rebuilds them.
    barController_->fullscreenMonitor().stop();
    barController_->stopObservingScreens();
    barController_->closeAll();
    StartMenuController::shared().close();

    // The Dock is given back before this returns, so it is restored even when the process exits
    // right after.
    services::DockController::shared()->restoreSynchronously();
}

void AppDelegate::syncRunningApps(const std::vector<AppItem>& items) {
    if (items == store_->apps()) return;
    store_->setApps(items);
}

// Reached through the deferred display handler: bars are rebuilt, then the engine rescans every
// window against the new layout.
void AppDelegate::handleDisplayChange() {
    barController_->rebuild();
    engine_->scheduleFullScan();
}

void AppDelegate::toggleStartMenuFromHotKey() {
    auto& menu = StartMenuController::shared();
    if (menu.isOpen())
        menu.close();
    else
        menu.open();
}

void AppDelegate::minimizeAllFromHotKey() {
    // The desktop comes to the front, and an open start menu goes with the
    // windows: where no file manager takes the activation afterwards, nothing
    // else takes the keyboard from the menu.
    StartMenuController::shared().close();
    windowService_->minimizeAll();
}

void AppDelegate::applyDockSetup() {
    // Without a Dock there is nothing to ask about, take over or give back:
    // the Dock's settings and the first-run answer stay unwritten, so a
    // later start on a desktop with a Dock still asks.
    if (!platform::desktopTraits().hasDock) return;
    auto& defaults = platform::prefs::userDefaults();
    auto dock = services::DockController::shared();
    // After the first answer the alert never shows again; the stored mode is applied directly.
    if (defaults.boolValue(settings::keys::dockSetupCompleted).value_or(false)) {
        dock->apply(currentDockMode());
        return;
    }
    platform::application().activateIgnoringOtherApps();
    platform::Alert alert;
    alert.messageText = tr_("Auto-hide the Dock?");
    alert.informativeText = tr_("Quorvel uses the bottom edge. The Dock returns to its previous settings when you quit.");
    alert.buttons = {tr_("Move to right edge"), tr_("Keep current position"), tr_("Leave Dock unchanged")};
    const int answer = platform::alerts().runModal(alert);

    // These defaults cover "Leave Dock unchanged" and any other return: not managed, moveRight
    // stored for later, nothing applied. The second button stores and applies hide, e.g. answer
    // alertFirstButtonReturn + 1 gives manage on and hide.
    bool manage = false;
    DockCoexistMode stored = DockCoexistMode::moveRight;
    DockCoexistMode applied = DockCoexistMode::off;
    if (answer == platform::alertFirstButtonReturn) {
        manage = true;
        stored = applied = DockCoexistMode::moveRight;
    } else if (answer == platform::alertFirstButtonReturn + 1) {
        manage = true;
        stored = applied = DockCoexistMode::hide;
    }
    defaults.setBool(settings::keys::dockManageEnabled, manage);
    defaults.setString(settings::keys::dockCoexistMode, services::rawValue(stored));
    // Marked completed whatever the answer, so the question is asked once per set of defaults.
    defaults.setBool(settings::keys::dockSetupCompleted, true);
    dock->apply(applied);
}
