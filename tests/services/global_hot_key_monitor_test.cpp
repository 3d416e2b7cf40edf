/*
 * Tests GlobalHotKeyMonitor against the fixture's fake hot-key service `hotKeys` and its `log`.
 * Each test starts the monitor with two actions that bump counters, then registers combinations.
 * Presses on the fake reach the monitor, which matches signature and id to pick an action, or
 * hands the combination to a recorder while one owns the recording. Registration reaches the
 * service only between `start` and `stop`.
 */
#include "services/global_hot_key_monitor.h"
#include "services_fixture.h"

using services::GlobalHotKeyMonitor;
using services::HotKeyCombo;
using services::HotKeyModifiers;

namespace {

const HotKeyCombo optionSpace{49, HotKeyModifiers::option()};
const HotKeyCombo controlD{2, HotKeyModifiers::control()};

// The fixture counts each action's calls, so a test can check which action a press reached and how
// often.
class HotKeyMonitorTest : public services_test::ServicesTest {
protected:
    void startMonitor() {
        // The first callback is the trigger action and the second the minimise-all action.
        monitor.start([this] { ++triggers; }, [this] { ++minimizeAlls; });
    }
    GlobalHotKeyMonitor monitor;
    int triggers = 0;
    int minimizeAlls = 0;
};

TEST_F(HotKeyMonitorTest, PressesReachTheirActions) {
    startMonitor();
    // The third argument picks the id: false gives id 1 (trigger) and true gives id 2
    // (minimise-all).
    EXPECT_TRUE(monitor.registerCombo(optionSpace, true, false));
    EXPECT_TRUE(monitor.registerCombo(controlD, true, true));
    hotKeys->press(49, 0x800);
    hotKeys->press(2, 0x1000);
    // Each press of a registered combination runs its action again, so `minimizeAlls` ends at 2.
    hotKeys->press(2, 0x1000);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(minimizeAlls, 2);
    // Registered with the fixed signature and ids, mask unchanged.
    ASSERT_EQ(hotKeys->registrations.size(), 2u);
    for (auto& [ref, r] : hotKeys->registrations) {
        EXPECT_EQ(r.id.signature, platform::fourCharCode("QvHk"));
        // Key code 49 went in with `false`, so it must hold id 1; key code 2 holds id 2.
        EXPECT_EQ(r.id.id, r.keyCode == 49 ? 1u : 2u);
    }
}

TEST_F(HotKeyMonitorTest, RegisterBeforeStartRegistersNothing) {
    EXPECT_TRUE(monitor.registerCombo(optionSpace, true, false));
    // Before `start` the call reports success but makes no platform call and flags no failure.
    EXPECT_EQ(hotKeys->registerCalls, 0);
    EXPECT_FALSE(monitor.lastRegistrationFailed());
}

TEST_F(HotKeyMonitorTest, DisabledReleasesEarlierRegistration) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    // Disabling unregisters and still returns true; a later delivery for id 1 then reaches no
    // action.
    EXPECT_TRUE(monitor.registerCombo(optionSpace, false, false));
    EXPECT_TRUE(hotKeys->registrations.empty());
    EXPECT_FALSE(monitor.registeredCombo(1));
    // `deliver` sends a signature and id directly, with no key lookup.
    hotKeys->deliver({GlobalHotKeyMonitor::signature, 1});
    EXPECT_EQ(triggers, 0);
}

TEST_F(HotKeyMonitorTest, SameComboTwiceReleasesFirst) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    EXPECT_TRUE(monitor.registerCombo(optionSpace, true, false));
    EXPECT_EQ(hotKeys->registrations.size(), 1u);
    // Registering an id again first releases its earlier registration, so one unregister call
    // leaves one registration.
    EXPECT_EQ(hotKeys->unregisterCalls, 1);
}

// Refused: on the Mac the system's words, elsewhere plain ones (whose, what for, where to choose another).
TEST_F(HotKeyMonitorTest, RefusalLogsAndStoresNothing) {
    startMonitor();
    // `takenElsewhere` makes the fake refuse that key and modifier pair.
    hotKeys->takenElsewhere.insert({49, 0x800});
    EXPECT_FALSE(monitor.registerCombo(optionSpace, true, false));
    EXPECT_FALSE(monitor.registeredCombo(1));
    EXPECT_EQ(log->take(), QStringList{QStringLiteral("Quorvel: RegisterEventHotKey 失败 (-9878) for ⌥Space")});
    // The services are reinstalled as non-Mac with word-style shortcuts, so later refusals log
    // plain sentences naming the shortcut and its setting.
    auto services = platform::installed();
    services.desktop.isMac = false;
    services.desktop.shortcutStyle = platform::ShortcutStyle::words;
    platform::install(services);
    hotKeys->takenElsewhere = {{49, 0x100}, {2, 0x100}};
    EXPECT_FALSE(monitor.registerCombo({49, HotKeyModifiers::command()}, true, false));
    EXPECT_FALSE(monitor.registerCombo({2, HotKeyModifiers::command()}, true, true));
    EXPECT_FALSE(monitor.registeredCombo(2));
    const QStringList plain{
        "Quorvel: Super+Space is taken by another program (often the window manager), so the shortcut to open "
        "the Start menu is off. Choose another one in Settings > General > Start Menu.",
        "Quorvel: Super+D is taken by another program (often the window manager), so the shortcut to minimize "
        "all windows is off. Choose another one in Settings > Task Bar > Show Desktop."};
    EXPECT_EQ(log->take(), plain);
}

