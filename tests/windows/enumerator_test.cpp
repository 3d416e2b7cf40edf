/*
 * Tests WindowEnumerator against a simulated desktop. enumerate is run pass after pass, and the
 * fixture carries the element map, next token, title cache and known-standard set from each pass
 * into the next, so the tests can check how tokens, titles and kept windows behave over time.
 * collapseSameFrame is also checked on its own over a table of frames. place is checked through
 * the simulator's log of accessibility writes and the window frames that result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "windows/window_enumerator.h"
#include "windows_sim_support.h"

using namespace windows_test;
using platform::Rect;
using WindowEnumerator::KeptWindow;
namespace ax = platform::ax;

namespace {

// Holds the state one pass hands to the next. Tests change the simulator between calls to pass()
// and then read this state directly.
class EnumeratorTest : public SimDesktopTest {
protected:
    // Registers the application with the simulator and adds a matching descriptor. Its bundle id
    // is "com.example." plus the lowercased name, and its last flag is false.
    std::int32_t addApp(const QString& name, bool active = false) {
        const auto pid = sim->addApplication(app(name, {}, active));
        descriptors.push_back({pid, QStringLiteral("com.example.") + name.toLower(), name, active, false});
        return pid;
    }
    // Only elements is replaced here from the result. The tests see nextToken, titleCache and
    // knownStandard change after a pass, so enumerate must update those through the references it
    // is given.
    std::vector<AppItem> pass() {
        auto result = WindowEnumerator::enumerate(descriptors, elements, nextToken, titleCache, knownStandard);
        elements = result.elements;
        return result.apps;
    }
    std::vector<WindowEnumerator::AppDescriptor> descriptors;
    WindowEnumerator::ElementMap elements;
    // Starting at 1 means the first window ever kept receives token 1.
    WindowToken nextToken = 1;
    WindowEnumerator::TitleCache titleCache;
    WindowEnumerator::TokenSet knownStandard;
};

// Trace: Inbox takes 1 and Draft takes 2. Once Inbox is removed, token 1 leaves the map and is not
// reused. Sent then takes 3, which leaves nextToken at 4.
TEST_F(EnumeratorTest, TokensCountFromOneAndStayWithTheirWindow) {
    const auto pid = addApp("Mail");
    const auto first = sim->addWindow(pid, window("Inbox"));
    auto apps = pass();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(tokens(apps[0]), std::vector<WindowToken>{1});

    const auto second = sim->addWindow(pid, window("Draft", {300, 200, 500, 400}));
    apps = pass();
    ASSERT_EQ(apps[0].windows.size(), 2u);
    EXPECT_EQ(elements.at(1), sim->windowElement(first));
    EXPECT_EQ(elements.at(2), sim->windowElement(second));

    sim->removeWindow(first);
    const auto third = sim->addWindow(pid, window("Sent", {10, 20, 300, 300}));
    apps = pass();
    EXPECT_EQ(elements.count(1), 0u);
    EXPECT_EQ(elements.at(2), sim->windowElement(second));
    EXPECT_EQ(elements.at(3), sim->windowElement(third));
    EXPECT_EQ(nextToken, 4u);
}

// With no applications, every map and set empties. nextToken stays at 2, because tokens are never
// rewound.
TEST_F(EnumeratorTest, NoDescriptorsEmptiesEveryCache) {
    const auto pid = addApp("Mail");
    sim->addWindow(pid, window("Inbox"));
    pass();
    ASSERT_FALSE(titleCache.empty());
    ASSERT_FALSE(knownStandard.empty());
    descriptors.clear();
    auto apps = pass();
    EXPECT_TRUE(apps.empty());
    EXPECT_TRUE(elements.empty());
    EXPECT_TRUE(titleCache.empty());
    EXPECT_TRUE(knownStandard.empty());
    EXPECT_EQ(nextToken, 2u);
}

// Which windows count as task windows, over two passes: the first pass sees
// the window as added, the second after the change.
TEST_F(EnumeratorTest, KeptWindowRule) {
    struct Case {
        const char* name;
        QString subrole;
        bool closeButton;
        bool minimizeAndChangeSubrole;  // between the passes
        bool keptFirst;
        bool keptSecond;
    };
    // The two minimised cases differ only in what the first pass saw. A window kept as standard on
    // the first pass stays kept after it is minimised and reports AXDialog. A window that was a
    // dialog from the start is dropped on both passes.
    const Case cases[] = {
        {"standard", "AXStandardWindow", true, false, true, true},
        {"standard without close button", "AXStandardWindow", false, false, false, false},
        {"dialog", "AXDialog", true, false, false, false},
        {"floating panel", "AXFloatingWindow", true, false, false, false},
        {"standard, then minimised reading as a dialog", "AXStandardWindow", true, true, true, true},
        {"dialog, then minimised", "AXDialog", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        descriptors.clear();
        // The case's index, taken by pointer difference, names a fresh application. Since
        // descriptors was cleared, apps[0] is always that application.
        const auto pid = addApp(QStringLiteral("App%1").arg(&c - cases));
        WindowSpec given = window("W");
        given.subrole = c.subrole;
        given.hasCloseButton = c.closeButton;
        const auto w = sim->addWindow(pid, given);
        auto apps = pass();
        EXPECT_EQ(apps[0].windows.size(), c.keptFirst ? 1u : 0u);
        // The change happens only between the passes, so the first pass always sees the window
        // exactly as it was added.
        if (c.minimizeAndChangeSubrole) {
            sim->setMinimized(w, true);
            sim->setElementAttribute(sim->windowElement(w), ax::names::subrole, QStringLiteral("AXDialog"));
        }
        apps = pass();
        ASSERT_EQ(apps[0].windows.size(), c.keptSecond ? 1u : 0u);
        if (c.keptSecond && c.minimizeAndChangeSubrole) {
            EXPECT_TRUE(apps[0].windows[0].isMinimized);
        }
    }
}

// The dialog is never kept. Its token is dropped after each pass, so it draws a new token on every
// pass. Two passes therefore raise nextToken by exactly 2, and only the Document's entry remains
// in elements.
TEST_F(EnumeratorTest, ADialogTakesAFreshTokenEveryPass) {
    const auto pid = addApp("Editor");
    sim->addWindow(pid, window("Document"));
    WindowSpec dialog = window("Save", {400, 300, 300, 200});
    dialog.subrole = QStringLiteral("AXDialog");
    sim->addWindow(pid, dialog);
    pass();
    // After the first pass, elements holds only the kept Document, so its first entry is the
    // Document's token.
    const auto documentToken = elements.begin()->first;
    const auto before = nextToken;
    pass();
    pass();
    EXPECT_EQ(nextToken, before + 2);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements.begin()->first, documentToken);
}

TEST_F(EnumeratorTest, CollapseSameFrameRule) {
    // Builds a KeptWindow from only the fields this rule reads: token, frame, minimised and
    // focused. The other fields stay empty.
    auto kept = [](WindowToken t, std::optional<Rect> f, bool min = false, bool foc = false) {
        return KeptWindow{t, {}, f, min, foc, {}};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<KeptWindow> windows;
        std::unordered_set<WindowToken> survivors;
        bool tabsShareFrames = true;  // the desktop's trait
    };
    // Each of x, y, width and height is rounded, with halves going away from zero: 0.4 and -0.4
    // give 0, 0.5 gives 1, -0.5 gives -1, and 9.6 gives 10. Among windows whose rounded frames are
    // equal, the focused one survives, or the first if none is focused. Minimised windows, windows
    // without a frame, and windows with a non-finite frame are never merged.
    const Case cases[] = {
        {"distinct frames", {kept(1, Rect(0, 0, 10, 10)), kept(2, Rect(1, 0, 10, 10))}, {1, 2}},
        {"equal after rounding: first wins", {kept(1, Rect(0.4, 0, 10, 10)), kept(2, Rect(0, 0, 9.6, 10))}, {1}},
        {"focused duplicate wins", {kept(1, Rect(0, 0, 10, 10)), kept(2, Rect(0, 0, 10, 10), false, true)}, {2}},
        {"halves round away from zero", {kept(1, Rect(0.5, -0.5, 10, 10)), kept(2, Rect(1, -1, 10, 10))}, {1}},
        {"-0.4 rounds to zero", {kept(1, Rect(-0.4, 0, 10, 10)), kept(2, Rect(0, 0, 10, 10))}, {1}},
        {"minimised windows never collapse",
         {kept(1, Rect(0, 0, 10, 10), true), kept(2, Rect(0, 0, 10, 10), true)},
         {1, 2}},
        {"no frame always survives", {kept(1, std::nullopt), kept(2, std::nullopt)}, {1, 2}},
        {"non-finite frame survives", {kept(1, Rect(nan, 0, 10, 10)), kept(2, Rect(nan, 0, 10, 10))}, {1, 2}},
        {"three alike, the middle focused",
         {kept(1, Rect(5, 5, 5, 5)), kept(2, Rect(5, 5, 5, 5), false, true), kept(3, Rect(5, 5, 5, 5))},
         {2}},
        {"no tabs: every alike window survives",
         {kept(1, Rect(5, 5, 5, 5)), kept(2, Rect(5, 5, 5, 5), false, true), kept(3, Rect(5, 5, 5, 5))},
         {1, 2, 3},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The desktop trait is read from the installed services, so each case installs its own
        // copy before calling collapseSameFrame.
        auto services = sim->services();
        services.desktop.tabsShareFrames = c.tabsShareFrames;
        platform::install(services);
        EXPECT_EQ(WindowEnumerator::collapseSameFrame(c.windows), c.survivors);
    }
}

// A and B share a frame and B is focused, so the collapse keeps B and drops A. B still appears
// after C, in its own place in the application's order, not in A's.
TEST_F(EnumeratorTest, FocusedDuplicateKeepsItsOwnPlaceAndTheDroppedOneIsRetokened) {
    const auto pid = addApp("Browser", true);
    const auto a = sim->addWindow(pid, window("A", {0, 0, 500, 500}));
    const auto b = sim->addWindow(pid, window("B", {0, 0, 500, 500}));
    const auto c = sim->addWindow(pid, window("C", {600, 0, 200, 200}));
    // The application reports C, A, B in this order; B is focused.
    sim->setElementAttribute(sim->applicationElement(pid), ax::names::windows,
                             ax::ElementList{sim->windowElement(c), sim->windowElement(a), sim->windowElement(b)});
    sim->setFocusedWindow(pid, b);
    auto apps = pass();
    EXPECT_EQ(titles(apps[0]), (std::vector<QString>{"C", "B"}));
    const auto before = nextToken;
    // A is dropped on every pass, so it keeps drawing a new token. That costs one token per pass.
    pass();
    EXPECT_EQ(nextToken, before + 1) << "the dropped window A takes a fresh token every pass";
}

TEST_F(EnumeratorTest, TitleCacheKeepsTheLastNonEmptyTitleWhileTheWindowLives) {
    const auto pid = addApp("Terminal");
    const auto w = sim->addWindow(pid, window("zsh"));
    pass();
    // An empty title does not replace the cached "zsh". Neither does a failed title read.
    sim->setWindowTitle(w, QString());
    auto apps = pass();
    EXPECT_EQ(apps[0].windows[0].title, "zsh");
    sim->setAttributeFault(sim->windowElement(w), ax::names::title, platform::sim::Fault::failure());
    apps = pass();
    EXPECT_EQ(apps[0].windows[0].title, "zsh");
    sim->clearFaults();

    // Gone for one pass: the cache forgets it, and the window comes back
    // under a new token without a title.
    sim->setElementAttribute(sim->applicationElement(pid), ax::names::windows, ax::ElementList{});
    pass();
    EXPECT_TRUE(titleCache.empty());
    // Once the list is restored, the window returns under a new token. The cache no longer has an
    // entry for it, so its title is empty.
    sim->clearElementAttribute(sim->applicationElement(pid), ax::names::windows);
    apps = pass();
    EXPECT_EQ(apps[0].windows[0].title, "");
}

// Both applications report a focused window. isFocused is set only for the window of the active
// application.
TEST_F(EnumeratorTest, OnlyTheActiveApplicationHasAFocusedWindow) {
    const auto active = addApp("Front", true);
    const auto inactive = addApp("Back", false);
    const auto fw = sim->addWindow(active, window("F"));
    const auto bw = sim->addWindow(inactive, window("B"));
    sim->setFocusedWindow(active, fw);
    sim->setFocusedWindow(inactive, bw);
    sim->activateApplication(active);
    auto apps = pass();
    EXPECT_TRUE(find(apps, active)->windows[0].isFocused);
    EXPECT_FALSE(find(apps, inactive)->windows[0].isFocused);
}

// hasVisibleWindow is true only when the window's entry is in the on-screen list with an owner pid
// and layer 0. Each other case removes one of these conditions.
TEST_F(EnumeratorTest, VisibleWindowFlagFollowsTheOnScreenLayerZeroList) {
    struct Case {
        const char* name;
        std::function<void(std::uint64_t)> change;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"on screen", [](std::uint64_t) {}, true},
        {"only minimised", [this](std::uint64_t w) { sim->setMinimized(w, true); }, false},
        {"only on another space", [this](std::uint64_t w) { sim->setWindowSpace(w, 7); }, false},
        {"no window list", [this](std::uint64_t) { sim->setWindowListUnavailable(true); }, false},
        {"owner field missing",
         [this](std::uint64_t w) { sim->corruptWindowEntry(w, platform::sim::window_keys::ownerPID, std::nullopt); },
         false},
        {"layer 3",
         [this](std::uint64_t w) {
             sim->corruptWindowEntry(w, platform::sim::window_keys::layer, QVariant(qint64(3)));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        descriptors.clear();
        // Each case uses a new application named from its index, and descriptors was cleared, so
        // apps[0] is that application.
        const auto pid = addApp(QStringLiteral("V%1").arg(&c - cases.data()));
        const auto w = sim->addWindow(pid, window("W"));
        c.change(w);
        auto apps = pass();
        EXPECT_EQ(apps[0].hasVisibleWindow, c.visible);
        // Undoes the case's changes so the next case starts from a clean desktop.
        sim->setWindowListUnavailable(false);
        sim->removeWindow(w);
    }
}

// The same element listed twice produces one window with token 1 on both passes. No second token
// is ever drawn, so nextToken stays at 2.
TEST_F(EnumeratorTest, AWindowListedTwiceIsTakenOnce) {
    const auto pid = addApp("Twice");
    const auto w = sim->addWindow(pid, window("Only"));
    sim->setElementAttribute(sim->applicationElement(pid), ax::names::windows,
                             ax::ElementList{sim->windowElement(w), sim->windowElement(w)});
    for (int i = 0; i < 2; ++i) {
        auto apps = pass();
        ASSERT_EQ(apps[0].windows.size(), 1u);
        EXPECT_EQ(apps[0].windows[0].id, 1u);
    }
    EXPECT_EQ(nextToken, 2u);
}

TEST_F(EnumeratorTest, AnApplicationThatNeverAnswersIsListedWithoutWindowsAndCostsTheTimeoutPerRequest) {
    const auto pid = addApp("Hung", true);
    sim->addWindow(pid, window("W"));
    sim->setUnresponsive(pid, true);
    // An application that never answers is still listed, but with no windows.
    auto apps = pass();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_TRUE(apps[0].windows.empty());
    // Two requests (focused window, window list), each cut off at 0.25 s.
    EXPECT_NEAR(sim->blockedSeconds("main"), 0.5, 1e-9);
    EXPECT_NEAR(sim->now(), 1000.0, 1e-9) << "the manual clock only accounts the time";
}

// Expected order: un-minimise, move, resize, move again, then raise. The expected frame
// (0,25,755,831) is the second rectangle's left half. 1511/2 is 755.5, and the left half takes
// 755.
TEST_F(EnumeratorTest, PlaceWritesInOrderAndRaises) {
    const auto pid = addApp("Notes");
    WindowSpec given = window("N", {100, 100, 400, 300});
    given.minimized = true;
    const auto w = sim->addWindow(pid, given);
    const std::vector<WindowLayoutCalculator::DisplayArea> displays{{Rect(0, 0, 1511, 900), Rect(0, 25, 1511, 831)}};
    sim->clearLog();
    EXPECT_TRUE(WindowEnumerator::place(sim->windowElement(w), displays, WindowLayoutCalculator::Placement::leftHalf));
    const QString prefix = QStringLiteral("ax.%1 pid=%2 win=%3 ");
    const auto n = QString::number(w);
    const std::vector<QString> expected{
        prefix.arg("set").arg(pid).arg(n) + "AXMinimized false",
        prefix.arg("set").arg(pid).arg(n) + "AXPosition 0,25",
        prefix.arg("set").arg(pid).arg(n) + "AXSize 755x831",
        prefix.arg("set").arg(pid).arg(n) + "AXPosition 0,25",
        prefix.arg("action").arg(pid).arg(n) + "AXRaise",
    };
    EXPECT_EQ(sim->logLines("ax."), expected);
    EXPECT_EQ(sim->window(w)->frame, Rect(0, 25, 755, 831));
}

// place returns false in four cases: a full-screen window, a size of the wrong type, an empty
// display list, and a refused resize. The full-screen case writes nothing at all.
TEST_F(EnumeratorTest, PlaceRefusesFullScreenUnreadableOrUnplaceableWindows) {
    const auto pid = addApp("Video");
    const std::vector<WindowLayoutCalculator::DisplayArea> displays{{Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 831)}};
    WindowSpec full = window("F");
    full.fullScreen = true;
    const auto fw = sim->addWindow(pid, full);
    sim->clearLog();
    EXPECT_FALSE(WindowEnumerator::place(sim->windowElement(fw), displays, WindowLayoutCalculator::Placement::maximize));
    EXPECT_TRUE(sim->logLines("ax.").empty());

    const auto uw = sim->addWindow(pid, window("U"));
    sim->setAttributeFault(sim->windowElement(uw), ax::names::size, platform::sim::Fault::wrongType());
    EXPECT_FALSE(WindowEnumerator::place(sim->windowElement(uw), displays, WindowLayoutCalculator::Placement::maximize));
    EXPECT_FALSE(WindowEnumerator::place(sim->windowElement(fw), {}, WindowLayoutCalculator::Placement::maximize));

    // A refused size still raises the window.
    const auto rw = sim->addWindow(pid, window("R"));
    // Even when the resize is refused, the sequence still ends with AXRaise, as the last log line
    // shows.
    sim->setResizeRefused(rw, true);
    sim->clearLog();
    EXPECT_FALSE(WindowEnumerator::place(sim->windowElement(rw), displays, WindowLayoutCalculator::Placement::maximize));
    EXPECT_TRUE(sim->logLines("ax.").back().endsWith("AXRaise"));
}

}  // namespace
