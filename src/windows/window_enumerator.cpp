/*
 * Builds one window snapshot from the listed applications, and performs window raise and placement
 * writes. enumerate walks each descriptor's accessibility windows and gives each a token that
 * persists across passes. It keeps standard windows, plus minimised ones already known as
 * standard, collapses same-frame duplicates and returns the apps with a token-to-element map.
 * Tokens persist because the previous pass's map is indexed by element, and new elements draw from
 * nextToken. The caller owns the title cache and the known-standard set, which this code reads,
 * updates and prunes to the tokens still present.
 */
#include "windows/window_enumerator.h"

#include <cmath>
#include <limits>

#include "platform/desktop_traits.h"
#include "platform/window_list.h"
#include "windows/ax_element.h"
#include "services/trace_log.h"

namespace WindowEnumerator {

namespace ax = platform::ax;
namespace names = platform::ax::names;

namespace {

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Elements of a map by identity; of several equal elements the lowest token
// wins, so token matching is deterministic.
class ElementIndex {
public:
    // try_emplace keeps the first token added for an element, so adding tokens in ascending order
    // makes the lowest one stick.
    void add(const Element& element, WindowToken token) { index_.try_emplace(element, token); }
    std::optional<WindowToken> find(const Element& element) const {
        auto it = index_.find(element);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::unordered_map<Element, WindowToken> index_;
};

// An element keeps its token from the last pass, failing that one given earlier in this pass, and
// only a new element draws from nextToken. Example: with previous {3: A} and nextToken 7, A gets 3
// and an unknown B gets 7, leaving nextToken at 8.
WindowToken tokenFor(const Element& element, const ElementIndex& previous, const ElementIndex& current,
                     WindowToken& nextToken) {
    if (auto t = previous.find(element)) return *t;
    if (auto t = current.find(element)) return *t;
    return nextToken++;
}

struct RoundedFrame {
    long long x, y, w, h;
    bool operator==(const RoundedFrame&) const = default;
};
struct RoundedFrameHash {
    // Mixes the four coordinates in order, multiplying by 1000003 before each xor. Equal frames
    // hash equal, as the map requires.
    std::size_t operator()(const RoundedFrame& f) const noexcept {
        std::size_t h = std::hash<long long>{}(f.x);
        for (long long v : {f.y, f.w, f.h}) h = h * 1000003u ^ std::hash<long long>{}(v);
        return h;
    }
};

// Halves away from zero. Frames reaching here are finite and within range
// (AXElement::frame leaves out anything else).
std::optional<RoundedFrame> rounded(const platform::Rect& r) {
    // The bound stays below the largest long long so llround cannot overflow. A NaN, an infinity
    // or a larger value yields no key, and that window then always survives the collapse. For
    // example, 10.5 rounds to 11 and -10.5 to -11.
    constexpr double limit = 9.0e18;
    for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height})
        if (!std::isfinite(v) || std::fabs(v) > limit) return std::nullopt;
    return RoundedFrame{std::llround(r.origin.x), std::llround(r.origin.y), std::llround(r.size.width),
                        std::llround(r.size.height)};
}

}  // namespace

std::set<std::int32_t> layerZeroWindowOwners() {
    std::set<std::int32_t> owners;
    auto list = platform::windowServer().copyWindowList(
        platform::windowListOnScreenOnly | platform::windowListExcludeDesktopElements, 0);
    if (!list) return owners;
    for (const auto& record : *list) {
        // Skips records without a layer, with a layer other than 0, or without an owner. An owner
        // outside the 32-bit range is dropped rather than truncated.
        if (!record.layer || *record.layer != 0 || !record.ownerPID) continue;
        const std::int64_t pid = *record.ownerPID;
        if (pid < std::numeric_limits<std::int32_t>::min() || pid > std::numeric_limits<std::int32_t>::max())
            continue;
        owners.insert(static_cast<std::int32_t>(pid));
    }
    return owners;
}

