#include "platform/x11/x11_alerts.h"

#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include "platform/log.h"

namespace platform::x11 {
namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
        case AlertStyle::informational: return QMessageBox::Information;
        case AlertStyle::critical: return QMessageBox::Critical;
        case AlertStyle::warning: break;
    }
    return QMessageBox::Warning;
}

// The cancel button answers Escape, in either interface language.
bool isCancelTitle(const QString& title) {
    return title == QStringLiteral("Cancel") || title == QStringLiteral("取消");
}

// While an alert runs, every other window of ours is blocked: a press on
// the bar does nothing. Put behind another application's window, the alert
// would leave the bar looking dead with no reason shown, so a press on a
// blocked window of ours brings the alert forward, with the keyboard, as
// the one thing to answer first. It asks the manager as a pager does, with
// the press's own time, which no focus-stealing rule turns down. Sees Qt's
// events before Qt does (pointer presses come through XInput 2 where the
// server has it); the press itself still goes nowhere.
class BlockedPressWatch : public QAbstractNativeEventFilter {
public:
    BlockedPressWatch(QWidget& alert, std::shared_ptr<Connection> connection)
        : alert_(alert), conn_(std::move(connection)) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (const auto* ext = xcb_get_extension_data(x11->connection(), &xcb_input_id); ext && ext->present)
                xinputOpcode_ = ext->major_opcode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~BlockedPressWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    BlockedPressWatch(const BlockedPressWatch&) = delete;
    BlockedPressWatch& operator=(const BlockedPressWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(e);
            window = press->event;
            time = press->time;
        } else if ((e->response_type & 0x7f) == XCB_GE_GENERIC && xinputOpcode_ >= 0 &&
                   reinterpret_cast<const xcb_ge_generic_event_t*>(e)->extension == xinputOpcode_ &&
                   reinterpret_cast<const xcb_ge_generic_event_t*>(e)->event_type == XCB_INPUT_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_input_button_press_event_t*>(e);
            window = press->event;
            time = press->time;
        }
        if (window == XCB_WINDOW_NONE || !blocks(window)) return false;
        // After Qt's own handling of the press, which asks for a window of
        // ours that takes the focus (not the bar) to be activated: the
        // alert's request must be the later one.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alert = QPointer<QWidget>(&alert_), conn = conn_, time] {
                if (!alert || !alert->windowHandle() || QGuiApplication::modalWindow() != alert->windowHandle()) return;
                conn->askToActivate(xcb_window_t(alert->winId()), time);
                conn->flush();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    // Whether the window is one of ours that this alert keeps from its
    // input: not the alert, nor one shown as its own (the start menu over
    // it), nor a menu or tool tip; and only while this alert is the one
    // to answer, not one shown over it.
    bool blocks(xcb_window_t window) const {
        QWindow* alert = alert_.windowHandle();
        if (!alert || QGuiApplication::modalWindow() != alert) return false;
        for (QWindow* w : QGuiApplication::allWindows()) {
            if (!w->handle() || xcb_window_t(w->winId()) != window) continue;
            return w != alert && !alert->isAncestorOf(w) && w->type() != Qt::Popup && w->type() != Qt::ToolTip;
        }
        return false;
    }

    QWidget& alert_;
    std::shared_ptr<Connection> conn_;
    int xinputOpcode_ = -1;
};

}  // namespace

DialogAlerts::DialogAlerts(std::shared_ptr<Connection> connection) : conn_(std::move(connection)) {}

int DialogAlerts::runModal(const Alert& alert) {
    // Only a widget application on this X server can put a dialog in front of
    // the user; anywhere else (no widgets, an off-screen platform) nobody
    // would ever see it, so nobody answers.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QStringLiteral("xcb")) {
        platform::log(QStringLiteral("[Quorvel] 无法显示提示（没有窗口界面）：%1 %2")
                          .arg(alert.messageText, alert.informativeText));
        return alertNotAnswered;
    }
    QMessageBox box;
    box.setIcon(iconFor(alert.style));
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    // An alert without buttons still has the one every alert has.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        const auto role = i == 0                      ? QMessageBox::AcceptRole
                          : isCancelTitle(titles.at(i)) ? QMessageBox::RejectRole
                                                        : QMessageBox::ActionRole;
        QPushButton* b = box.addButton(titles.at(i), role);
        buttons.push_back(b);
        if (i == 0) box.setDefaultButton(b);
        if (role == QMessageBox::RejectRole) box.setEscapeButton(b);
    }
    if (titles.size() == 1) box.setEscapeButton(buttons.front());
    box.raise();
    box.activateWindow();
    {
        BlockedPressWatch watch(box, conn_);
        box.exec();
    }
    QAbstractButton* chosen = box.clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == chosen) return alertFirstButtonReturn + int(i);
    return alertNotAnswered;
}

void DialogAlerts::beep() {
    // The bell at the user's base volume.
    xcb_bell(conn_->xcb(), 0);
    conn_->flush();
}

}  // namespace platform::x11