// The same combination cannot drive both shortcuts.
TEST_F(HotKeyMonitorTest, ComboTakenByTheOtherIdIsRefused) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(controlD, true, true));
    // The combination is refused for id 1 while id 2 holds it, and a press still reaches only
    // minimise-all.
    EXPECT_FALSE(monitor.registerCombo(controlD, true, false));
    EXPECT_FALSE(monitor.registeredCombo(1));
    EXPECT_EQ(hotKeys->registrations.size(), 1u);
    hotKeys->press(2, 0x1000);
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(minimizeAlls, 1);
    // Re-registering the minimise-all id with it is fine (its own earlier
    // registration is released first).
    EXPECT_TRUE(monitor.registerCombo(controlD, true, true));
}

TEST_F(HotKeyMonitorTest, ForeignSignatureAndUnknownIdAreIgnored) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    // A foreign signature, an unknown id and an id with no combination are each dropped.
    hotKeys->deliver({platform::fourCharCode("Xxxx"), 1});
    hotKeys->deliver({GlobalHotKeyMonitor::signature, 3});
    hotKeys->deliver({GlobalHotKeyMonitor::signature, 2});  // id 2 has no combination
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(minimizeAlls, 0);
}

TEST_F(HotKeyMonitorTest, StopRemovesEverythingButKeepsFlags) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    ASSERT_TRUE(monitor.registerCombo(controlD, true, true));
    // This flag is set before `stop` to show that `stop` leaves it alone.
    monitor.setLastMinimizeAllRegistrationFailed(true);
    monitor.stop();
    EXPECT_TRUE(hotKeys->registrations.empty());
    EXPECT_TRUE(hotKeys->handlers.empty());
    EXPECT_TRUE(monitor.lastMinimizeAllRegistrationFailed());
    // After `stop` the press reaches no handler and returns 0.
    EXPECT_EQ(hotKeys->press(49, 0x800), 0);
    const int calls = hotKeys->registerCalls;
    // Registering while stopped reports success without a platform call, as it does before the
    // first `start`.
    EXPECT_TRUE(monitor.registerCombo(optionSpace, true, false));
    EXPECT_EQ(hotKeys->registerCalls, calls);
    EXPECT_EQ(triggers, 0);
    // A restart needs the shortcuts registered again, with the new actions.
    int newTriggers = 0;
    // Restarting installs the new actions; the minimise-all action may be null here because id 2
    // is never registered.
    monitor.start([&] { ++newTriggers; }, nullptr);
    EXPECT_EQ(hotKeys->press(49, 0x800), 0);
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    hotKeys->press(49, 0x800);
    EXPECT_EQ(newTriggers, 1);
    EXPECT_EQ(triggers, 0);
}

TEST_F(HotKeyMonitorTest, RecorderReceivesPressesInsteadOfActions) {
    startMonitor();
    ASSERT_TRUE(monitor.registerCombo(optionSpace, true, false));
    ASSERT_TRUE(monitor.registerCombo(controlD, true, true));
    int recorderA = 0, recorderB = 0;
    std::vector<HotKeyCombo> captured;
    // The owner pointer identifies the recording. Presses then go to this callback as a
    // combination of key code and modifier bits, in place of the actions.
    monitor.beginRecording(&recorderA, [&](HotKeyCombo c) { captured.push_back(c); });
    hotKeys->press(2, 0x1000);
    EXPECT_EQ(minimizeAlls, 0);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], (HotKeyCombo{2, HotKeyModifiers{0x1000}}));

    // Another recorder cannot end a recording it does not own.
    monitor.endRecording(&recorderB);
    hotKeys->press(49, 0x800);
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(captured.size(), 2u);
    EXPECT_EQ(monitor.recordingOwner(), &recorderA);

    // Once the owner ends the recording, presses reach the actions again.
    monitor.endRecording(&recorderA);
    EXPECT_EQ(monitor.recordingOwner(), nullptr);
    hotKeys->press(49, 0x800);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(captured.size(), 2u);
}

}  // namespace
