/*
 * Draws one task-strip button and routes its mouse input. setContent stores the item, settings and
 * sizes, resolves the label and icon, rewires the catcher through applyBridge and reports whether
 * the natural width changed. paintEvent then draws from that stored state alone. Click, menu and
 * drag callbacks reach the button only through QPointer guards, so a button deleted while the
 * catcher or a menu still holds them is skipped. The pin store's dragging identifier is shared
 * state: drag callbacks write it, setContent and refreshDragState read it, and retire clears it
 * when this button's drag ends with the button.
 */
#include "taskbar/task_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "core/localization.h"
#include "core/settings_model.h"
#include "platform/alerts.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "core/selection_color.h"
#include "taskbar/app_icon_provider.h"
#include "taskbar/bar_style.h"
#include "taskbar/bar_view.h"
#include "taskbar/label_fitting.h"
#include "taskbar/symbol_painter.h"
#include "windows/pin_store.h"
#include "windows/window_service.h"

namespace keys = settings::keys;

namespace {

// The label font size follows the raw bar-height setting, so measuring the width and painting must
// both go through this helper to agree.
QFont labelFont(const QString& barHeightRaw) {
    return bar_style::font(TaskStripLayout::labelFontSize(barHeightRaw));
}

QFont badgeFont() { return bar_style::font(9, QFont::DemiBold); }

// Scales the existing alpha rather than replacing it: a colour at alpha 0.5 with opacity 0.16 ends
// at 0.08.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor systemRed(platform::Appearance scheme) {
    return scheme == platform::Appearance::darkAqua ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

}  // namespace

// Reads the stored values on each call. setContent compares the result with its held copy, so a
// changed setting forces a redraw.
TaskButtonSettings TaskButtonSettings::read() {
    return TaskButtonSettings{
        settings::readBool(keys::clickActiveHides),
        settings::readBool(keys::showUnreadBadge),
        settings::readBool(keys::showRunningIndicator),
        settings::readString(keys::appearanceBarHeight),
        settings::readString(keys::appearanceSelectionColor),
    };
}

TaskButtonView::TaskButtonView(std::shared_ptr<WindowService> service, PinStore* pinStore,
                               MouseCatcher::Reorder onReorder, QWidget* parent)
    : QWidget(parent), service_(std::move(service)), pinStore_(pinStore), onReorder_(std::move(onReorder)) {
    setObjectName(QStringLiteral("TaskButton"));
    // Only the rounded rectangle is filled, and the rest of the strip-tall widget stays
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The catcher is a child of the button, so Qt deletes it with the button. It covers only
    // buttonRect, which setContent and resizeEvent set.
    catcher_ = new CatcherView(this);
}

TaskButtonView::~TaskButtonView() { retire(); }

// Runs at most once, whether from the strip or from the destructor. retired_ keeps a second call
// from touching the pin store again.
void TaskButtonView::retire() {
    if (retired_) return;
    retired_ = true;
    // Read before cancelPress, which ends the drag and would make isDragging report false.
    const bool wasDragging = catcher_->isDragging();
    catcher_->apply(MouseCatcher{});  // no callback reaches a button that is going away
    catcher_->cancelPress();
    // Clears the shared dragging identifier only when it still names this button's bundle, so a
    // drag another button started is left alone. Clearing here is needed because the empty
    // MouseCatcher just applied no longer carries onDragEnded.
    if (wasDragging && pinStore_ && item_.bundleID && pinStore_->draggingBundleID() == item_.bundleID)
        pinStore_->clearDragging();
}

double TaskButtonView::buttonHeight() const { return TaskStripLayout::buttonHeight(settings_.barHeightRaw); }

// The rectangle is naturalWidth_ wide and vertically centred, not the full widget. For example, a
// widget height of 40 and a button height of 28 give a top of 6.
QRectF TaskButtonView::buttonRect() const {
    const double h = buttonHeight();
    return QRectF(0, (height() - h) / 2.0, naturalWidth_, h);
}

QString TaskButtonView::labelText() const { return labelText_; }

