#include "platform/x11/x11_system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPalette>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <set>
#include <cmath>
#include <cstdlib>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/x11/x11_icons.h"

namespace platform::x11 {
namespace {

constexpr std::uint32_t allDesktops = 0xffffffffu;
// Qt's own window-type property: the type it sets when it (re)applies flags.
const char* const qtWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int qtDockType = 0x000004;
constexpr int qtPopupMenuType = 0x000200;
const char* const announcedProperty = "_quorvel_panel_announced";
const char* const reframeProperty = "_quorvel_panel_reframe";
const char* const strutProperty = "_quorvel_panel_strut";
const char* const placedProperty = "_quorvel_popup_placed";
const char* const focusBeforeProperty = "_quorvel_popup_focus_before";
const char* const activationsBeforeProperty = "_quorvel_popup_activations_before";
const char* const returnsFocusProperty = "_quorvel_popup_returns_focus";
const char* const grabsKeyboardProperty = "_quorvel_popup_grabs_keyboard";
const char* const grabTriesProperty = "_quorvel_popup_grab_tries";

// Every strip a panel of ours reserved in this run. Kept after the panel is
// hidden or rebuilt: a usable area is given back only where it stops exactly
// at such a strip, which a hidden panel's strip no longer does, and a bar
// being rebuilt must not see its own strip as lost space for a moment.
std::mutex reservedMutex;
std::vector<Rect>& reservedAreas() {
    static std::vector<Rect> areas;
    return areas;
}

void noteReserved(const Rect& area) {
    std::lock_guard lock(reservedMutex);
    auto& areas = reservedAreas();
    if (std::find(areas.begin(), areas.end(), area) != areas.end()) return;
    if (areas.size() >= 64) areas.erase(areas.begin());
    areas.push_back(area);
}

// Whether a menu of Qt's own (a row's context menu) is shown: it holds
// Qt's keyboard grab, which the popup must not take from it.
bool qtMenuOpen() {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWindow* w) { return w->isVisible() && w->type() == Qt::Popup; });
}

}  // namespace

// The reply turn is taken for each look alone, never over the sleeps between
// them: every other wait on the connection would queue behind those.
void withdraw(Connection& conn, xcb_window_t w) {
    xcb_connection_t* c = conn.xcb();
    xcb_unmap_window(c, w);
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = conn.root();
    unmap.window = w;
    xcb_send_event(c, 0, conn.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&unmap));
    conn.flush();
    const xcb_atom_t stateAtom = conn.atoms().wmState;
    auto released = [&] {
        auto treeCookie = xcb_query_tree(c, w);
        auto stateCookie = xcb_get_property(c, 0, w, stateAtom, stateAtom, 0, 1);
        auto turn = conn.replyTurn();
        auto tree = xcb_query_tree_reply(c, treeCookie, nullptr);
        auto state = xcb_get_property_reply(c, stateCookie, nullptr);
        turn.unlock();
        const bool onRoot = tree && tree->parent == conn.root();
        const bool managed = state && xcb_get_property_value_length(state) >= 4 &&
                             *static_cast<const std::uint32_t*>(xcb_get_property_value(state)) != 0;
        std::free(tree);
        std::free(state);
        return onRoot && (stateAtom == XCB_ATOM_NONE || !managed);
    };
    QElapsedTimer waited;
    waited.start();
    while (!released() && waited.elapsed() < 500 && !conn.isBroken()) QThread::msleep(5);
}

std::array<std::uint32_t, 12> strutFor(const Rect& panel, const Rect& display, const Rect& root) {
    std::array<std::uint32_t, 12> v{};
    if (panel.isEmpty() || root.isEmpty()) return v;
    auto clampTo = [](double x, double hi) { return std::uint32_t(std::clamp(std::lround(x), 0L, long(hi))); };
    const double startX = panel.minX(), endX = panel.maxX() - 1;
    if (panel.maxY() >= display.maxY() && panel.minY() > display.minY()) {
        v[3] = clampTo(root.maxY() - panel.minY(), root.height());  // bottom
        v[10] = clampTo(startX, root.width());
        v[11] = clampTo(endX, root.width());
    } else if (panel.minY() <= display.minY() && panel.maxY() < display.maxY()) {
        v[2] = clampTo(panel.maxY() - root.minY(), root.height());  // top
        v[8] = clampTo(startX, root.width());
        v[9] = clampTo(endX, root.width());
    }
    return v;
}

