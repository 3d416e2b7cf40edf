#pragma once
// The start menu's search field: one line of text that takes the keyboard
// focus as soon as the menu shows it, reports every edit, and turns Down, Up,
// Return and Escape into start-menu actions instead of editing. Those four
// keys, pressed without a modifier, are always consumed, also while an action
// is not set; with a modifier they edit as in any field.
#include <QLineEdit>
#include <QTimer>
#include <functional>

class QProxyStyle;

class StartSearchField : public QLineEdit {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> onChangeText;
        std::function<void()> onMoveDown;
        std::function<void()> onMoveUp;
        std::function<void()> onSubmit;
        std::function<void()> onCancel;
    };

    // Seconds after the last key press (or the focus) that the caret stops blinking.
    static constexpr double caretBlinkSeconds = 10.0;

    explicit StartSearchField(QWidget* parent = nullptr);
    ~StartSearchField() override;
    bool isCaretBlinking() const { return !blinkStopped_; }
    // Copies the actions in (every update copies them again).
    void setActions(Actions actions) { actions_ = std::move(actions); }
    // Looks the placeholder up again in the language chosen now; the typed text stays.
    void updatePlaceholder();
    // Text colours of the appearance in effect now.
    void applyColors();
    // Asks for the keyboard focus on a later turn of the main queue, once the
    // field is in a window.
    void requestFocusSoon();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stopBlinking();
    // Lets the line edit blink (and draw) again, and counts the idle time anew.
    void wake();
    void resumeBlinking();
    Actions actions_;
    QTimer blinkTimeout_;
    // While stopped, the line edit's own caret is drawn zero wide (through
    // the field's style) and the field draws a steady one in its place.
    bool blinkStopped_ = false;
    QProxyStyle* caretStyle_ = nullptr;
    // An input method's composition is open: its caret is the input method's.
    bool composing_ = false;
};