std::unordered_set<WindowToken> collapseSameFrame(const std::vector<KeptWindow>& windows) {
    // Where tabs do not share frames, nothing is collapsed and every token comes back.
    if (!platform::desktopTraits().tabsShareFrames) {
        std::unordered_set<WindowToken> every;
        for (const auto& w : windows) every.insert(w.token);
        return every;
    }
    // result holds one slot per survivor in first-seen order. positions maps a rounded frame to
    // its slot, so a later focused window can replace the first holder.
    std::vector<const KeptWindow*> result;
    result.reserve(windows.size());
    std::unordered_map<RoundedFrame, std::size_t, RoundedFrameHash> positions;
    for (const auto& w : windows) {
        std::optional<RoundedFrame> key;
        // Minimised windows and windows without a usable frame never compete, so each of them
        // survives.
        if (!w.isMinimized && w.frame) key = rounded(*w.frame);
        if (!key) {
            result.push_back(&w);
            continue;
        }
        auto [it, inserted] = positions.try_emplace(*key, result.size());
        if (inserted) {
            result.push_back(&w);
        } else if (w.isFocused) {
            result[it->second] = &w;
        }
    }
    std::unordered_set<WindowToken> survivors;
    for (const auto* w : result) survivors.insert(w->token);
    return survivors;
}

Result enumerate(const std::vector<AppDescriptor>& descriptors, const ElementMap& previous, WindowToken& nextToken,
                 TitleCache& titleCache, TokenSet& knownStandard) {
    // Read once per pass. An application counts as visible when it owns an on-screen layer-0
    // window.
    const auto owners = layerZeroWindowOwners();
    const bool tracing = TraceLog::isEnabled();

    ElementIndex previousIndex;
    // Previous tokens are added in ascending order because std::map iterates that way, so an
    // element held under two tokens maps to the lowest.
    for (const auto& [token, element] : previous) previousIndex.add(element, token);
    // Filled as windows survive, so an element met again later in this pass under another
    // application reuses its token instead of drawing a new one.
    ElementIndex currentIndex;

    Result result;
    result.apps.reserve(descriptors.size());

    for (const auto& d : descriptors) {
        const Element app = AXElement::application(d.pid);
        std::optional<Element> focused;
        // Only the active application is asked for a focused window, so windows of other
        // applications never count as focused.
        if (d.isActive) focused = AXElement::focusedWindow(app);
        std::vector<Element> raw = AXElement::windows(app);
        // An application that lists one window twice shows it once.
        {
            std::unordered_set<Element> seen;
            std::vector<Element> distinct;
            distinct.reserve(raw.size());
            for (const auto& w : raw)
                if (seen.insert(w).second) distinct.push_back(w);
            raw.swap(distinct);
        }
        const bool visible = owners.count(d.pid) > 0;
        if (tracing) {
            TraceLog::write(QStringLiteral("app %1 pid=%2 raw=%3 visible=%4 active=%5 hidden=%6")
                                   .arg(d.name)
                                   .arg(d.pid)
                                   .arg(raw.size())
                                   .arg(flag(visible), flag(d.isActive), flag(d.isHidden)));
        }

        std::vector<KeptWindow> kept;
        for (const auto& w : raw) {
            // The token is drawn before the kept test, so a new window that is dropped still
            // advances nextToken.
            const WindowToken token = tokenFor(w, previousIndex, currentIndex, nextToken);
            const auto sub = AXElement::subrole(w);
            const bool minimized = AXElement::isMinimized(w);
            const bool isFocused = focused && *focused == w;
            const bool closable = AXElement::hasCloseButton(w);
            // A window is standard when it has the standard-window subrole and a close button, and
            // its token is then remembered in knownStandard.
            const bool standard = sub && *sub == names::standardWindow && closable;
            bool isKept;
            if (standard) {
                knownStandard.insert(token);
                isKept = true;
            } else {
                // A minimised window that no longer reports as standard is still kept when its
                // token was recorded as standard before.
                isKept = minimized && knownStandard.count(token) > 0;
            }
            std::optional<QString> ownTitle;
            // Titles are fetched only for kept windows, unless tracing, which logs every window.
            if (tracing || isKept) ownTitle = AXElement::title(w);
            if (tracing) {
                TraceLog::write(
                    QStringLiteral("  win tok=%1 sub=%2 min=%3 foc=%4 close=%5 std=%6 known=%7 kept=%8 hash=%9 "
                                   "title=%10")
                        .arg(token)
                        .arg(sub ? *sub : QStringLiteral("nil"))
                        .arg(flag(minimized), flag(isFocused), flag(closable), flag(standard),
                             flag(knownStandard.count(token) > 0), flag(isKept))
                        .arg(static_cast<qulonglong>(w.hash()))
                        .arg(ownTitle ? ownTitle->left(28) : QString()));
            }
            if (!isKept) continue;
            QString shownTitle;
            // A non-empty title refreshes the cache. An empty one falls back to the cached title,
            // so a window that briefly reports no title keeps its last name.
            if (ownTitle && !ownTitle->isEmpty()) {
                titleCache[token] = *ownTitle;
                shownTitle = *ownTitle;
            } else if (auto it = titleCache.find(token); it != titleCache.end()) {
                shownTitle = it->second;
            }
            kept.push_back(KeptWindow{token, w, AXElement::frame(w), minimized, isFocused, shownTitle,
                                      AXElement::demandsAttention(w)});
        }

        const auto survivors = collapseSameFrame(kept);
        AppItem item;
        item.id = d.pid;
        item.pid = d.pid;
        item.bundleID = d.bundleID;
        item.name = d.name;
        item.isActive = d.isActive;
        item.isHidden = d.isHidden;
        item.hasVisibleWindow = visible;
        item.hasUnread = false;
        // Only survivors enter the element map and the current index. Collapsed windows get no
        // entry, and their tokens are pruned from the caches below.
        for (const auto& k : kept) {
            if (!survivors.count(k.token)) continue;
            result.elements.emplace(k.token, k.win);
            currentIndex.add(k.win, k.token);
            item.windows.push_back(WindowItem{k.token, k.title, k.isMinimized, k.isFocused, k.demandsAttention});
        }
        result.apps.push_back(std::move(item));
    }

    // Prunes entries whose token left the snapshot, so titles and standard marks do not outlive
    // their windows.
    for (auto it = titleCache.begin(); it != titleCache.end();) {
        if (result.elements.count(it->first)) ++it;
        else it = titleCache.erase(it);
    }
    for (auto it = knownStandard.begin(); it != knownStandard.end();) {
        if (result.elements.count(*it)) ++it;
        else it = knownStandard.erase(it);
    }
    return result;
}