bool TaskButtonView::setContent(const TaskButtonItem& item, double labelCap, bool showLabel, double iconSize,
                                const TaskButtonSettings& settings) {
    // Nothing drawn changed, so there is no repaint and no catcher rewiring. It returns false
    // because the width cannot have changed.
    if (hasContent_ && item == item_ && labelCap == labelCap_ && showLabel == showLabel_ && iconSize == iconSize_ &&
        settings == settings_)
        return false;
    // An icon comes from the pid while running and from the bundle otherwise, so only these three
    // fields decide whether it must be looked up again. The first call always loads.
    const bool iconSourceChanged = !hasContent_ || item.isRunning != item_.isRunning || item.pid != item_.pid ||
                                   item.bundleID != item_.bundleID;
    const bool bundleChanged = !hasContent_ || item.bundleID != item_.bundleID;
    hasContent_ = true;
    item_ = item;
    labelCap_ = labelCap;
    showLabel_ = showLabel;
    iconSize_ = iconSize;
    settings_ = settings;

    // The label is the item's own label, else the bundle's display name, else empty. The tooltip
    // and the measured width both follow this text.
    if (!item_.label.isEmpty())
        labelText_ = item_.label;
    else if (item_.bundleID)
        labelText_ = AppIconProvider::shared().displayName(*item_.bundleID);
    else
        labelText_.clear();
    setToolTip(labelText_);
    catcher_->setToolTip(labelText_);
    if (iconSourceChanged) reloadIcon();
    if (bundleChanged) {
        // Another application now: a drag of the old one ends with it.
        if (catcher_->isDragging()) catcher_->cancelPress();
    }
    // Rebuilt on every content change, because the bundle identifier captured in the bridge must
    // follow the current item.
    applyBridge();

    // Read fresh rather than carried over, because a new item may be the one the pin store already
    // names as dragged.
    const bool draggedNow = pinStore_ && pinStore_->draggingBundleID() && item_.bundleID &&
                            *pinStore_->draggingBundleID() == *item_.bundleID;
    dragged_ = draggedNow;

    // The width is recomputed even when only colours changed. The caller relays out the strip only
    // when true comes back.
    const int width = computeNaturalWidth();
    const bool widthChanged = width != naturalWidth_;
    naturalWidth_ = width;
    catcher_->setGeometry(buttonRect().toAlignedRect());
    update();
    return widthChanged;
}

// A pid of 0 is taken as a signal for every process. This only repaints, since paintEvent retries
// the icon while icon_ is empty.
void TaskButtonView::iconMayHaveArrived(std::int32_t pid) {
    if (!icon_ && item_.isRunning && (pid == 0 || pid == item_.pid)) update();
}

void TaskButtonView::refreshDragState() {
    const bool draggedNow = pinStore_ && pinStore_->draggingBundleID() && item_.bundleID &&
                            *pinStore_->draggingBundleID() == *item_.bundleID;
    // Repaints only on a change, so the strip can call this for every button whenever the dragged
    // identifier moves.
    if (draggedNow == dragged_) return;
    dragged_ = draggedNow;
    update();
}

// A running item uses the process icon, and a not-running item falls back to the bundle's icon.
// With neither, icon_ is emptied and the dashed placeholder is painted.
void TaskButtonView::reloadIcon() {
    if (item_.isRunning) {
        auto& provider = AppIconProvider::shared();
        icon_ = provider.icon(item_.pid);
        // The provider remembers a process without an icon and says when
        // one may have come; the next paint asks again.
        if (!icon_)
            connect(&provider, &AppIconProvider::iconMayHaveArrived, this, &TaskButtonView::iconMayHaveArrived,
                    Qt::UniqueConnection);
    } else if (item_.bundleID)
        icon_ = AppIconProvider::shared().iconForBundleID(*item_.bundleID);
    else
        icon_.reset();
}

// Mirrors paintEvent's layout so the measured width matches what is drawn. Example: with icon 18,
// label shown, text 40.3 wide and cap 30, the start is 16 + 18 = 34, then 34 + 5 + min(41, 30) =
// 69. A badge of 3 measuring 6.2 adds 5 + 7 + 8, giving 89.
int TaskButtonView::computeNaturalWidth() const {
    double w = (showLabel_ ? 8 : 5) * 2 + iconSize_;
    if (showLabel_) {
        const double text = QFontMetricsF(labelFont(settings_.barHeightRaw)).horizontalAdvance(labelText_);
        // A negative cap counts as 0, so the label then adds only the spacing.
        w += stackSpacing + std::min(std::ceil(text), std::max(0.0, labelCap_));
    }
    // A count of 0 or 1 shows no badge. The number is formatted in the current locale, exactly as
    // the painter formats it.
    if (item_.badge >= 2) {
        const QString count = currentLocale().toString(qlonglong(item_.badge));
        w += stackSpacing + std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(count)) + 8;
    }
    return int(std::ceil(w));
}

void TaskButtonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the catcher over the button rectangle, whose vertical position depends on the widget
    // height.
    catcher_->setGeometry(buttonRect().toAlignedRect());
}

void TaskButtonView::applyBridge() {
    // Every callback holds a QPointer, so one fired after the button is deleted does nothing and
    // its menus come back empty.
    QPointer<TaskButtonView> self(this);
    MouseCatcher bridge;
    bridge.onLeftClick = [self] {
        if (self) self->clickAction();
    };
    bridge.leftMenu = [self] { return self ? self->windowListEntries() : std::vector<TaskMenuAction>{}; };
    bridge.menu = [self] { return self ? self->contextMenuEntries() : std::vector<TaskMenuAction>{}; };
    bridge.dragBundleID = item_.bundleID;
    bridge.onReorder = onReorder_;
    // The pin store may be deleted before the catcher, and its QPointer turns a late drag callback
    // into a no-op.
    QPointer<PinStore> pins(pinStore_);
    // Copied at wiring time, so a drag reports the bundle the button showed when the bridge was
    // applied.
    const auto bundleID = item_.bundleID;
    bridge.onDragBegan = [pins, bundleID] {
        if (pins) pins->setDraggingBundleID(bundleID);
    };
    bridge.onDragEnded = [pins] {
        if (pins) pins->setDraggingBundleID(std::nullopt);
    };
    catcher_->apply(bridge);
}

void TaskButtonView::clickAction() {
    // The service publishes the click's outcome at once, and the strip gives
    // this button a new item (or retires it) while the click is handled.
    const TaskButtonItem item = item_;
    if (item.isRunning) {
        // Reads the setting at click time rather than from settings_. The local shared_ptr keeps
        // the service alive through the call.
        if (auto service = service_) service->handleClick(item, settings::readBool(keys::clickActiveHides));
        return;
    }
    if (!item.bundleID) return;
    // A not-running item without a bundle identifier has nothing to open.
    openNotRunning(*item.bundleID, labelText_, service_, pinStore_);
}

void TaskButtonView::openNotRunning(QString bundleID, QString displayName, std::shared_ptr<WindowService> service,
                                    PinStore* pinStore) {
    // The workspace is asked to launch only while the service runs and the bundle resolves to an
    // application location. Every other case falls through to the unpin offer.
    if (service && service->isRunning()) {
        if (const auto url = platform::workspace().urlForApplication(bundleID)) {
            platform::workspace().openApplication(*url, [](platform::OpenResult result) {
                // The completion may run off the main thread, so the beep is posted to the main
                // queue.
                if (!result.ok) platform::MainQueue::async([] { platform::alerts().beep(); });
            });
            return;
        }
    }
    // Without a pin store nothing is offered, and the open does nothing.
    if (pinStore) BarView::offerUnpinAfterOpenFailure(bundleID, displayName, *pinStore);
}

std::vector<TaskMenuAction> TaskButtonView::windowListEntries() const {
    // A window list is offered only for a running application item with at least two windows, the
    // same threshold the badge uses.
    if (item_.kind.isWindow() || !item_.isRunning || item_.badge < 2 || !service_) return {};
    return service_->windowMenuItems(item_.pid);
}

std::vector<TaskMenuAction> TaskButtonView::contextMenuEntries() const {
    std::vector<TaskMenuAction> entries;
    // Service entries come first, and the pin entry gets a separator only when it follows them.
    if (item_.isRunning && service_) entries = service_->menuItems(item_.kind);
    if (item_.bundleID && pinStore_) {
        const QString bundleID = *item_.bundleID;
        const bool pinned = pinStore_->pinnedBundleIDs().contains(bundleID);
        // A pin starts its application by its identifier once it has quit:
        // one the workspace cannot start that way (a program without a
        // desktop entry) would be a pin that can only fail.
        if (!pinned && !platform::workspace().urlForApplication(bundleID)) return entries;
        // The action toggles, so choosing it pins or unpins according to the state at that moment.
        // The label shows the state when the menu was built.
        QPointer<PinStore> pins(pinStore_);
        entries.push_back(TaskMenuAction{pinned ? tr_("Unpin") : tr_("Pin to taskbar"), !entries.empty(),
                                         [pins, bundleID] {
                                             if (pins) pins->togglePin(bundleID);
                                         }});
    }
    return entries;
}