void releaseStartUpMemory() { ::malloc_trim(0); }

std::vector<Rect> ownReservedAreas() {
    std::lock_guard lock(reservedMutex);
    return reservedAreas();
}

bool isPanelWindowFlags(int windowFlags) {
    const Qt::WindowFlags f = Qt::WindowFlags::fromInt(windowFlags);
    return (f & Qt::WindowType_Mask) == Qt::Tool && f.testFlag(Qt::FramelessWindowHint) &&
           f.testFlag(Qt::WindowStaysOnTopHint) && f.testFlag(Qt::WindowDoesNotAcceptFocus);
}

// On the event thread: configure notifications of our own panels and frame
// changes of our own windows, handed to the main thread.
class X11Application::Watcher : public EventListener {
public:
    Watcher(std::shared_ptr<Connection> conn, std::weak_ptr<X11Application*> owner)
        : conn_(std::move(conn)), owner_(std::move(owner)) {
        conn_->addListener(this);
    }
    ~Watcher() override { conn_->removeListener(this); }
    void watch(xcb_window_t window, bool watched) {
        {
            std::lock_guard lock(mutex_);
            if (watched)
                windows_.insert(window);
            else
                windows_.erase(window);
        }
        if (watched) {
            conn_->watchWindow(window);
            conn_->flush();
        }
    }
    // Raises the window once something first covers it: a manager that took
    // over stacks the panels it makes of its own over the docks it found as
    // it started (icewm's task bar covered the lower half of the bar), and
    // may make them after it took ours in. Looked at as it restacks while
    // it starts.
    void raiseWhenCovered(xcb_window_t window) {
        std::lock_guard lock(mutex_);
        raise_.insert(window);
        raiseUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
    void windowManagerChanged() override {
        conn_->postToMain([owner = owner_] {
            if (auto self = owner.lock()) (*self)->panelsToNewManager();
        });
    }
    void xEvent(const xcb_generic_event_t* event) override {
        const std::uint8_t type = event->response_type & 0x7f;
        xcb_window_t window = XCB_WINDOW_NONE;
        bool frame = false;
        if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (p->window == conn_->root() && (p->atom == conn_->ewmh()->_NET_CLIENT_LIST_STACKING ||
                                               p->atom == conn_->ewmh()->_NET_WORKAREA))
                raiseCovered();
        }
        if (type == XCB_CONFIGURE_NOTIFY) {
            window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (p->atom != conn_->ewmh()->_NET_FRAME_EXTENTS) return;
            window = p->window;
            frame = true;
        } else {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (!windows_.count(window)) return;
        }
        conn_->postToMain([owner = owner_, window, frame] {
            if (auto self = owner.lock()) {
                if (frame)
                    (*self)->ownFrameChanged(window);
                else
                    (*self)->ownWindowConfigured(window);
            }
        });
    }

private:
    // Whether a window stacked above the top-level window that holds
    // `window` overlaps it. Asked on the event thread, which waits for the
    // server meanwhile: only in the seconds after another manager took over,
    // at its restacks, so the stacking read is the one the event announced.
    // The waits take the reply turn as any other, and a holder of the turn
    // holds it over its own replies alone, never over a wait for an event;
    // when the server goes the replies fail at once, and the hang-up watcher
    // reports the loss whatever this thread is doing.
    bool covered(xcb_window_t window) {
        xcb_connection_t* c = conn_->xcb();
        auto turn = conn_->replyTurn();
        auto rectOf = [c](xcb_window_t w, xcb_window_t root) -> std::optional<QRect> {
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
            std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr), &std::free);
            if (!g || !t) return std::nullopt;
            return QRect(t->dst_x, t->dst_y, g->width, g->height);
        };
        const auto own = rectOf(window, conn_->root());
        xcb_window_t top = window;
        for (;;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> up(
                xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &std::free);
            if (!up || up->parent == XCB_WINDOW_NONE) return false;
            if (up->parent == conn_->root()) break;
            top = up->parent;
        }
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, conn_->root()), nullptr), &std::free);
        if (!own || !tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        bool above = false;
        for (int i = 0; i < count; ++i) {
            if (children[i] == top) {
                above = true;
                continue;
            }
            if (!above) continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
            if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
            if (auto r = rectOf(children[i], conn_->root()); r && r->intersects(*own)) return true;
        }
        return false;
    }
    void raiseCovered() {
        std::set<xcb_window_t> pending;
        {
            std::lock_guard lock(mutex_);
            if (std::chrono::steady_clock::now() > raiseUntil_) raise_.clear();
            pending = raise_;
        }
        for (auto w : pending) {
            if (!covered(w)) continue;
            {
                std::lock_guard lock(mutex_);
                raise_.erase(w);
            }
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(conn_->xcb(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            conn_->flush();
        }
    }

    std::shared_ptr<Connection> conn_;
    std::weak_ptr<X11Application*> owner_;
    std::mutex mutex_;
    std::set<xcb_window_t> windows_;
    std::set<xcb_window_t> raise_;
    std::chrono::steady_clock::time_point raiseUntil_;
};

bool isPopupPanelWindowFlags(int windowFlags) {
    const Qt::WindowFlags f = Qt::WindowFlags::fromInt(windowFlags);
    return (f & Qt::WindowType_Mask) == Qt::Tool && f.testFlag(Qt::FramelessWindowHint) &&
           f.testFlag(Qt::WindowStaysOnTopHint) && !f.testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Watches our own windows: a panel gets its type before it is mapped and is
// announced to the window manager once it is shown.
class X11Application::Filter : public QObject {
public:
    explicit Filter(X11Application* owner) : owner_(owner) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        // The desktop's palette changed (a light/dark switch, a new theme).
        if (object == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            owner_->notify();
            return false;
        }
        auto* window = qobject_cast<QWindow*>(object);
        if (window && event->type() == QEvent::Show) owner_->noteShown(window);
        if (window && event->type() == QEvent::Hide && window->type() == Qt::Popup) owner_->regrabKeyboard();
        if (window && isPopupPanelWindowFlags(int(window->flags()))) {
            if (event->type() == QEvent::PlatformSurface &&
                static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceCreated)
                owner_->preparePopup(window);
            else if (event->type() == QEvent::Expose && window->isVisible() &&
                     !window->property(placedProperty).toBool())
                owner_->placePopup(window);
            else if (event->type() == QEvent::Hide)
                owner_->releasePopup(window);
            return false;
        }
        if (!window || !isPanelWindowFlags(int(window->flags()))) return false;
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            owner_->preparePanel(window);
        } else if (event->type() == QEvent::Show) {
            // Reserved before the map, so windows make room for the bar as
            // the manager takes it in, not once it has drawn (the expose
            // checks the strip again where the manager put the bar). Qt
            // maps on its own connection: ours is carried out first.
            owner_->reservePanelArea(window, true);
            owner_->conn_->sync();
        } else if (event->type() == QEvent::Expose && window->isVisible() &&
                   !window->property(announcedProperty).toBool()) {
            owner_->announcePanel(window);
            owner_->reservePanelArea(window, true);
            if (owner_->releaseTimer_) owner_->releaseTimer_->start();
        } else if (event->type() == QEvent::Hide) {
            window->setProperty(announcedProperty, false);
            window->setProperty(reframeProperty, false);
            owner_->reservePanelArea(window, false);
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                    event->type() == QEvent::ScreenChangeInternal) &&
                   window->isVisible()) {
            owner_->reservePanelArea(window, true);
        } else if (event->type() == QEvent::PlatformSurface &&
                   static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                       QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            window->setProperty(strutProperty, QVariant());
            owner_->forgetPanel(window);
        }
        return false;
    }

