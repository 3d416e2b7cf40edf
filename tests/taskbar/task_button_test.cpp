// Task buttons: clicks, hide and minimise through the window service, the
// window list and context menus, launching a pinned application, and what a
// person sees: badges, dots, selection colours and the dimmed face.
#include <gtest/gtest.h>

#include "core/selection_color.h"
#include "task_strip_test_support.h"

namespace {

using platform::sim::AppSpec;
using platform::sim::WindowSpec;

class TaskButtonTest : public StripTest {
protected:
    // Bundle id and path come from the name, so "Front" gives com.example.front. Windows are
    // titled "Front 1", "Front 2" and so on; only the first is focused, and each frame is shifted
    // by 40 and 30 so they differ.
    std::int32_t addApp(const QString& name, int windows, bool active = false) {
        AppSpec s;
        s.name = name;
        s.bundleID = QStringLiteral("com.example.") + name.toLower();
        s.bundlePath = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        s.active = active;
        const auto pid = sim->addApplication(s);
        for (int i = 0; i < windows; ++i) {
            WindowSpec w;
            w.title = name + QStringLiteral(" %1").arg(i + 1);
            w.focused = i == 0;
            w.frame = platform::Rect(100 + 40 * i, 100 + 30 * i, 700, 500);
            sim->addWindow(pid, w);
        }
        return pid;
    }
    // Snapshots are fed to the store, and moving the clock just past scanDebounce lets the first
    // debounced scan run, so the store holds the apps before any strip is built.
    void startService() {
        service->setOnSnapshot([this](const std::vector<AppItem>& apps) { store->setApps(apps); });
        service->start();
        sim->advance(WindowService::scanDebounce + 0.01);
    }
    // The service is stopped, if one was made, before the base fixture tears down.
    void TearDown() override {
        if (service) service->stop();
        StripTest::TearDown();
    }
    // A separator is written as a leading "—", so one string compare checks both the title and the
    // separator before it, as in "—Unpin".
    static QStringList titles(const std::vector<TaskMenuAction>& entries) {
        QStringList out;
        for (const auto& e : entries) out << (e.isSeparatorBefore ? QStringLiteral("—") : QString()) + e.title;
        return out;
    }
};

TEST_F(TaskButtonTest, ClicksActivateHideAndMinimiseThroughTheWindowService) {
    const auto front = addApp("Front", 1, true);
    const auto back = addApp("Back", 1);
    addApp("Third", 1);  // takes over when Front hides
    startService();
    defaults().setString("interactionModel", "grouped");
    auto* strip = makeStrip(900);
    // Presses at (4,4) and releases at (5,5) on the catcher, pumps queued work, and returns only
    // the workspace log lines written after clearLog.
    auto click = [&](std::int32_t pid) {
        auto* b = strip->button(TaskButtonItem::appIdentity(pid));
        EXPECT_NE(b, nullptr);
        sim->clearLog();
        press(b->catcher(), QPointF(4, 4));
        release(b->catcher(), QPointF(5, 5));
        sim->pump();
        return sim->logLines("workspace.");
    };
    auto lines = click(front);
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("workspace.hide pid=%1").arg(front)), lines.end())
        << "an active application hides";
    sim->advance(1);

    lines = click(back);
    // An activate line may carry more after the pid, so only its start is compared.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.startsWith(QStringLiteral("workspace.activate pid=%1").arg(back)); }),
              lines.end());
    sim->advance(1);

    // "clickActiveHides" off: an active application is activated again.
    defaults().setBool("clickActiveHides", false);
    // Front is made active again, since the earlier clicks left another application in front.
    sim->activateApplication(front);
    sim->advance(1);
    lines = click(front);
    // With the setting off, no hide line of any kind may appear.
    for (const auto& l : lines) EXPECT_FALSE(l.startsWith("workspace.hide")) << l.toStdString();

    // Per-window mode: a click on the active window minimises it.
    defaults().setBool("clickActiveHides", true);
    defaults().setString("interactionModel", "perWindow");
    sim->activateApplication(front);
    sim->advance(1);
    const auto win = sim->windowsOf(front).front();
    // b starts as the first app's first window and is replaced by Front's window when Front is
    // found; the assert catches a failed look-up.
    auto* b = strip->button(TaskButtonItem::windowIdentity(store->apps().front().windows.front().id));
    for (const auto& a : store->apps())
        if (a.pid == front) b = strip->button(TaskButtonItem::windowIdentity(a.windows.front().id));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->item().isActive);
    sim->clearLog();
    b->clickAction();
    sim->pump();
    // Minimising shows up as an accessibility set of AXMinimized true on Front's first window, the
    // one the simulator listed first.
    const auto ax = sim->logLines("ax.set");
    EXPECT_NE(std::find(ax.begin(), ax.end(), QStringLiteral("ax.set pid=%1 win=%2 AXMinimized true").arg(front).arg(win)),
              ax.end());
}