void raise(const Element& window) {
    if (AXElement::isMinimized(window)) ax::api().setAttribute(window, names::minimized, ax::Value(false));
    ax::api().performAction(window, names::raise);
}

bool place(const Element& window, const std::vector<WindowLayoutCalculator::DisplayArea>& displays,
           WindowLayoutCalculator::Placement placement) {
    // A full-screen window is left untouched and reported as a failure.
    if (AXElement::isFullScreen(window)) return false;
    if (AXElement::isMinimized(window)) ax::api().setAttribute(window, names::minimized, ax::Value(false));
    // Where the window manager maximises windows itself, it is asked to, so
    // its own restore and title bar agree; the fitted frame is the fallback
    // for a manager that refuses.
    if (placement == WindowLayoutCalculator::Placement::maximize &&
        ax::api().setAttribute(window, names::maximized, ax::Value(true)) == ax::Error::success) {
        ax::api().performAction(window, names::raise);
        return true;
    }
    // The fallback computes a target from the current frame and the display areas. An unreadable
    // frame or no target returns false before anything moves.
    auto current = AXElement::frame(window);
    if (!current) return false;
    auto target = WindowLayoutCalculator::frame(placement, *current, displays);
    if (!target) return false;
    const bool moved = AXElement::moveAndResize(window, *target);
    // Raises even when the move failed, and the return value reports only the move.
    ax::api().performAction(window, names::raise);
    return moved;
}

}  // namespace WindowEnumerator