void TaskButtonView::paintEvent(QPaintEvent*) {
    ++paintCount_;
    // paintCount_ rises even before any content exists, so tests count every paint request.
    if (!hasContent_) return;
    // The icon is looked up as the button is drawn: one that was missing
    // may have arrived since. The provider answers from its caches, a
    // process known to have none included.
    if (!icon_) reloadIcon();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The opacity applies to everything drawn after it, including the dots and the outline.
    if (item_.isDimmed) p.setOpacity(dimmedOpacity);

    const auto scheme = bar_style::currentAppearance();
    const auto palette = bar_style::palette(scheme);
    // An unrecognised raw selection colour falls back to blue.
    const auto selection = selection_color::color(
        fromRawValue<SelectionColor>(settings_.selectionColorRaw).value_or(SelectionColor::blue), scheme);
    // The dragged and active flags together choose the fill and outline colours.
    const auto style =
        TaskButtonStyle::colors(TaskButtonStyle::state(dragged_, item_.isActive), selection, palette.primary);

    const QRectF r = buttonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(style.fill);
    p.drawRoundedRect(r, cornerRadius, cornerRadius);

    // Icon, vertically centred, after the leading padding.
    const double pad = showLabel_ ? 8 : 5;
    const QRectF iconRect(r.left() + pad, r.center().y() - iconSize_ / 2.0, iconSize_, iconSize_);
    if (icon_ && !icon_->isNull())
        p.drawImage(iconRect, *icon_);
    else
        symbols::SymbolPainter::paint(p, QStringLiteral("app.dashed"), iconRect, palette.secondary);

    if (item_.hasUnread && settings_.showUnreadBadge) {
        // The centre sits 1.5 right of and 1.5 above the icon's top-right corner, so the dot
        // overhangs the icon. An outer 3.5 disc in the window background colour rings the 2.5 red
        // dot.
        const QPointF c(iconRect.right() - 3.5 + 2, iconRect.top() + 3.5 - 2);
        p.setBrush(palette.windowBackground);
        p.drawEllipse(c, 3.5, 3.5);
        p.setBrush(systemRed(scheme));
        p.drawEllipse(c, 2.5, 2.5);
    }
    if (item_.isPinned && item_.isRunning && settings_.showRunningIndicator) {
        // The layout helper derives the offset from the bar height and icon size. The dot's lower
        // edge lands at the icon's bottom plus that offset, so an offset of 0 makes it touch the
        // icon.
        const double offset = TaskStripLayout::runningDotOffset(
            TaskStripLayout::runningDotReferenceHeight(settings_.barHeightRaw), iconSize_);
        const QPointF c(iconRect.center().x(), iconRect.bottom() - 1.75 + offset);
        p.setBrush(palette.secondary);
        p.drawEllipse(c, 1.75, 1.75);
    }

    double x = iconRect.right() + stackSpacing;
    if (showLabel_) {
        const QFont font = labelFont(settings_.barHeightRaw);
        const QFontMetricsF fm(font);
        // Uses the same clamp as computeNaturalWidth, so the text box never exceeds the width
        // reserved for it.
        const double width = std::min(std::ceil(fm.horizontalAdvance(labelText_)), std::max(0.0, labelCap_));
        p.setFont(font);
        p.setPen(item_.isDimmed ? palette.secondary : palette.primary);
        // Text wider than the cap is cut with a trailing ellipsis.
        const QString shown = fm.elidedText(labelText_, Qt::ElideRight, width);
        p.drawText(QRectF(x, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += width + stackSpacing;
    }
    if (item_.badge >= 2) {
        const QFont font = badgeFont();
        const QFontMetricsF fm(font);
        const QString count = currentLocale().toString(qlonglong(item_.badge));
        // The capsule is 8 wider than the digits and 2 taller than the font line, with a radius of
        // half its height so the ends are round.
        const double w = std::ceil(fm.horizontalAdvance(count)) + 8;
        const double h = fm.height() + 2;
        const QRectF capsule(x, r.center().y() - h / 2.0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.16));
        p.drawRoundedRect(capsule, h / 2.0, h / 2.0);
        p.setFont(font);
        p.setPen(palette.primary);
        p.drawText(capsule, Qt::AlignCenter, count);
    }

    // The outline lies over the content.
    if (style.outline.alpha() > 0) {
        // Insetting by half the pen width keeps the whole stroke inside the button rectangle. A
        // width of 2 insets each edge by 1.
        const double half = style.outlineWidth / 2.0;
        p.setPen(QPen(style.outline, style.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
    }
}