private:
    X11Application* owner_;
};

X11Application::X11Application(std::shared_ptr<Connection> connection, std::function<void()> quit)
    : conn_(std::move(connection)), quit_(std::move(quit)) {
    if (auto* app = QCoreApplication::instance()) {
        filter_ = std::make_unique<Filter>(this);
        app->installEventFilter(filter_.get());
        // Once the bars are up and quiet, what only the start-up (or the
        // rebuild of the bars) needed goes; every panel shown restarts the wait.
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            releaseTimer_ = std::make_unique<QTimer>();
            releaseTimer_->setSingleShot(true);
            releaseTimer_->setInterval(int(startUpSettleSeconds * 1000));
            QObject::connect(releaseTimer_.get(), &QTimer::timeout, [] { releaseStartUpMemory(); });
        }
    }
    self_ = std::make_shared<X11Application*>(this);
    std::weak_ptr<X11Application*> weak = self_;
    watcher_ = std::make_unique<Watcher>(conn_, weak);
    // Called on the main thread, where the application is destroyed too.
    xsettings_ = std::make_unique<XSettingsWatcher>(conn_, [weak] {
        if (auto self = weak.lock()) {
            (*self)->followIconTheme();
            (*self)->notify();
        }
    });
    prepareIconLookup();
    followIconTheme();
}

