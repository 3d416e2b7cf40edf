// The start-menu view: its sections and empty texts, the keyboard in the
// search field, the row menus, the power row and the Settings button.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "core/settings_model.h"
#include "start_menu_test_support.h"
#include "support/paint_counter.h"

namespace {

class StartMenuViewTest : public StartMenuTest {
protected:
    void SetUp() override {
        StartMenuTest::SetUp();
        // Five names in an order that is not alphabetical; the first case below shows the rows
        // sorted by name, so the view does the sorting. Tests that need a longer list replace this
        // one before opening.
        scanResult = {app("Notes"), app("Mail"), app("Maps"), app("Alpha Beta"), app("Calendar")};
    }
    // Each character goes to the search field as its own key press and release, so every letter
    // passes through the field's key handling.
    void type(const QString& text) { QTest::keyClicks(view()->searchField(), text); }
    void key(Qt::Key k) { QTest::keyClick(view()->searchField(), k); }
};

TEST_F(StartMenuViewTest, SectionsFollowPinsRecentsAndTheQueryAndAClickedRowStartsItsOwnApp) {
    struct Case {
        const char* what;
        QStringList pins, recents;
        QString query;
        QStringList rows;
        QString click;  // the row then clicked with the mouse: it starts its own application
    } cases[] = {
        {"no pins, no recents: plain rows without headers", {}, {}, {},
         {"Alpha Beta", "Calendar", "Mail", "Maps", "Notes"}, "Calendar"},
        {"a pin, no recents", {"Maps"}, {}, {},
         {"# Pinned", "Maps", "# All Apps", "Alpha Beta", "Calendar", "Mail", "Notes"}, "Maps"},
        {"a recent that is also pinned shows once, as a pin", {"Maps"}, {"Maps", "Mail"}, {},
         {"# Pinned", "Maps", "# Recent", "Mail", "# All Apps", "Alpha Beta", "Calendar", "Notes"}, "Mail"},
        {"everything pinned or recent: the All Apps header stands alone",
         {"Notes", "Mail", "Maps"}, {"Alpha Beta", "Calendar"}, {},
         {"# Pinned", "Notes", "Mail", "Maps", "# Recent", "Alpha Beta", "Calendar", "# All Apps"}, "Mail"},
        {"searching: ranked plain rows, pins among them", {"Maps"}, {}, "ma",
         {"Mail", "Maps"}, "Maps"},
        {"a query of spaces is no search", {"Maps"}, {}, "   ",
         {"# Pinned", "Maps", "# All Apps", "Alpha Beta", "Calendar", "Mail", "Notes"}, "Notes"},
    };
    // Each case starts from stored preferences with the pin and recent lists removed and the
    // shared controller reset, so pins and recents of an earlier case cannot leak into its rows.
    for (const auto& c : cases) {
        auto& defaults = platform::prefs::userDefaults();
        // The no-pin case expects no Pinned header, so only the case's own toggles may create
        // pins. The seeded flag is set and the stored lists are removed before the reset reads
        // them.
        defaults.setBool("launcherPinsSeeded", true);
        defaults.remove("launcherPinnedPaths");
        defaults.remove("launcherRecentPaths");
        StartMenuController::resetShared();
        // The scanner ignores the known list it is handed and always answers the fixture's apps,
        // so a rescan cannot change the rows.
        menu().setScanner([this](const std::vector<InstalledApp>&) { return scanResult; });
        for (const auto& p : c.pins) menu().launcherPins().toggle(app(p).path);
        // Recording runs from the last recent to the first, so the first listed is recorded last.
        // With {"Maps", "Mail"}, Mail is recorded and then Maps, and the check further down shows
        // that the newest path stands at index 0.
        for (auto it = c.recents.rbegin(); it != c.recents.rend(); ++it) menu().launcherRecents().record(app(*it).path);
        openLoaded();
        // A query of spaces is still typed, because only an empty string is skipped. The rows then
        // show that a blank query keeps the sections.
        if (!c.query.isEmpty()) type(c.query);
        EXPECT_EQ(rows(), c.rows) << c.what;
        // The search case "ma" has Maps pinned but expects no catcher, because while searching a
        // pin is a plain row.
        EXPECT_EQ(view()->catcher(app("Maps").path) != nullptr, c.pins.contains("Maps") && c.query.trimmed().isEmpty())
            << c.what << ": a pinned row has its catcher only in the Pinned section";
        const QString path = app(c.click).path;
        const QModelIndex index = view()->listModel()->index(view()->listModel()->rowOfPath(path));
        // A pinned row in its section lies under its catcher, so the click goes to the catcher's
        // corner. Any other row is clicked in the middle of its visual rectangle on the list's
        // viewport.
        if (auto* catcher = view()->catcher(path)) QTest::mouseClick(catcher, Qt::LeftButton, {}, {10, 10});
        else QTest::mouseClick(view()->list()->viewport(), Qt::LeftButton, {}, view()->list()->visualRect(index).center());
        const auto opened = sim->logLines("workspace.openApplication");
        // The emptiness guard keeps back() off an empty vector when nothing was launched, and the
        // comparison then fails on an empty string instead.
        EXPECT_EQ(opened.empty() ? std::string() : opened.back().toStdString(),
                  "workspace.openApplication " + path.toStdString())
            << c.what;
        // Launching records the path as the newest recent, ahead of any that were seeded.
        EXPECT_EQ(menu().launcherRecents().paths().value(0), path) << c.what;
        // Closing here lets the next case open a fresh menu after its reset.
        menu().close();
    }
}

// After a scrolled list was closed and opened again, by any road of the
// opening, each pinned row's catcher lies over its row, of its size, and a
// click on the row starts that row's application.
TEST_F(StartMenuViewTest, EachPinnedRowsCatcherFollowsItsRowWhereverTheListMoves) {
    scanResult.clear();
    // The names run from "App 00" to "App 39". The two-digit zero padding makes the name sort
    // match the numeric order, so the three pins keep their positions in the list.
    for (int i = 0; i < 40; ++i) scanResult.push_back(app(QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0'))));
    const QStringList pins = {"App 03", "App 07", "App 11"};
    auto wheel = [&](int notches) {
        QWidget* vp = view()->list()->viewport();
        for (int i = 0; i < notches; ++i) {
            // An angle delta of -120 on the y axis is one notch of a downward wheel scroll, sent
            // straight to the viewport.
            QWheelEvent e({50, 50}, vp->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, {}, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        }
    };
    auto down12 = [&] {
        for (int i = 0; i < 12; ++i) key(Qt::Key_Down);
        // Advancing the simulated clock by 0.2 gives the scroll that follows the moved selection
        // time to finish before the menu closes.
        sim->advance(0.2);
    };
    // Four roads back to an opened menu: scrolled by the wheel or by keys, then reopened after a
    // pump, after a full second, or right away with no pump at all.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a wheel scroll of three notches, closed and opened again", [&] { wheel(3), key(Qt::Key_Escape), sim->pump(); }},
        {"Down twelve times, closed and opened again", [&] { down12(), key(Qt::Key_Escape), sim->pump(); }},
        {"scrolled, closed, opened on the panel made ahead", [&] { wheel(3), key(Qt::Key_Escape), sim->advance(1); }},
        {"scrolled, closed and opened again at once", [&] { down12(), key(Qt::Key_Escape); }},
    };
    // Every road is crossed with every pin, so twelve runs each rebuild their state from cleared
    // preferences.
    for (const auto& [what, move] : cases)
        for (const QString& name : pins) {
            SCOPED_TRACE(std::string(what) + ", then " + name.toStdString());
            platform::prefs::userDefaults().setBool("launcherPinsSeeded", true);
            platform::prefs::userDefaults().remove("launcherRecentPaths");
            platform::prefs::userDefaults().remove("launcherPinnedPaths");
            StartMenuController::resetShared();
            menu().setScanner([this](const std::vector<InstalledApp>&) { return scanResult; });
            for (const auto& p : pins) menu().launcherPins().toggle(app(p).path);
            openLoaded();
            // Requiring more than 200 pixels of scroll range makes sure that the scrolling really
            // moves the rows against the viewport and the catchers.
            ASSERT_GT(view()->list()->verticalScrollBar()->maximum(), 200);
            move();
            // Reopens only when the road left the menu closed.
            if (!menu().isOpen()) menu().open();
            sim->pump();
            // Both the simulated loop and Qt's own queue are drained so that the catchers have
            // moved to their rows before their geometry is read.
            QApplication::processEvents();
            auto rowRect = [&](const QString& p) {
                const QModelIndex index = view()->listModel()->index(view()->listModel()->rowOfPath(app(p).path));
                // A catcher's expected rectangle is the row's visual rectangle minus the
                // delegate's row spacing at the bottom.
                return view()->list()->visualRect(index).adjusted(0, 0, 0, -StartMenuRowDelegate::rowSpacing);
            };
            for (const auto& p : pins) {
                ASSERT_TRUE(view()->catcher(app(p).path));
                EXPECT_EQ(view()->catcher(app(p).path)->geometry(), rowRect(p)) << p.toStdString();
            }
            // The row's middle where it shows, clicked on whatever lies there.
            QWidget* vp = view()->list()->viewport();
            // Intersecting the row with the viewport aims the click at the visible part of a row
            // that is scrolled partly out of view.
            const QPoint at = rowRect(name).intersected(vp->rect()).center();
            // If a catcher lies at that point it takes the click, otherwise the viewport does, so
            // the test clicks whatever a user's pointer would hit.
            QWidget* under = vp->childAt(at) ? vp->childAt(at) : vp;
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(vp, at));
            const auto opened = sim->logLines("workspace.openApplication");
            EXPECT_EQ(opened.empty() ? std::string() : opened.back().toStdString(),
                      "workspace.openApplication " + app(name).path.toStdString());
            menu().close();
        }
}

TEST_F(StartMenuViewTest, EmptyTexts) {
    menu().open();  // before the scan delivers
    EXPECT_EQ(view()->emptyLabel()->text(), QStringLiteral("Loading apps…"));
    EXPECT_TRUE(view()->emptyLabel()->isVisibleTo(view()));
    // The pump delivers the scan, and the loading text hides once rows exist.
    sim->pump();
    EXPECT_FALSE(view()->emptyLabel()->isVisibleTo(view()));
    // "zzz" matches none of the five names, so the list empties and the label changes from the
    // loading text to the no-results text.
    type("zzz");
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(view()->emptyLabel()->text(), QStringLiteral("No results"));
    EXPECT_TRUE(view()->emptyLabel()->isVisibleTo(view()));
}

TEST_F(StartMenuViewTest, KeysUpDownReturnEscapeAreAlwaysConsumedByTheField) {
    openLoaded();
    auto* field = view()->searchField();
    auto* model = menu().menuModel();
    type("a");  // Alpha Beta, Calendar, Mail, Maps (ranked)
    // The caret is set at the end of "a" so that a caret moved by an arrow key would show as a
    // changed position.
    field->setCursorPosition(1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Two Downs give selection 2, so typing left the selection at the first row, 0.
    EXPECT_EQ(model->selection(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(model->selection(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(field->cursorPosition(), 1);  // the arrows never move the caret
    for (int i = 0; i < 10; ++i) key(Qt::Key_Down);
    // Ten more Downs from 1 clamp at 3, the last index of the four matches.
    EXPECT_EQ(model->selection(), 3);  // stops at the last row
    // Ordinary editing keys keep their behaviour.
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
    // Emptying the field puts the selection back at 0.
    EXPECT_EQ(model->selection(), 0);

    // With a modifier they are editing keys, not menu commands.
    type("a");
    // Each arrow, Return and Escape is tried with a modifier. The selection stays at 0 and the
    // menu stays open, so Shift+Escape does not close and Ctrl+Return does not launch.
    for (auto [k, m] : {std::pair{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Up, Qt::AltModifier},
                        {Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Escape, Qt::ShiftModifier}}) {
        // The trace names the key combination, so a failure shows which pair it was.
        SCOPED_TRACE(QKeySequence(QKeyCombination(m, k)).toString().toStdString());
        QTest::keyClick(field, k, m);
        EXPECT_EQ(model->selection(), 0);
        EXPECT_TRUE(menu().isOpen());
    }
    EXPECT_TRUE(sim->logLines("workspace.openApplication").empty());
    field->clear();

    // Return with no match is consumed and launches nothing; Escape closes.
    type("qqq");
    // "qqq" matches nothing, so Return finds no row to launch and the menu stays open.
    key(Qt::Key_Return);
    EXPECT_TRUE(menu().isOpen());
    EXPECT_TRUE(sim->logLines("workspace.openApplication").empty());
    key(Qt::Key_Escape);
    EXPECT_FALSE(menu().isOpen());
    // The keypad's Enter is the plain key.
    openLoaded();
    type("a");
    // KeypadModifier marks the keypad's Enter, and it launches the first match of "a" as Return
    // would.
    QTest::keyClick(view()->searchField(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(sim->logLines("workspace.openApplication").empty());
}

TEST_F(StartMenuViewTest, TypingResetsTheSelectionAndScrollsOnlyWhenItMoved) {
    scanResult.clear();
    // Sixty rows make the list long enough that row 30 lies out of view unless the list scrolls.
    for (int i = 0; i < 60; ++i) scanResult.push_back(app(QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0'))));
    openLoaded();
    auto* model = menu().menuModel();
    for (int i = 0; i < 30; ++i) key(Qt::Key_Down);
    sim->advance(0.2);
    const int scrolled = view()->list()->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0) << "the selected row is centred";
    // Typing moves the selection back to 0 and starts an animated scroll to the top, not a jump.
    type("A");
    EXPECT_EQ(model->selection(), 0);
    EXPECT_TRUE(view()->isScrolling());
    // After 0.04 of simulated time the list lies between its old offset and the top, and by 0.09
    // in total it has reached 0.
    sim->advance(0.04);
    const int halfway = view()->list()->verticalScrollBar()->value();
    EXPECT_LT(halfway, scrolled);
    EXPECT_GT(halfway, 0);
    sim->advance(0.05);
    EXPECT_EQ(view()->list()->verticalScrollBar()->value(), 0);
    // "Ap" leaves the selection at 0, where it already was, so no scroll starts.
    type("p");  // the selection is 0 already: nothing scrolls
    EXPECT_FALSE(view()->isScrolling());
}

TEST_F(StartMenuViewTest, RowMenusPinAndUnpin) {
    // With the seeded flag set and no stored pins, Mail is the only pin after the menu action.
    platform::prefs::userDefaults().setBool("launcherPinsSeeded", true);
    openLoaded();
    // A plain row offers "Pin to Start".
    view()->showRowMenu(view()->listModel()->rowOfPath(app("Mail").path), QPoint(10, 10));
    ASSERT_TRUE(view()->rowMenu());
    ASSERT_EQ(view()->rowMenu()->actions().size(), 1);
    EXPECT_EQ(view()->rowMenu()->actions()[0]->text(), QStringLiteral("Pin to Start"));
    // The action is triggered before the menu is closed, and the pin takes effect at once: the
    // sections below already show Mail pinned.
    view()->rowMenu()->actions()[0]->trigger();
    view()->rowMenu()->close();
    EXPECT_EQ(menu().launcherPins().pinnedPaths(), QStringList({app("Mail").path}));
    EXPECT_EQ(rows().mid(0, 3), QStringList({"# Pinned", "Mail", "# All Apps"}));

    // While searching the pinned application is a plain row that offers "Unpin from Start".
    type("mai");
    // Row 0 is the top match of "mai", the pinned Mail shown as a plain row.
    view()->showRowMenu(0, QPoint(10, 10));
    EXPECT_EQ(view()->rowMenu()->actions()[0]->text(), QStringLiteral("Unpin from Start"));
    view()->rowMenu()->close();

    // In the Pinned section the row's own catcher answers the right click.
    QTest::keyClick(view()->searchField(), Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    RowCatcherView* catcher = view()->catcher(app("Mail").path);
    ASSERT_TRUE(catcher);
    // A right press on the catcher, not a call on the view, opens the catcher's own context menu.
    QTest::mousePress(catcher, Qt::RightButton, {}, {10, 10});
    // QPointer turns null if the menu is destroyed after its action runs, and the close that
    // follows checks it first.
    QPointer<QMenu> catcherMenu = catcher->contextMenu();
    ASSERT_TRUE(catcherMenu);
    ASSERT_EQ(catcherMenu->actions().size(), 1);
    EXPECT_EQ(catcherMenu->actions()[0]->text(), QStringLiteral("Unpin from Start"));
    catcherMenu->actions()[0]->trigger();
    if (catcherMenu) catcherMenu->close();
    EXPECT_TRUE(menu().launcherPins().pinnedPaths().isEmpty());
    EXPECT_TRUE(menu().isOpen()) << "the menu stays open through its own context menus";
}

TEST_F(StartMenuViewTest, PowerRowFollowsItsSettingAndSettingsOpensOnTheMenusDisplay) {
    // Each display handed to the settings callback is recorded, so the test can check both the
    // count and the value.
    std::vector<std::optional<platform::DisplayID>> opened;
    menu().setOpenSettings([&](std::optional<platform::DisplayID> d) { opened.push_back(d); });
    openLoaded();
    ASSERT_EQ(view()->powerButtons().size(), 5u);
    EXPECT_TRUE(view()->powerButtons()[0]->isVisibleTo(view()));
    // Changing the stored setting hides all five power buttons while the menu stays open, with no
    // reopening.
    platform::prefs::userDefaults().setBool(settings::keys::startMenuShowPowerRow, false);
    for (auto* b : view()->powerButtons()) EXPECT_FALSE(b->isVisibleTo(view()));
    EXPECT_TRUE(view()->settingsButton()->isVisibleTo(view()));
    EXPECT_EQ(view()->settingsButton()->x(), 360 - 8 - 32);  // at the right edge

    // The display the menu was presented on is taken before the click, because the menu closes
    // when the button is clicked.
    const auto display = menu().presentedScreenID();
    ASSERT_TRUE(display);
    view()->settingsButton()->click();
    EXPECT_FALSE(menu().isOpen());
    // Exactly one call was made, and it carried the menu's own display.
    EXPECT_EQ(opened, std::vector<std::optional<platform::DisplayID>>({display}));
}

TEST_F(StartMenuViewTest, LanguageSwitchesLiveAndTheTypedTextStays) {
    openLoaded();
    type("ma");
    // Switching the language preference updates the open view, and the field keeps its typed text.
    platform::prefs::userDefaults().setString(settings::keys::appLanguage, "simplifiedChinese");
    EXPECT_EQ(view()->searchField()->placeholderText(), QStringLiteral("搜索应用"));
    EXPECT_EQ(view()->searchField()->text(), QStringLiteral("ma"));
    EXPECT_EQ(view()->powerButtons()[0]->toolTip(), QStringLiteral("锁定屏幕"));
    key(Qt::Key_Backspace);
    // Two Backspaces empty "ma", which brings back the sectioned list, whose headers now carry the
    // new language.
    key(Qt::Key_Backspace);
    // Pinning while the menu is open adds the Pinned section at once.
    menu().launcherPins().toggle(app("Maps").path);
    EXPECT_EQ(rows().mid(0, 3), QStringList({"# 已固定", "Maps", "# 所有应用"}));
}

TEST_F(StartMenuViewTest, HoveringAPowerButtonHighlightsIt) {
    openLoaded();
    PowerButton* lock = view()->powerButtons()[0];
    // The local, scene and global positions are all (5, 5), a point inside the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(lock, &enter);
    EXPECT_TRUE(lock->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lock, &leave);
    EXPECT_FALSE(lock->isHovering());
}

// The panel gains and loses the activation at every opening; nothing in it
// looks different for that, so nothing is drawn again.
TEST_F(StartMenuViewTest, ActivationChangesRepaintNothing) {
    openLoaded();
    QWidget* panel = menu().panel();
    // Processing events first flushes the paints left over from opening, so the counter sees only
    // paints caused by activation.
    QApplication::processEvents();
    PaintCounter counter;
    QList<QWidget*> widgets = panel->findChildren<QWidget*>();
    // The panel itself is watched along with every widget inside it.
    widgets << panel;
    for (QWidget* w : widgets) counter.watch(w);
    // Every widget gets a deactivation and then an activation, the same pair that each opening
    // delivers.
    for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate})
        for (QWidget* w : widgets) {
            QEvent e(type);
            QApplication::sendEvent(w, &e);
        }
    // The events are processed before counting, because an update only queues its paint.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

// Some seconds after the last key the caret stops blinking in the search
// field only: the application's flash time, which every other text field
// blinks by, stays, and the idle field draws nothing more. The caret stays
// shown; a composition wakes it and holds the stop off, never turned read-only.
TEST_F(StartMenuViewTest, TheIdleCaretStopsBlinkingInTheSearchFieldOnly) {
    openLoaded();
    auto* field = view()->searchField();
    // The field's first QTimer child is taken as its idle timer, and the assertion fails if it has
    // none.
    auto* idle = field->findChild<QTimer*>();
    // The wait for focus comes first, since the caret blinks only in a focused field.
    ASSERT_TRUE(idle && QTest::qWaitFor([&] { return field->hasFocus(); }));
    struct ReadOnlyChanges : QObject {
        int seen = 0;
        // The comma operator adds one for each read-only change and then returns false, so every
        // event still reaches the field.
        bool eventFilter(QObject*, QEvent* e) override { return seen += e->type() == QEvent::ReadOnlyChange, false; }
    } readOnlyChanges;
    field->installEventFilter(&readOnlyChanges);
    // The application-wide flash time is read before the test starts, so it can be checked
    // afterwards as unchanged.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    type("a");
    const QImage blinkingShown = field->grab().toImage();  // a key press shows the caret
    // Restarting the idle timer at 1 ms makes the stop happen at once instead of after the real
    // idle time.
    idle->start(1);  // the idle time, shortened
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->isCaretBlinking(); }));
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash);
    // The steady caret must draw the same pixels as the blinking caret in its shown phase,
    // captured right after the key press.
    EXPECT_EQ(field->grab().toImage(), blinkingShown) << "the steady caret is not the blinking one, shown";
    QApplication::processEvents();  // the steady caret's own paint
    // Two ticks of the field's blink timer go by without a paint.
    struct Ticks : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override { return seen += e->type() == QEvent::Timer, false; }
    } ticks;
    for (QObject* child : field->children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0) child->installEventFilter(&ticks);
    PaintCounter counter;
    counter.watch(field);
    // The wait allows up to four flash times for two ticks to pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.seen >= 2; }, 4 * flash));
    EXPECT_EQ(counter.paints, 0) << "the caret still blinks";
    // Repainting the whole menu must still draw the field, and after that the caret blinks again.
    view()->update();
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "the menu's repaint left the field blank";
    EXPECT_TRUE(field->isCaretBlinking());
    idle->start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->isCaretBlinking(); }));
    // A preedit string "ni" stands for a composition in progress. It wakes the blink and restarts
    // the idle timer.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(field, &composing);
    EXPECT_TRUE(field->isCaretBlinking());
    EXPECT_TRUE(idle->isActive());
    idle->start(1);
    // The idle timer is left to fire during the composition, and the caret must keep blinking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !idle->isActive(); }));
    QApplication::processEvents();
    EXPECT_TRUE(field->isCaretBlinking()) << "stopped amid a composition";
    QInputMethodEvent committed;
    // Committing "你" adds it after the earlier "a", so the composition was never committed early.
    committed.setCommitString(QString::fromUtf8("你"));
    QApplication::sendEvent(field, &committed);
    EXPECT_EQ(field->text(), QString::fromUtf8("a你"));
    EXPECT_EQ(readOnlyChanges.seen, 0) << "the field turned read-only, which commits a composition";
    // With no composition, the idle stop works again, and the next typed key wakes the blink.
    idle->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field->isCaretBlinking(); }));
    type("b");
    EXPECT_TRUE(field->isCaretBlinking());
}

}  // namespace