TEST_F(TaskButtonTest, WindowListAndContextMenus) {
    const auto mail = addApp("Mail", 3);
    const auto solo = addApp("Solo", 3);
    AppSpec bare;  // a program the workspace could not start again by its identifier
    bare.bundleID = QStringLiteral("com.example.bare");
    const auto bareApp = sim->addApplication(bare);
    sim->addWindow(bareApp, WindowSpec{});
    startService();
    // com.example.gone has no process, so its pin stays as the last, not-running pinned button.
    pins->setPinnedBundleIDs({"com.example.mail", "com.example.gone"});
    auto* strip = makeStrip(1200);

    // A pinned running application with three windows, in either mode.
    for (const char* model : {"perWindow", "grouped"}) {
        SCOPED_TRACE(model);
        defaults().setString("interactionModel", model);
        auto* pinned = strip->pinnedButtons().front();
        EXPECT_EQ(pinned->item().pid, mail);
        // The badge equals the three open windows in both modes.
        EXPECT_EQ(pinned->item().badge, 3);
        auto list = titles(pinned->windowListEntries());
        list.sort();
        EXPECT_EQ(list, (QStringList{"Mail 1", "Mail 2", "Mail 3"}));
        const auto menu = titles(pinned->contextMenuEntries());
        // The menu has at least two entries, and the last is Unpin with a separator before it.
        ASSERT_GE(menu.size(), 2);
        EXPECT_EQ(menu.back(), "—Unpin");
    }
    // Running, not pinned, per-window: three buttons without badge; the click goes straight through.
    defaults().setString("interactionModel", "perWindow");
    int soloButtons = 0;
    // In per-window mode each of Solo's three windows has its own button, with no badge and no
    // window list.
    for (auto* b : strip->runningButtons())
        if (b->item().pid == solo) {
            ++soloButtons;
            EXPECT_EQ(b->item().badge, 0);
            EXPECT_TRUE(b->windowListEntries().empty());
            EXPECT_EQ(titles(b->contextMenuEntries()).back(), "—Pin to taskbar");
        }
    EXPECT_EQ(soloButtons, 3);
    const auto running = strip->runningButtons();
    const auto bareButton =
        std::find_if(running.begin(), running.end(), [&](auto* b) { return b->item().pid == bareApp; });
    ASSERT_NE(bareButton, running.end());
    // The bare app, with only a bundle identifier, is offered no Pin entry.
    EXPECT_FALSE(titles((*bareButton)->contextMenuEntries()).join(',').contains("Pin")) << "a pin that could only fail";
    // Grouped: one button whose left click lists the windows instead of clicking.
    defaults().setString("interactionModel", "grouped");
    auto* grouped = strip->button(TaskButtonItem::appIdentity(solo));
    ASSERT_NE(grouped, nullptr);
    sim->clearLog();
    press(grouped->catcher(), QPointF(3, 3));
    release(grouped->catcher(), QPointF(3, 3));
    sim->pump();
    EXPECT_TRUE(sim->logLines("workspace.").empty()) << "no click when the window list opens";
    // The opened window list is read from the catcher's actions.
    auto shown = titles(grouped->catcher()->actions());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Solo 1", "Solo 2", "Solo 3"}));

    // A pinned application that does not run: only "Unpin", which unpins.
    auto* gone = strip->pinnedButtons().back();
    EXPECT_EQ(gone->item().id, "pin:com.example.gone");
    const auto entries = gone->contextMenuEntries();
    ASSERT_EQ(titles(entries), QStringList{"Unpin"});
    // Performing the entry updates the pin list and also writes the pinnedBundleIDs default.
    entries[0].perform();
    EXPECT_EQ(pins->pinnedBundleIDs(), QStringList{"com.example.mail"});
    EXPECT_EQ(defaults().stringArrayValue("pinnedBundleIDs"), QStringList{"com.example.mail"});
}