X11Application::~X11Application() {
    watcher_.reset();
    xsettings_.reset();
    self_.reset();
    if (auto* app = QCoreApplication::instance(); app && filter_) app->removeEventFilter(filter_.get());
}

void X11Application::preparePanel(QWindow* window) {
    window->setProperty(qtWindowTypeProperty, qtDockType);
    // Only a window of the same X server can be changed with our connection.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    const xcb_window_t w = xcb_window_t(window->winId());
    auto* e = conn_->ewmh();
    // Set on the unmapped window, so the manager takes it as it manages it.
    xcb_atom_t dock = e->_NET_WM_WINDOW_TYPE_DOCK;
    xcb_change_property(conn_->xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_change_property(conn_->xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // A bar never takes the keyboard (Qt says so in WM_HINTS), so it does not
    // offer to take the focus either: Qt lists WM_TAKE_FOCUS for every
    // window, and a manager that honours it (awesome) made the bar active on
    // a click, the keyboard going to no window. Rewritten on Qt's own
    // connection, after Qt's list and before its map.
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* qt = x11->connection();
        const auto atoms = internAtoms(qt, {QByteArrayLiteral("WM_PROTOCOLS"), QByteArrayLiteral("WM_TAKE_FOCUS")});
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> listed(
            xcb_get_property_reply(qt, xcb_get_property(qt, 0, w, atoms[0], XCB_ATOM_ATOM, 0, 16), nullptr),
            &std::free);
        if (listed && atoms[1] != XCB_ATOM_NONE) {
            const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(listed.get()));
            std::vector<xcb_atom_t> kept(first, first + xcb_get_property_value_length(listed.get()) / 4);
            if (std::erase(kept, atoms[1]) > 0) {
                xcb_change_property(qt, XCB_PROP_MODE_REPLACE, w, atoms[0], XCB_ATOM_ATOM, 32,
                                    std::uint32_t(kept.size()), kept.data());
                xcb_flush(qt);
            }
        }
    }
#endif
    // No round trip here: the one as the panel is shown carries these out
    // before Qt's map, which comes on Qt's own connection.
    // The manager's moves of the panel come as configure notifications; the
    // strip it reserves is checked again on each.
    panels_[w] = window;
    watcher_->watch(w, true);
}

