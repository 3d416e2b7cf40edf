/*
 * Keeps two system-wide shortcuts registered with the platform's hot-key service and sends each
 * press to its action or, while a recorder records, to the recorder's capture. `start` installs
 * one press handler and one take-over handler, both guarded by a weak copy of `alive_`.
 * `registerCombo` notes the wanted combination, registers it, and on success remembers its ref and
 * combination. `registerAgain` replays the wanted combinations after another program took the
 * keys. `stop` releases everything and replaces `alive_`, so handlers of the old installation drop
 * their calls.
 */
#include "platform/platform.h"
#include "services/global_hot_key_monitor.h"

#include "platform/desktop_traits.h"
#include "platform/log.h"

namespace services {

GlobalHotKeyMonitor::~GlobalHotKeyMonitor() = default;

GlobalHotKeyMonitor& GlobalHotKeyMonitor::shared() {
    static platform::SharedInstance<GlobalHotKeyMonitor> instance;
    return *instance.get([] { return std::make_shared<GlobalHotKeyMonitor>(); });
}

// Setting the value it already has emits nothing, so listeners hear only real changes.
void GlobalHotKeyMonitor::setLastRegistrationFailed(bool failed) {
    if (lastRegistrationFailed_ == failed) return;
    lastRegistrationFailed_ = failed;
    emit lastRegistrationFailedChanged(failed);
}

void GlobalHotKeyMonitor::setLastMinimizeAllRegistrationFailed(bool failed) {
    if (lastMinimizeAllRegistrationFailed_ == failed) return;
    lastMinimizeAllRegistrationFailed_ = failed;
    emit lastMinimizeAllRegistrationFailedChanged(failed);
}

// The actions are replaced on every call, but handlers are installed only by the first call after
// construction or after `stop`.
void GlobalHotKeyMonitor::start(std::function<void()> onTrigger, std::function<void()> onMinimizeAll) {
    onTrigger_ = std::move(onTrigger);
    onMinimizeAll_ = std::move(onMinimizeAll);
    if (handlerRef_) return;
    // The handlers hold a weak copy of the token, not the monitor: once `stop` swaps `alive_`,
    // this copy has expired and a press still delivered through the old handler is ignored.
    std::weak_ptr<int> alive = alive_;
    int ref = 0;
    auto status = platform::hotKeys().installHandler(
        [this, alive](platform::HotKeyID id) {
            if (alive.expired()) return;  // the monitor or this installation is gone
            handleHotKey(id);
        },
        ref);
    // With no press handler, `handlerRef_` stays empty: `isStarted` is false and `registerCombo`
    // reports success without registering. A failed take-over handler only leaves `takeOverRef_`
    // empty, so nothing re-registers after a take-over.
    if (status != platform::noErr) return;
    handlerRef_ = ref;
    if (platform::hotKeys().installTakeOverHandler(
            [this, alive] {
                if (!alive.expired()) registerAgain();
            },
            ref) == platform::noErr)
        takeOverRef_ = ref;
}

void GlobalHotKeyMonitor::registerAgain() {
    // A copy, because `registerCombo` first erases the id from `wantedCombos_` and then writes it
    // back. The start menu goes first, so if both ids want the same combination, minimise all is
    // the one refused.
    const auto wanted = wantedCombos_;
    if (auto it = wanted.find(startMenuID); it != wanted.end())
        setLastRegistrationFailed(!registerCombo(it->second, true, false));
    if (auto it = wanted.find(minimizeAllID); it != wanted.end())
        setLastMinimizeAllRegistrationFailed(!registerCombo(it->second, true, true));
}

// `unregister` runs first, so even a disabled or unstarted call releases the old registration and
// forgets the wanted combination. Only an enabled call on a started monitor is stored in
// `wantedCombos_` for `registerAgain`.
bool GlobalHotKeyMonitor::registerCombo(const HotKeyCombo& combo, bool enabled, bool isMinimizeAll) {
    unregister(isMinimizeAll);
    if (!enabled) return true;
    if (!handlerRef_) return true;
    const std::uint32_t id = isMinimizeAll ? minimizeAllID : startMenuID;
    const std::uint32_t otherID = isMinimizeAll ? startMenuID : minimizeAllID;
    wantedCombos_[id] = combo;

    platform::OSStatus status = platform::noErr;
    int ref = 0;
    // One key cannot sensibly drive both shortcuts: the same combination under
    // the other id is refused as the system refuses a taken combination.
    auto other = registeredCombos_.find(otherID);
    // Example: the start menu holds a combination and minimise all asks for the same one; the
    // result is `eventHotKeyExistsErr` without asking the system, and it is logged as taken.
    if (other != registeredCombos_.end() && other->second == combo) {
        status = platform::eventHotKeyExistsErr;
    } else {
        status = platform::hotKeys().registerHotKey(combo.keyCode, combo.modifiers.rawValue,
                                                   platform::HotKeyID{signature, id}, ref);
    }
    if (status == platform::noErr) {
        hotKeyRefs_[id] = ref;
        registeredCombos_[id] = combo;
        return true;
    }
    // Nothing is stored in `hotKeyRefs_` or `registeredCombos_`, but `wantedCombos_` keeps the
    // combination, so `registerAgain` tries it again.
    platform::log(refusalLine(combo, status, isMinimizeAll));
    return false;
}

QString GlobalHotKeyMonitor::refusalLine(const HotKeyCombo& combo, platform::OSStatus status, bool isMinimizeAll) {
    // The raw status goes into the line only when neither known refusal applies, or on the Mac
    // branch. For example, a taken minimise-all combination reads "... is taken by another program
    // (often the window manager), so the shortcut to minimize all windows is off."
    if (platform::desktopTraits().isMac)
        return QStringLiteral("Quorvel: RegisterEventHotKey 失败 (") + QString::number(status) +
               QStringLiteral(") for ") + combo.displayString();
    // Elsewhere in plain words: whose the combination is, what it was for,
    // and where to choose another.
    const QString what = isMinimizeAll ? QStringLiteral("the shortcut to minimize all windows")
                                       : QStringLiteral("the shortcut to open the Start menu");
    const QString where = isMinimizeAll ? QStringLiteral("Settings > Task Bar > Show Desktop")
                                        : QStringLiteral("Settings > General > Start Menu");
    QString why;
    if (status == platform::eventHotKeyExistsErr)
        why = QStringLiteral(" is taken by another program (often the window manager)");
    else if (status == platform::eventHotKeyInvalidErr)
        why = QStringLiteral(" cannot be used as a shortcut with this keyboard");
    else
        why = QStringLiteral(" could not be set up (error %1)").arg(status);
    return QStringLiteral("Quorvel: ") + combo.displayString() + why + QStringLiteral(", so ") + what +
           QStringLiteral(" is off. Choose another one in ") + where + u'.';
}

// The ref leaves the map before the platform call. The registered and wanted entries are cleared
// even when nothing was registered, so `registerAgain` will not bring this id back.
void GlobalHotKeyMonitor::unregister(bool isMinimizeAll) {
    const std::uint32_t id = isMinimizeAll ? minimizeAllID : startMenuID;
    auto it = hotKeyRefs_.find(id);
    if (it != hotKeyRefs_.end()) {
        int ref = it->second;
        hotKeyRefs_.erase(it);
        platform::hotKeys().unregisterHotKey(ref);
    }
    registeredCombos_.erase(id);
    wantedCombos_.erase(id);
}

void GlobalHotKeyMonitor::stop() {
    for (auto& [id, ref] : hotKeyRefs_) platform::hotKeys().unregisterHotKey(ref);
    hotKeyRefs_.clear();
    registeredCombos_.clear();
    wantedCombos_.clear();
    if (takeOverRef_) platform::hotKeys().removeTakeOverHandler(*takeOverRef_);
    takeOverRef_.reset();
    if (handlerRef_) {
        platform::hotKeys().removeHandler(*handlerRef_);
        handlerRef_.reset();
        // A new token is made only when a handler existed, which expires the weak copies held by
        // that handler's closures.
        alive_ = std::make_shared<int>(0);  // a late press through the old handler is dropped
    }
    onTrigger_ = nullptr;
    onMinimizeAll_ = nullptr;
    recordingOwner_ = nullptr;
    recordingCapture_ = nullptr;
}

std::optional<HotKeyCombo> GlobalHotKeyMonitor::registeredCombo(std::uint32_t id) const {
    auto it = registeredCombos_.find(id);
    if (it == registeredCombos_.end()) return std::nullopt;
    return it->second;
}

void GlobalHotKeyMonitor::beginRecording(const void* owner, std::function<void(HotKeyCombo)> capture) {
    // A recorder already recording is replaced without being told.
    recordingOwner_ = owner;
    recordingCapture_ = std::move(capture);
}

void GlobalHotKeyMonitor::endRecording(const void* owner) {
    // A null owner never matches, so `endRecording(nullptr)` clears nothing.
    if (recordingOwner_ != owner || owner == nullptr) return;
    recordingOwner_ = nullptr;
    recordingCapture_ = nullptr;
}

void GlobalHotKeyMonitor::handleHotKey(platform::HotKeyID hotKeyID) {
    // A press counts only with our signature and an id that still has a registered combination, so
    // a press arriving just after `unregister` does nothing.
    if (hotKeyID.signature != signature) return;
    auto combo = registeredCombo(hotKeyID.id);
    if (!combo) return;
    if (hotKeyID.id != startMenuID && hotKeyID.id != minimizeAllID) return;
    // While recording, the press goes only to the capture: pressing the current shortcut while
    // choosing a new one records it instead of opening the menu.
    if (recordingCapture_) {
        // Copy first: the capture may end the recording.
        auto capture = recordingCapture_;
        capture(*combo);
        return;
    }
    // The action is a copy too, so an action that calls `stop`, which clears both members, still
    // runs to its end.
    auto action = hotKeyID.id == startMenuID ? onTrigger_ : onMinimizeAll_;
    if (action) action();
}

}  // namespace services