TEST_F(TaskButtonTest, APinnedApplicationThatDoesNotRunIsLaunchedOrOffersToUnpin) {
    startService();
    sim->addBundle("/Applications/Found.app", "com.example.found");
    pins->setPinnedBundleIDs({"com.example.found", "com.example.missing"});
    auto* strip = makeStrip(600);
    auto buttons = strip->pinnedButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // A pinned application that is not running is dimmed and shows no label.
    EXPECT_TRUE(buttons[0]->item().isDimmed);
    EXPECT_FALSE(buttons[0]->showsLabel());

    sim->clearLog();
    buttons[0]->clickAction();
    sim->pump();
    // The click opens the bundle path that was registered for the identifier.
    EXPECT_EQ(sim->logLines("workspace.openApplication"),
              std::vector<QString>{"workspace.openApplication /Applications/Found.app"});
    // The next open reports failure; that failure is shown only as a single beep.
    sim->setOpenApplicationResult("/Applications/Found.app", platform::OpenResult{false, "damaged"});
    buttons[0]->clickAction();
    sim->pump();
    EXPECT_EQ(sim->beepCount(), 1);

    // Not found: the alert offers to unpin; its first button unpins.
    sim->queueAlertAnswers({0});
    buttons[1]->clickAction();
    sim->pump();
    ASSERT_EQ(sim->alertsShown().size(), 1u);
    EXPECT_EQ(pins->pinnedBundleIDs(), QStringList{"com.example.found"});

    // While the service is stopped even a findable application gets the alert.
    service->stop();
    // Answer 1 picks the second button, which leaves the pin in place.
    sim->queueAlertAnswers({1});
    strip->pinnedButtons()[0]->clickAction();
    sim->pump();
    EXPECT_EQ(sim->alertsShown().size(), 2u);
    EXPECT_EQ(pins->pinnedBundleIDs(), QStringList{"com.example.found"}) << "Cancel keeps the pin";
}

TEST_F(TaskButtonTest, PinEntryFollowsTheChosenLanguage) {
    sim->addBundle("/Applications/Lone.app", "com.example.lone");
    store->setApps({app(95, "Lone")});
    auto* strip = makeStrip(600);
    auto* b = strip->runningButtons().front();
    defaults().setString("appLanguage", "simplifiedChinese");
    // With the language set to simplifiedChinese, the Pin entry and the Unpin entry below are
    // shown in Chinese.
    EXPECT_EQ(b->contextMenuEntries().back().title, QStringLiteral("固定到任务栏"));
    pins->setPinnedBundleIDs({"com.example.lone"});
    EXPECT_EQ(strip->pinnedButtons().front()->contextMenuEntries().back().title, QStringLiteral("取消固定"));
    EXPECT_EQ(strip->overflowButton()->toolTip(), QStringLiteral("更多应用")) << "in the chosen language before any overflow";
    // Switching back to english renames the entry on the same strip.
    defaults().setString("appLanguage", "english");
    EXPECT_EQ(strip->pinnedButtons().front()->contextMenuEntries().back().title, "Unpin");
}

// ---- what a person sees

QColor pixel(const QImage& img, QPointF p) { return img.pixelColor(p.toPoint()); }

TEST_F(TaskButtonTest, SelectionColourFillsActiveAndDraggedButtons) {
    defaults().setString("interactionModel", "grouped");
    store->setApps({app(81, "Act", 1, true), app(82, "Idle")});
    for (const char* colour : {"blue", "burgundy", "terminalGreen", "nonsense"}) {
        SCOPED_TRACE(colour);
        defaults().setString("appearanceSelectionColor", colour);
        auto* strip = makeStrip(600);
        // The expected colour: "nonsense" is no known raw value, so it falls back to blue, drawn
        // for the aqua appearance.
        const QColor sel = selection_color::color(
            fromRawValue<SelectionColor>(colour).value_or(SelectionColor::blue), platform::Appearance::aqua);
        auto* active = strip->button("app:81");
        auto* idle = strip->button("app:82");
        // The probe sits 3 pixels inside the right edge at the button's vertical centre.
        const QPointF probe(active->naturalWidth() - 3, active->buttonRect().center().y());
        QImage a = BarTest::grab(*active);
        QColor c = pixel(a, probe);
        // The active fill shows the selection colour at about alpha 64, with each channel within 6
        // of the expected colour.
        EXPECT_NEAR(c.alpha(), 64, 4);
        EXPECT_NEAR(c.red(), sel.red(), 6);
        EXPECT_NEAR(c.green(), sel.green(), 6);
        EXPECT_NEAR(c.blue(), sel.blue(), 6);
        EXPECT_LT(pixel(BarTest::grab(*idle), probe).alpha(), 3) << "a plain button has no fill";

        // Dragged wins over active: a stronger fill.
        pins->setDraggingBundleID(QStringLiteral("com.example.act"));
        EXPECT_NEAR(pixel(BarTest::grab(*active), probe).alpha(), 115, 4);
        pins->clearDragging();
        // The strip is dropped so the next colour is drawn by a newly built strip.
        strips.clear();
    }
}