void X11Application::preparePopup(QWindow* window) {
    // A popup panel (the start menu) is shown outside the manager's care from
    // its first map, as menus are: every manager leaves it where it opens and
    // none decorates, tiles or focuses it behind its back. One the manager
    // took first and that had to be withdrawn again handed the activation to
    // the window beneath, which read as another application being chosen.
    window->setProperty(qtWindowTypeProperty, qtPopupMenuType);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    const xcb_window_t w = xcb_window_t(window->winId());
    const std::uint32_t overrideRedirect = 1;
    xcb_change_window_attributes(conn_->xcb(), w, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // For compositors, which draw a menu's shadow and fade by its type.
    xcb_atom_t popupMenu = conn_->ewmh()->_NET_WM_WINDOW_TYPE_POPUP_MENU;
    xcb_change_property(conn_->xcb(), XCB_PROP_MODE_REPLACE, w, conn_->ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM,
                        32, 1, &popupMenu);
    // Carried out before Qt's map, which comes on Qt's own connection: on a
    // busy server the map could otherwise reach the manager first.
    conn_->sync();
    // The keyboard goes back while the popup still holds it, before Qt
    // unmaps it (the hide event comes after): focus lost with the window
    // falls to the root, and a manager mends that from its own idea of the
    // focused window (xfwm4 puts it on none), racing the focus given back.
    if (!window->property(returnsFocusProperty).toBool()) {
        window->setProperty(returnsFocusProperty, true);
        QObject::connect(window, &QWindow::visibleChanged, window,
                         [weak = std::weak_ptr<X11Application*>(self_), window](bool visible) {
                             if (auto self = weak.lock(); self && !visible) (*self)->returnFocus(window);
                         });
    }
}

void X11Application::placePopup(QWindow* window) {
    window->setProperty(placedProperty, true);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    // Where the keyboard was, to give it back should the popup come to hold
    // the focus (Qt gives it one as a menu of its own closes over it).
    const xcb_window_t w = xcb_window_t(window->winId());
    xcb_get_input_focus_reply_t* before = nullptr;
    {
        auto turn = conn_->replyTurn();
        before = xcb_get_input_focus_reply(conn_->xcb(), xcb_get_input_focus(conn_->xcb()), nullptr);
    }
    if (before && before->focus != w) window->setProperty(focusBeforeProperty, quint32(before->focus));
    std::free(before);
    window->setProperty(activationsBeforeProperty, quint64(conn_->activationsAsked()));
    // No manager gives the focus to a window outside its care. The popup
    // takes the keyboard as menus do, by a grab on Qt's own connection (the
    // presses come to Qt), and leaves the input focus where it was: a focus
    // change of ours would be dated now, newer than the event time a manager
    // (i3, jwm) gives its own next one, which the server then refuses; the
    // window chosen in the menu stayed without the keyboard, and it fell to
    // the root as the popup went. The grab ends with the popup's unmap.
    grabKeyboard(window);
}

void X11Application::grabKeyboard(QWindow* window) {
    if (window->setKeyboardGrabEnabled(true)) {
        window->setProperty(grabsKeyboardProperty, true);
        return;
    }
    // Another client holds the keyboard (a manager's key binding, a shortcut
    // daemon): tried again for a short while, as menus do, and never by a
    // focus change of ours, which would outdate the manager's next one.
    auto* retry = window->findChild<QTimer*>(QStringLiteral("keyboardGrabRetry"), Qt::FindDirectChildrenOnly);
    if (!retry) {
        retry = new QTimer(window);
        retry->setObjectName(QStringLiteral("keyboardGrabRetry"));
        retry->setInterval(10);
        QObject::connect(retry, &QTimer::timeout, window, [window, retry] {
            const int left = retry->property(grabTriesProperty).toInt() - 1;
            retry->setProperty(grabTriesProperty, left);
            if (!window->isVisible() || left <= 0 || qtMenuOpen()) {
                retry->stop();
            } else if (window->setKeyboardGrabEnabled(true)) {
                window->setProperty(grabsKeyboardProperty, true);
                retry->stop();
            }
        });
    }
    retry->setProperty(grabTriesProperty, 100);  // a second
    retry->start();
}

void X11Application::releasePopup(QWindow* window) {
    window->setProperty(placedProperty, false);
    returnFocus(window);
    window->setProperty(grabsKeyboardProperty, false);
}

void X11Application::regrabKeyboard() {
    // A menu of Qt's own (a row's context menu) takes the keyboard grab over
    // from the popup that opened it and lets go of it as it closes: the
    // keyboard then went back to the input focus, another application's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<X11Application*>(self_)] {
            auto self = weak.lock();
            if (!self) return;
            if (qtMenuOpen()) return;  // Qt's grab passed on to the menu still open
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->isVisible() && w->property(grabsKeyboardProperty).toBool())
                    (*self)->grabKeyboard(w);
        },
        Qt::QueuedConnection);
}

