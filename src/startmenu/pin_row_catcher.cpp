/*
 * A transparent widget laid over one start-menu row turns mouse input into that row's actions. A
 * left click launches, a right click offers unpin, and a left drag beyond `dragThreshold` reorders
 * pins. During a drag, `rowUnderPointer` climbs from the widget under the pointer to the nearest
 * catcher to find the target row and its vertical middle. `setRow` supplies the path and actions;
 * a catcher without a path neither reorders nor serves as a target.
 */
#include "startmenu/pin_row_catcher.h"

#include <QMenu>
#include <QMouseEvent>
#include <cmath>

#include "core/localization.h"

RowCatcherView::RowCatcherView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RowCatcherView"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without mouse tracking, move events arrive only while a button is held.
    setMouseTracking(false);
}

void RowCatcherView::setRow(std::optional<QString> path, Actions actions) {
    path_ = std::move(path);
    actions_ = std::move(actions);
}

std::optional<RowCatcherView::RowHit> RowCatcherView::rowUnderPointer(QWidget* window, QPoint windowPos) {
    if (!window) return std::nullopt;
    // Climbs from the deepest widget under the point; the first catcher found decides, and the
    // walk stops at the window itself. Example: a catcher at window y 200 with height 40 gives
    // `midY` 220.
    for (QWidget* w = window->childAt(windowPos); w; w = w->parentWidget()) {
        auto* catcher = qobject_cast<RowCatcherView*>(w);
        if (!catcher) {
            if (w == window) break;
            continue;
        }
        if (!catcher->path_) return std::nullopt;
        const QRect r(catcher->mapTo(window, QPoint(0, 0)), catcher->size());
        return RowHit{*catcher->path_, r.top() + r.height() / 2.0};
    }
    return std::nullopt;
}

void RowCatcherView::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted so it never reaches the widgets below the row.
    event->accept();
    if (event->button() == Qt::RightButton) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(tr_("Unpin from Start"), this, &RowCatcherView::unpin);
        menu_ = menu;
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    mouseDownPoint_ = event->position();
    didDrag_ = false;
}

void RowCatcherView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!path_ || !actions_.onReorder || !mouseDownPoint_) return;
    const QPointF p = event->position();
    // Window coordinates, y growing downwards: moving up makes y smaller.
    const double y = event->scenePosition().y();
    if (!didDrag_) {
        // The threshold is measured as |dx| + |dy| in local coordinates: a move of 3 across and 2
        // down counts as 5.
        const double distance = std::abs(p.x() - mouseDownPoint_->x()) + std::abs(p.y() - mouseDownPoint_->y());
        if (distance <= dragThreshold) return;  // still a click
        didDrag_ = true;
        lastDragY_ = y;
        // Each action runs from a copy: what it changes rebuilds the rows,
        // which give this catcher new actions (or none) while it runs.
        if (auto began = actions_.onDragBegan) began();
        // Checked again because `onDragBegan` may have rebuilt the rows and cleared this catcher's
        // path or actions.
        if (!path_ || !actions_.onReorder) return;
    }
    const double previous = lastDragY_.value_or(y);
    lastDragY_ = y;
    const double dy = y - previous;
    const auto target = rowUnderPointer(window(), event->scenePosition().toPoint());
    if (!target || target->path == *path_) return;
    // Reorder once the pointer has crossed the row's middle in the direction it moves.
    const bool movingUpAboveMiddle = dy < 0 && y < target->midY;
    const bool movingDownBelowMiddle = dy > 0 && y > target->midY;
    if (movingUpAboveMiddle || movingDownBelowMiddle) {
        auto reorder = actions_.onReorder;
        // The path is copied because the reorder may reset `path_` while it runs.
        const QString dragged = *path_;
        reorder(dragged, target->path);
    }
}

void RowCatcherView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // A drag always ends with `onDragEnded`, wherever the button is released; a click launches
    // only when the press began here and the release is inside the widget.
    if (didDrag_) {
        didDrag_ = false;
        mouseDownPoint_.reset();
        lastDragY_.reset();
        if (auto ended = actions_.onDragEnded) ended();
        return;
    }
    const bool click = mouseDownPoint_ && rect().contains(event->position().toPoint());
    mouseDownPoint_.reset();
    lastDragY_.reset();
    if (!click) return;
    if (auto launch = actions_.onLaunch) launch();
}

void RowCatcherView::unpin() {
    if (auto unpin = actions_.onUnpin) unpin();
}
