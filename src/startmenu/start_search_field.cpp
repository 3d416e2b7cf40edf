#include "startmenu/start_search_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include "core/localization.h"
#include "platform/dispatch.h"
#include "startmenu/start_menu_view.h"
#include "taskbar/bar_style.h"

namespace {

// The application's style, except that while the field holds its caret
// steady the line edit's own blinking caret is drawn zero wide.
class CaretStyle : public QProxyStyle {
public:
    CaretStyle(const bool& steady, QObject* owner) : QProxyStyle(QApplication::style()->name()), steady_(steady) {
        setParent(owner);  // outlives the widget's own clean-up, which still reads its style
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth && steady_) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    const bool& steady_;
};

}  // namespace

StartSearchField::StartSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("StartSearchField"));
    caretStyle_ = new CaretStyle(blinkStopped_, this);
    setStyle(caretStyle_);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColors();
    setFont(bar_style::font(15));
    updatePlaceholder();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (actions_.onChangeText) actions_.onChangeText(text);
    });
    // What changes the field's look wakes it first: a stopped field takes
    // no updates.
    connect(this, &QLineEdit::textChanged, this, [this] { wake(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { wake(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { wake(); });
    blinkTimeout_.setParent(this);  // among the field's children, where a test finds it
    blinkTimeout_.setSingleShot(true);
    blinkTimeout_.setInterval(int(caretBlinkSeconds * 1000));
    connect(&blinkTimeout_, &QTimer::timeout, this, [this] { stopBlinking(); });
}

StartSearchField::~StartSearchField() = default;

// Like GTK's text fields, the caret stops blinking (and stays shown) some
// seconds after the last key press: an idle open menu then repaints nothing.
// The field draws itself once more with a steady caret of its own in place
// of the line edit's, then takes no updates, so the line edit's blink goes
// on unseen; anything that changes the field's look, and any repaint of the
// menu beneath it (which would otherwise leave it blank), wakes it first.
// The editing and input-method state are never touched (turning the field
// read-only commits an input method's composition), nor is the
// application's flash time, which every other text field blinks by. While
// an input method composes, the caret is its business and keeps blinking.
void StartSearchField::stopBlinking() {
    if (!hasFocus() || blinkStopped_ || composing_ || QGuiApplication::styleHints()->cursorFlashTime() <= 0) return;
    blinkStopped_ = true;
    repaint();
    setUpdatesEnabled(false);
    if (parentWidget()) parentWidget()->installEventFilter(this);
}

void StartSearchField::resumeBlinking() {
    if (!blinkStopped_) return;
    blinkStopped_ = false;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    setUpdatesEnabled(true);  // repaints the whole field, with the line edit's caret
}

void StartSearchField::wake() {
    resumeBlinking();
    if (hasFocus()) blinkTimeout_.start();
}

bool StartSearchField::eventFilter(QObject* watched, QEvent* event) {
    // Woken before the menu paints under it, the field is drawn in the same pass.
    if (blinkStopped_ && watched == parentWidget() && event->type() == QEvent::Paint &&
        static_cast<QPaintEvent*>(event)->region().intersects(geometry()))
        wake();
    return QLineEdit::eventFilter(watched, event);
}

void StartSearchField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!blinkStopped_) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    if (hasSelectedText() && !style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this)) return;
    // Where and as the line edit draws its caret: 5 pixels into its cursor
    // rectangle, from the rectangle's top as tall as the text's line (a
    // fallback font for Chinese reaches further), inverting what lies below.
    QTextLayout layout(displayText(), font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QRect around = cursorRect();
    QPainter painter(this);
    if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRectF(around.left() + 5, around.top(),
                            caretStyle_->baseStyle()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this),
                            line.ascent() + line.descent()),
                     palette().text());
}

void StartSearchField::inputMethodEvent(QInputMethodEvent* event) {
    // Composing is typing, though its keys never reach keyPressEvent.
    composing_ = !event->preeditString().isEmpty();
    wake();
    QLineEdit::inputMethodEvent(event);
}

void StartSearchField::changeEvent(QEvent* event) {
    wake();  // a new palette, font or style draws anew
    QLineEdit::changeEvent(event);
}

void StartSearchField::resizeEvent(QResizeEvent* event) {
    wake();
    QLineEdit::resizeEvent(event);
}

void StartSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    blinkTimeout_.start();
}

void StartSearchField::focusOutEvent(QFocusEvent* event) {
    blinkTimeout_.stop();
    resumeBlinking();
    QLineEdit::focusOutEvent(event);
}

void StartSearchField::applyColors() {
    const auto colors = bar_style::currentPalette();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, colors.primary);
    pal.setColor(QPalette::PlaceholderText, colors.secondary);
    setPalette(start_menu_palette::sameWhenInactive(pal));
}

void StartSearchField::updatePlaceholder() {
    wake();
    setPlaceholderText(tr_("Search apps"));
}

void StartSearchField::requestFocusSoon() {
    QPointer<StartSearchField> self(this);
    platform::MainQueue::async([self] {
        if (!self || !self->window() || !self->isVisible()) return;
        self->setFocus(Qt::OtherFocusReason);
    });
}

namespace {

// Only the plain keys are menu commands; with Shift, Control, Alt or Meta
// they stay text editing (selecting, moving to the start or the end). The
// keypad's own Enter and arrows are plain keys too.
bool isMenuCommand(const QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: return true;
        default: return false;
    }
}

}  // namespace

void StartSearchField::keyPressEvent(QKeyEvent* event) {
    wake();
    if (!isMenuCommand(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    std::function<void()> action;
    switch (event->key()) {
        case Qt::Key_Down: action = actions_.onMoveDown; break;
        case Qt::Key_Up: action = actions_.onMoveUp; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: action = actions_.onSubmit; break;
        case Qt::Key_Escape: action = actions_.onCancel; break;
        default: break;
    }
    event->accept();
    if (action) action();
}

bool StartSearchField::event(QEvent* event) {
    // Escape and the arrows must reach keyPressEvent, not a shortcut.
    if (event->type() == QEvent::ShortcutOverride && isMenuCommand(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}