TEST_F(TaskButtonTest, DotsAndBadgesAreDrawnWhereTheSettingsAllow) {
    defaults().setString("interactionModel", "grouped");
    pins->setPinnedBundleIDs({"com.example.pinned"});
    for (const char* height : {"narrow", "medium", "tall"}) {
        SCOPED_TRACE(height);
        defaults().setString("appearanceBarHeight", height);
        store->setApps({app(91, "Pinned", 3, false, true), app(92, "Plain", 1, false, true)});
        // The strip takes the reference height for this bar height, and x is the icon side for the
        // same setting.
        const int stripHeight = int(TaskStripLayout::runningDotReferenceHeight(height));
        auto* strip = makeStrip(800, stripHeight);
        auto* pinned = strip->pinnedButtons().front();
        auto* plain = strip->button("app:92");
        const double x = TaskStripLayout::iconSize(height);
        // The icon rect starts at x = 5 and is centred on the button vertically; the probe points
        // below are measured from it.
        const QRectF icon(5, pinned->buttonRect().center().y() - x / 2, x, x);
        const QPointF dot(icon.center().x(), icon.bottom() - 1.75 + 6.5);
        const QPointF unread(icon.right() - 1.5, icon.top() + 1.5);

        QImage img = BarTest::grab(*pinned);
        EXPECT_GT(pixel(img, dot).alpha(), 100) << "running dot under a pinned running app";
        const QColor red = pixel(img, unread);
        EXPECT_GT(red.red(), 200);
        EXPECT_LT(red.green(), 100);
        // The badge of 3 widens the button by the capsule.
        EXPECT_GT(pinned->naturalWidth(), int(x + 10 + 5 + 8));
        EXPECT_LT(pixel(BarTest::grab(*plain), dot).alpha(), 20) << "running buttons carry no dot";

        defaults().setBool("showUnreadBadge", false);
        defaults().setBool("showRunningIndicator", false);
        img = BarTest::grab(*pinned);
        EXPECT_LT(pixel(img, dot).alpha(), 20);
        // With the badge off, the point is no longer strongly red: red minus green stays under 60.
        EXPECT_LT(pixel(img, unread).red() - pixel(img, unread).green(), 60);
        // Removing the keys brings back the defaults for the next height.
        defaults().remove("showUnreadBadge");
        defaults().remove("showRunningIndicator");
        strips.clear();
    }
}

TEST_F(TaskButtonTest, ADimmedButtonIsFadedAndNamedByItsBundle) {
    sim->addBundle("/Applications/Sketch Pad.app", "com.example.sketch");
    pins->setPinnedBundleIDs({"com.example.sketch"});
    auto* strip = makeStrip(400);
    auto* b = strip->pinnedButtons().front();
    // A dimmed button still has a label, and both the button and its catcher use it as the
    // tooltip.
    EXPECT_FALSE(b->labelText().isEmpty());
    EXPECT_EQ(b->toolTip(), b->labelText());
    EXPECT_EQ(b->catcher()->toolTip(), b->labelText());
    // Draw the same item undimmed and compare the strongest icon pixel.
    QImage dimmed = BarTest::grab(*b);
    auto item = b->item();
    item.isDimmed = false;
    // Redrawn with isDimmed false, keeping the same icon size and the current settings, so only
    // the dimming differs.
    b->setContent(item, 0, false, b->iconSize(), TaskButtonSettings::read());
    QImage full = BarTest::grab(*b);
    int maxDim = 0, maxFull = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            maxDim = std::max(maxDim, dimmed.pixelColor(x, y).alpha());
            maxFull = std::max(maxFull, full.pixelColor(x, y).alpha());
        }
    EXPECT_GT(maxFull, 240);
    // The dimmed peak is about 0.6 of the full one, within 8: for example, a full peak of 250
    // expects about 150.
    EXPECT_NEAR(maxDim, 0.6 * maxFull, 8);
}

}  // namespace