void X11Application::returnFocus(QWindow* window) {
    const QVariant before = window->property(focusBeforeProperty);
    window->setProperty(focusBeforeProperty, QVariant());
    const bool activatedMeanwhile =
        window->property(activationsBeforeProperty).toULongLong() != conn_->activationsAsked();
    if (!before.isValid() || activatedMeanwhile || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    // The keyboard goes back where it was, unless the person already chose
    // another window: by the press that closed the popup, or in it (an
    // application opened from the menu, whose activation the manager may not
    // have carried out yet; the focus given back would be newer and win).
    // The popup takes the keyboard by a grab and moves no focus: one on no
    // window is not its doing, and a focus change dated now would outdate
    // the manager's.
    const xcb_window_t w = xcb_window_t(window->winId());
    xcb_get_input_focus_reply_t* now = nullptr;
    {
        auto turn = conn_->replyTurn();
        now = xcb_get_input_focus_reply(conn_->xcb(), xcb_get_input_focus(conn_->xcb()), nullptr);
    }
    const bool stillOurs = now && now->focus == w;
    std::free(now);
    const xcb_window_t back = xcb_window_t(before.toUInt());
    if (!stillOurs || back == XCB_WINDOW_NONE || back == XCB_INPUT_FOCUS_POINTER_ROOT) return;
    const WindowInfo info = conn_->windowInfo(back);
    if (!info.exists || !info.viewable) return;
    xcb_set_input_focus(conn_->xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, back, XCB_CURRENT_TIME);
    conn_->flush();
}

void X11Application::forgetPanel(QWindow* window) {
    for (auto it = panels_.begin(); it != panels_.end();)
        if (it->second == window) {
            watcher_->watch(it->first, false);
            it = panels_.erase(it);
        } else {
            ++it;
        }
}

void X11Application::ownWindowConfigured(xcb_window_t window) {
    auto it = panels_.find(window);
    if (it == panels_.end()) return;
    QWindow* panel = it->second;
    if (!panel->isVisible() || !panel->property(announcedProperty).toBool()) return;
    reservePanelArea(panel, true);
    keepFrameOnScreen(panel, window);
}

void X11Application::keepFrameOnScreen(QWindow* panel, xcb_window_t window) {
    // A manager that frames docks (fvwm's stock configuration gives them a
    // title bar) may leave the frame hanging over the display's edge: the
    // panel moves so its whole frame is on its display, as the manager keeps
    // other panels' frames there.
    const WindowInfo info = conn_->windowInfo(window);
    const FrameExtents d = info.decoration;
    QScreen* screen = panel->screen();
    if (!info.exists || !screen || (d.top == 0 && d.bottom == 0)) return;
    const double dpr = panel->devicePixelRatio();
    const QRect g = screen->geometry();
    const double top = g.y() * dpr, bottom = (g.y() + g.height()) * dpr;
    const Rect f = info.frame();
    if (f.height() > bottom - top) return;
    double shift = 0;
    if (f.maxY() > bottom + 0.5)
        shift = bottom - f.maxY();
    else if (f.minY() < top - 0.5)
        shift = top - f.minY();
    if (shift == 0) return;
    // Qt maps its windows with static gravity: the position asked for is the client's own.
    const std::int32_t y = std::int32_t(std::lround(info.clientArea.minY() + shift));
    const std::uint32_t value = std::uint32_t(y);
    xcb_configure_window(conn_->xcb(), window, XCB_CONFIG_WINDOW_Y, &value);
    conn_->flush();
}

void X11Application::panelsToNewManager() {
    for (auto& [w, window] : panels_)
        if (window->isVisible()) watcher_->raiseWhenCovered(w);
}

void X11Application::remanage(xcb_window_t window) {
    withdraw(*conn_, window);
    xcb_map_window(conn_->xcb(), window);
    conn_->flush();
}

void X11Application::ownFrameChanged(xcb_window_t window) {
    if (auto panel = panels_.find(window); panel != panels_.end() && panel->second->isVisible()) {
        QWindow* w = panel->second;
        if (w->property(reframeProperty).toBool() && conn_->windowInfo(window).decoration.isFramed()) {
            w->setProperty(reframeProperty, false);
            remanage(window);
            return;
        }
        keepFrameOnScreen(w, window);
    }
    auto it = frameFollowers_.find(window);
    if (it == frameFollowers_.end()) return;
    auto changed = it->second;  // the callback may stop following
    changed();
}

void X11Application::followFrame(QWindow* window, std::function<void()> changed) {
    if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    const xcb_window_t w = xcb_window_t(window->winId());
    if (!changed) {
        frameFollowers_.erase(w);
        if (!panels_.count(w)) watcher_->watch(w, false);
        return;
    }
    frameFollowers_[w] = std::move(changed);
    watcher_->watch(w, true);
    // A manager that knows the frame it will give says so before the window
    // is mapped (EWMH), so the first placement already has it.
    if (!window->isVisible()) {
        conn_->sendRootMessage(w, conn_->ewmh()->_NET_REQUEST_FRAME_EXTENTS, 0);
        conn_->flush();
    }
    QObject::connect(window, &QObject::destroyed, [weak = std::weak_ptr<X11Application*>(self_), w] {
        if (auto self = weak.lock()) {
            (*self)->frameFollowers_.erase(w);
            if (!(*self)->panels_.count(w)) (*self)->watcher_->watch(w, false);
        }
    });
}

std::optional<QMargins> X11Application::frameMargins(QWindow* window) {
    if (!window || !window->isVisible() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return std::nullopt;
    const WindowInfo info = conn_->windowInfo(xcb_window_t(window->winId()));
    const FrameExtents d = info.decoration;
    if (!info.exists || (d.left == 0 && d.right == 0 && d.top == 0 && d.bottom == 0)) return std::nullopt;
    const double dpr = window->devicePixelRatio();
    auto points = [dpr](int v) { return int(std::lround(v / dpr)); };
    return QMargins(points(d.left), points(d.top), points(d.right), points(d.bottom));
}

void X11Application::moveToCurrentDesktop(QWindow* window) {
    if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    const xcb_window_t w = xcb_window_t(window->winId());
    const std::uint32_t current = conn_->currentDesktop();
    const WindowInfo info = conn_->windowInfo(w);
    if (!info.exists || !info.desktop || *info.desktop == current || *info.desktop == allDesktops) return;
    // Asked of the manager (EWMH); it moves the window and updates the property.
    conn_->sendRootMessage(w, conn_->ewmh()->_NET_WM_DESKTOP, current, sourcePager);
    conn_->flush();
}

void X11Application::announcePanel(QWindow* window) {
    window->setProperty(announcedProperty, true);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    const xcb_window_t w = xcb_window_t(window->winId());
    auto* e = conn_->ewmh();
    // Qt marks every tool window transient for its client leader as it maps
    // it, and a manager can take a transient dock for a dialog (awesome
    // gives it a title bar and keeps it off the edge). A bar is a dock and
    // nothing else: the hint goes, and a panel the manager framed for it is
    // withdrawn and mapped again (ICCCM), to be managed as the dock it is.
    xcb_get_property_reply_t* transient = nullptr;
    {
        auto turn = conn_->replyTurn();
        transient = xcb_get_property_reply(
            conn_->xcb(), xcb_get_property(conn_->xcb(), 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
    }
    const bool wasTransient = transient && xcb_get_property_value_length(transient) > 0;
    std::free(transient);
    if (wasTransient) {
        xcb_delete_property(conn_->xcb(), w, XCB_ATOM_WM_TRANSIENT_FOR);
        if (conn_->windowInfo(w).decoration.isFramed())
            remanage(w);
        else
            // On a busy machine the manager may state the frame it chose only
            // after this: it is remanaged then.
            window->setProperty(reframeProperty, true);
    }
    conn_->sendRootMessage(w, e->_NET_WM_DESKTOP, allDesktops, sourcePager);
    conn_->sendRootMessage(w, e->_NET_WM_STATE, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_STICKY,
                           e->_NET_WM_STATE_SKIP_TASKBAR, sourcePager);
    conn_->sendRootMessage(w, e->_NET_WM_STATE, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_SKIP_PAGER,
                           e->_NET_WM_STATE_ABOVE, sourcePager);
    conn_->flush();
}

void X11Application::reservePanelArea(QWindow* window, bool shown) {
    QRect g = window->geometry();
    const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
    if (!onX) {
        if (shown) noteReserved(Rect(g.x(), g.y(), g.width(), g.height()));
        return;
    }
    if (shown) {
        // A bar sits along the bottom edge of its display, and its strip
        // follows that display and edge, never a passing position: Qt can
        // take a configure notification relative to the manager's frame for
        // the window's place (a fresh panel then reads as at the top left),
        // a manager can hold the frame at the origin for a moment as it
        // shows the window again, or move a dock where it likes. The X
        // server knows where the window is now; where neither that nor Qt's
        // geometry is on a display's bottom edge, the strip already reserved
        // stays, and the next configure notification checks again.
        auto bottomEdgeScreen = [](const QRect& r) -> QScreen* {
            for (QScreen* screen : QGuiApplication::screens()) {
                const QRect d = screen->geometry();
                if (r.bottom() == d.bottom() && r.left() >= d.left() && r.right() <= d.right()) return screen;
            }
            return nullptr;
        };
        QRect atX = g;
        auto turn = conn_->replyTurn();
        auto cookie = xcb_translate_coordinates(conn_->xcb(), xcb_window_t(window->winId()), conn_->root(), 0, 0);
        auto* r = xcb_translate_coordinates_reply(conn_->xcb(), cookie, nullptr);
        turn.unlock();
        if (r) {
            const double dpr = window->devicePixelRatio();
            atX.moveTopLeft(QPoint(int(std::lround(r->dst_x / dpr)), int(std::lround(r->dst_y / dpr))));
            std::free(r);
        }
        if (bottomEdgeScreen(atX)) {
            g = atX;
        } else if (!bottomEdgeScreen(g)) {
            const QVariantList reserved = window->property(strutProperty).toList();
            if (std::any_of(reserved.begin(), reserved.end(), [](const QVariant& v) { return v.toUInt() != 0; }))
                return;
            // Nothing reserved yet: the bottom of the display Qt puts it on.
            const QRect d = window->screen() ? window->screen()->geometry() : g;
            g = QRect(std::clamp(g.x(), d.left(), std::max(d.left(), d.right() + 1 - g.width())),
                      d.bottom() + 1 - g.height(), std::min(g.width(), d.width()), g.height());
        }
        noteReserved(Rect(g.x(), g.y(), g.width(), g.height()));
    }
    std::array<std::uint32_t, 12> values{};
    if (shown) {
        const double dpr = window->devicePixelRatio();
        QScreen* screen = QGuiApplication::screenAt(g.center());
        if (!screen) screen = window->screen();
        const QRect d = screen ? screen->geometry() : g;
        auto device = [dpr](const QRect& r) {
            return Rect(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr);
        };
        values = strutFor(device(g), device(d), conn_->rootGeometry());
    }
    // Written only when the values change: every write makes the manager
    // recompute the work area and reshape maximised windows.
    QVariantList key;
    for (auto v : values) key.push_back(v);
    if (window->property(strutProperty).toList() == key) return;
    window->setProperty(strutProperty, key);
    const xcb_window_t w = xcb_window_t(window->winId());
    auto* e = conn_->ewmh();
    xcb_change_property(conn_->xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, 12,
                        values.data());
    // The older four-value form, for managers that know only that one.
    xcb_change_property(conn_->xcb(), XCB_PROP_MODE_REPLACE, w, e->_NET_WM_STRUT, XCB_ATOM_CARDINAL, 32, 4,
                        values.data());
    conn_->flush();
}

void X11Application::setActivationPolicy(ActivationPolicy policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

ActivationPolicy X11Application::activationPolicy() {
    std::lock_guard lock(mutex_);
    return policy_;
}

void X11Application::noteShown(QWindow* window) {
    if (!window->isTopLevel()) return;
    std::erase_if(shown_, [window](const QPointer<QWindow>& w) { return !w || w == window; });
    shown_.emplace_back(window);
}

void X11Application::activateIgnoringOtherApps() {
    // X11 has no active application, only an active window: the one of ours
    // shown last that may take the focus (never a bar), which is the one the
    // caller is bringing up. Another of ours (an open settings window) would
    // take the focus from it, and a menu that loses the focus closes.
    auto takesFocus = [](QWindow* w) {
        return w && w->isVisible() && !isPanelWindowFlags(int(w->flags())) &&
               !(w->flags() & Qt::WindowDoesNotAcceptFocus);
    };
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (takesFocus(*it)) {
            (*it)->requestActivate();
            return;
        }
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (takesFocus(w)) {
            w->requestActivate();
            return;
        }
}

void X11Application::setAppearance(std::optional<Appearance> appearance) {
    {
        std::lock_guard lock(mutex_);
        if (appearance_ == appearance) return;
        appearance_ = appearance;
    }
    notify();
}

std::optional<Appearance> X11Application::appearance() {
    std::lock_guard lock(mutex_);
    return appearance_;
}

Appearance X11Application::effectiveAppearance() {
    if (auto a = appearance()) return *a;
    if (auto dark = xsettings_->look().dark) return *dark ? Appearance::darkAqua : Appearance::aqua;
    // The desktop's palette: a dark window background means a dark desktop.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::darkAqua : Appearance::aqua;
}

bool X11Application::reduceMotion() { return xsettings_->look().reduceMotion; }

QColor X11Application::accentColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

int X11Application::addObserver(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    int token = next_++;
    observers_[token] = std::move(callback);
    return token;
}

void X11Application::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void X11Application::followIconTheme() {
    // Application icons come from the theme the desktop names; Qt's own
    // platform theme may not know it.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    const QString theme = xsettings_ ? xsettings_->look().iconTheme : QString();
    if (!theme.isEmpty() && theme != QIcon::themeName()) {
        QIcon::setThemeName(theme);
        prepareIconLookup();  // the background's icon look-ups follow too
    }
}

void X11Application::notify() {
    std::vector<std::function<void()>> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& [t, cb] : observers_) targets.push_back(cb);
    }
    for (auto& cb : targets)
        if (cb) cb();
}

void X11Application::terminate() {
    if (quit_) {
        quit_();
        return;
    }
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
}

}  // namespace platform::x11
