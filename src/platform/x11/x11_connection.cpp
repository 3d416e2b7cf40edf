/*
 * Owns one xcb connection and what is shared over it: interned atoms, a cache of client windows
 * and root properties, listeners and two threads. The event thread marks caches stale under
 * mutex_, refreshes the client set when _NET_CLIENT_LIST changes, hands the event to every
 * listener under dispatchMutex_, and bumps the change counter last. Readers on other threads fill
 * caches with batched requests under replyTurn and store a result only when no event bumped that
 * entry meanwhile. A watcher thread polls the socket for hang-up; the loss goes once to a
 * process-wide handler. Waits sleep on eventCv_, which each event wakes.
 */
#include "platform/x11/x11_connection.h"

#include <xcb/xcb_icccm.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/x11/x11_client_groups.h"
#include "platform/x11/x11_window_properties.h"

namespace platform::x11 {
namespace {

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

using Clock = std::chrono::steady_clock;

// Clamped to 0..60 s, so a negative wait means look once: 0.5 gives now plus 500 ms, 120 gives now
// plus 60 s.
Clock::time_point deadlineAfter(double seconds) {
    seconds = std::clamp(seconds, 0.0, 60.0);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The 32-bit items of a property reply; empty for another format.
std::vector<std::uint32_t> cardinals(const xcb_get_property_reply_t* r) {
    // The value length is in bytes, so dividing by 4 counts items; a missing reply or an 8- or
    // 16-bit property gives an empty vector.
    if (!r || r->format != 32) return {};
    int n = xcb_get_property_value_length(r) / 4;
    auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    return std::vector<std::uint32_t>(v, v + std::max(0, n));
}

}  // namespace

// Adds the frame extents and takes back the invisible shadow: client (100,50) 800x600 with frame
// left 2, right 2, top 30, bottom 2 and no shadow gives (98,20) 804x632.
Rect visibleFrame(const Rect& clientArea, const FrameExtents& d, const FrameExtents& s) {
    return Rect(clientArea.origin.x - d.left + s.left, clientArea.origin.y - d.top + s.top,
                clientArea.size.width + d.left + d.right - s.left - s.right,
                clientArea.size.height + d.top + d.bottom - s.top - s.bottom);
}

// Inverse of visibleFrame's size: 804x632 with the same extents gives 800x600 again.
Size clientSizeFor(const Size& visibleSize, const FrameExtents& d, const FrameExtents& s) {
    return Size{visibleSize.width - d.left - d.right + s.left + s.right,
                visibleSize.height - d.top - d.bottom + s.top + s.bottom};
}

bool WindowInfo::hasState(xcb_atom_t atom) const {
    // XCB_ATOM_NONE never matches, so an atom the server failed to intern is never reported as
    // present.
    return atom != XCB_ATOM_NONE && std::find(state.begin(), state.end(), atom) != state.end();
}
bool WindowInfo::hasType(xcb_atom_t atom) const {
    return atom != XCB_ATOM_NONE && std::find(types.begin(), types.end(), atom) != types.end();
}

namespace {
std::mutex& lostHandlerMutex() {
    static auto* m = new std::mutex;  // never destroyed: event threads may outlive statics
    return *m;
}
std::function<void()>& lostHandler() {
    static auto* h = new std::function<void()>;
    return *h;
}
}  // namespace

// reportLost copies the handler under the same lock and calls it outside, so a handler may replace
// itself without deadlock.
void Connection::setConnectionLostHandler(std::function<void()> handler) {
    std::lock_guard lock(lostHandlerMutex());
    lostHandler() = std::move(handler);
}

// Every request goes out before any reply is read, one round trip for the batch; a failed intern
// leaves XCB_ATOM_NONE at the same index, so the result lines up with names.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<QByteArray>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const QByteArray& name : names)
        cookies.push_back(xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto& cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.push_back(r ? r->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

std::shared_ptr<Connection> Connection::open(const QString& displayName, QString* error) {
    std::shared_ptr<Connection> c(new Connection());
    // A failed setUp leaves no event thread, so the destructor only releases what setUp got as far
    // as making.
    if (!c->setUp(displayName, error)) return nullptr;
    return c;
}

bool Connection::setUp(const QString& displayName, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QByteArray name = displayName.toLocal8Bit();
    const char* envDisplay = std::getenv("DISPLAY");
    // xcb_connect would read DISPLAY itself; checking it here gives a clearer error than a failed
    // connect.
    if (name.isEmpty() && (!envDisplay || !*envDisplay)) return fail(QStringLiteral("DISPLAY is not set"));
    conn_ = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber_);
    if (!conn_ || xcb_connection_has_error(conn_)) {
        if (conn_) xcb_disconnect(conn_);
        conn_ = nullptr;
        return fail(QStringLiteral("cannot connect to the X display %1")
                        .arg(name.isEmpty() ? QString::fromLocal8Bit(envDisplay) : displayName));
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    // screenNumber_ from xcb_connect picks the root; a number past the server's screens fails
    // instead of reading beyond the list.
    for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return fail(QStringLiteral("the X display has no screen %1").arg(screenNumber_));
    root_ = it.data->root;

    // Every atom in one round trip, ours with the EWMH ones: the bars wait
    // for the connection.
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
    // Interned while the EWMH requests are still outstanding, so both sets of replies share the
    // wait.
    const std::pair<xcb_atom_t*, const char*> own[] = {
        {&atoms_.utf8String, "UTF8_STRING"},
        {&atoms_.wmChangeState, "WM_CHANGE_STATE"},
        {&atoms_.wmState, "WM_STATE"},
        {&atoms_.wmProtocols, "WM_PROTOCOLS"},
        {&atoms_.windowOpacity, "_NET_WM_WINDOW_OPACITY"},
        {&atoms_.gtkFrameExtents, "_GTK_FRAME_EXTENTS"},
        {&atoms_.gtkApplicationId, "_GTK_APPLICATION_ID"},
        {&atoms_.wakeUp, "_QUORVEL_WAKE_UP"},
        {&atoms_.clientLeader, "WM_CLIENT_LEADER"},
        {&atoms_.kdeDesktopFile, "_KDE_NET_WM_DESKTOP_FILE"},
        {&atoms_.bamfDesktopFile, "_BAMF_DESKTOP_FILE"},
    };
    std::vector<QByteArray> names;
    for (const auto& [atom, name] : own) names.emplace_back(name);
    const auto interned = internAtoms(conn_, names);
    for (std::size_t i = 0; i < std::size(own); ++i) *own[i].first = interned[i];
    if (!cookies || !xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr))
        return fail(QStringLiteral("cannot intern the EWMH atoms"));
    // Tells the destructor the EWMH structure needs wiping.
    ewmhReady_ = true;

    char host[256] = {};
    // The zeroed buffer and size minus one keep a truncated name terminated; hostName_ later
    // decides whether a WM_CLIENT_MACHINE names this machine.
    if (gethostname(host, sizeof host - 1) == 0) hostName_ = QString::fromLocal8Bit(host);

    // A private window that only carries the wake-up message to our own
    // thread, and the server's time when a property of it changes.
    wakeWindow_ = xcb_generate_id(conn_);
    // Input-only and 1x1 off screen at (-10,-10): never seen, yet its property changes and client
    // messages reach our event thread.
    const std::uint32_t wakeMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &wakeMask);
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Root property changes carry the client lists, active window, desktops and manager check that
    // the caches and handle react to.
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(conn_);

    // Filled before the event thread starts, so the first events find clients_ and cache_ ready
    // and every client is already watched.
    refreshClients();
    // The manager present at start-up; managerTookOver reports only a different one later.
    managerCheck_ = answeringManagerCheck();
    thread_ = std::thread([this] { eventLoop(); });
    // The watcher runs only when the pipe exists; otherwise hang-up is noticed only when
    // xcb_wait_for_event returns null.
    if (::pipe2(watchWake_, O_CLOEXEC) == 0) watcher_ = std::thread([this] { watchForHangUp(); });
    return true;
}

void Connection::setApplicationKey(ApplicationKey key) {
    std::lock_guard lock(mutex_);
    applicationKey_ = std::move(key);
}

// Prefixes keep the two kinds of key apart, and lowercasing makes WM_CLASS classes differing only
// in case one key; empty when neither property is set.
QString Connection::defaultApplicationKey(const WindowInfo& info) {
    if (!info.gtkApplicationId.isEmpty()) return QStringLiteral("gtk:") + info.gtkApplicationId;
    if (!info.wmClassClass.isEmpty()) return QStringLiteral("class:") + info.wmClassClass.toLower();
    return {};
}

Connection::~Connection() {
    // xcb_wait_for_event blocks, so a client message to the wake window wakes it; stopping_ set
    // first makes the loop drop that event and exit. On the event thread itself, when the last
    // reference goes inside a callback, joining would deadlock, so it detaches.
    if (thread_.joinable()) {
        stopping_ = true;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = wakeWindow_;
        ev.type = atoms_.wakeUp;
        xcb_send_event(conn_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(conn_);
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // Before the socket closes: the watcher polls it.
    if (watcher_.joinable()) {
        stopping_ = true;
        const char wake = 1;
        // Retried on EINTR; the byte makes poll's second descriptor readable and the watcher
        // returns.
        while (::write(watchWake_[1], &wake, 1) < 0 && errno == EINTR) {
        }
        if (std::this_thread::get_id() == watcher_.get_id())
            watcher_.detach();
        else
            watcher_.join();
    }
    for (int fd : watchWake_)
        if (fd >= 0) ::close(fd);
    // Windows no other connection holds are no application any more.
    ApplicationGroups::shared().leaveAll(this);
    // Torn down last, after both threads have stopped using the connection.
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (conn_) xcb_disconnect(conn_);
}

bool Connection::isBroken() const {
    // The acquire pairs with the watcher's release, so a hang-up seen there is seen here.
    return !conn_ || hungUp_.load(std::memory_order_acquire) || xcb_connection_has_error(conn_);
}
bool Connection::isEventThread() const { return std::this_thread::get_id() == thread_.get_id(); }

Rect Connection::rootGeometry() const {
    auto turn = replyTurn();
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, root_), nullptr));
    if (!g) return Rect();
    return Rect(0, 0, g->width, g->height);
}

// Ends on stopping_ or when libxcb returns null for a dead connection; reportLost does nothing in
// the first case.
void Connection::eventLoop() {
    while (!stopping_) {
        xcb_generic_event_t* ev = xcb_wait_for_event(conn_);
        if (!ev) break;  // the connection is gone
        // Events that arrive after stopping_ is set are freed unhandled.
        if (!stopping_) handle(ev);
        std::free(ev);
    }
    reportLost();
}

void Connection::watchForHangUp() {
    // Only the peer's hang-up is asked for: what there is to read stays for
    // libxcb. A live server never half-closes a connection.
    pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLRDHUP, 0}, {watchWake_[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        // A byte on the pipe, a poll error or shutdown ends the watch without reporting a loss.
        if (n < 0 || fds[1].revents != 0 || stopping_) return;
        if (fds[0].revents != 0) break;
    }
    // Release pairs with the acquire in isBroken.
    hungUp_.store(true, std::memory_order_release);
    reportLost();
}

void Connection::reportLost() {
    {
        std::lock_guard lock(mutex_);
        // Waiters wake and find isBroken true instead of sleeping until their deadline.
        ++eventSerial_;
    }
    eventCv_.notify_all();
    // The event thread and the watcher may both get here; exchange lets only the first call the
    // handler, and none does during our own shutdown.
    if (stopping_ || lostReported_.exchange(true)) return;
    std::function<void()> handler;
    {
        std::lock_guard lock(lostHandlerMutex());
        handler = lostHandler();
    }
    if (handler) handler();
}

// The properties readWindows asks for, one for one: a change of any of them invalidates a cached
// WindowInfo.
bool Connection::isWindowInfoAtom(xcb_atom_t atom) const {
    const xcb_atom_t atoms[] = {ewmh_._NET_WM_PID,         XCB_ATOM_WM_CLIENT_MACHINE,  ewmh_._NET_WM_DESKTOP,
                                ewmh_._NET_WM_STATE,       ewmh_._NET_WM_WINDOW_TYPE,   ewmh_._NET_WM_ALLOWED_ACTIONS,
                                ewmh_._NET_FRAME_EXTENTS,  atoms_.gtkFrameExtents,      ewmh_._NET_WM_NAME,
                                XCB_ATOM_WM_NAME,          XCB_ATOM_WM_CLASS,           atoms_.gtkApplicationId,
                                XCB_ATOM_WM_TRANSIENT_FOR, atoms_.windowOpacity,     atoms_.clientLeader,
                                XCB_ATOM_WM_HINTS};
    return std::find(std::begin(atoms), std::end(atoms), atom) != std::end(atoms);
}

// Under mutex_: marks what the event changed as stale.
void Connection::invalidate(const xcb_generic_event_t* event) {
    // Counting the change makes a read that began earlier keep its result out of the cache.
    auto staleGeometry = [this](xcb_window_t w) {
        if (auto it = cache_.find(w); it != cache_.end()) {
            it->second.geometryValid = false;
            ++it->second.changes;
        }
    };
    switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // Counted for every window, cached or not: waitForConfigure compares against these
            // counts.
            ++configureCounts_[e->window];
            staleGeometry(e->window);
            break;
        }
        case XCB_MAP_NOTIFY: staleGeometry(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window); break;
        case XCB_UNMAP_NOTIFY: staleGeometry(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window); break;
        case XCB_REPARENT_NOTIFY:
            staleGeometry(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            // A destroyed window loses both its count and its cache entry, so a reused id starts
            // fresh.
            configureCounts_.erase(e->window);
            cache_.erase(e->window);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == root_) {
                auto stale = [](auto& slot) {
                    slot.valid = false;
                    ++slot.changes;
                };
                // Only the four cached root values; _NET_CLIENT_LIST and the manager check are
                // handled in handle.
                if (e->atom == ewmh_._NET_CLIENT_LIST_STACKING) stale(stacking_);
                else if (e->atom == ewmh_._NET_ACTIVE_WINDOW) stale(active_);
                else if (e->atom == ewmh_._NET_CURRENT_DESKTOP) stale(desktop_);
                else if (e->atom == ewmh_._NET_NUMBER_OF_DESKTOPS) stale(desktopCount_);
            } else if (isWindowInfoAtom(e->atom)) {
                if (auto it = cache_.find(e->window); it != cache_.end()) {
                    it->second.propertiesValid = false;
                    ++it->second.changes;
                }
            }
            break;
        }
        default: break;
    }
}

void Connection::handle(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    bool clientListChanged = false;
    {
        std::lock_guard lock(mutex_);
        invalidate(event);
        if (type == XCB_PROPERTY_NOTIFY) {
            auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Read here under the lock, acted on below outside it, since reading the list is a
            // round trip.
            clientListChanged = e->window == root_ && e->atom == ewmh_._NET_CLIENT_LIST;
            // Only the time asked for: nothing of the desktop changed.
            if (e->window == wakeWindow_) {
                ++stampsSeen_;
                stamp_ = e->time;
                ++eventSerial_;
                eventCv_.notify_all();
                return;
            }
        }
    }
    // Outside mutex_ because answeringManagerCheck makes round trips.
    const bool managerChanged = type == XCB_PROPERTY_NOTIFY &&
                                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom ==
                                    ewmh_._NET_SUPPORTING_WM_CHECK &&
                                managerTookOver();
    std::vector<xcb_window_t> added, removed;
    if (clientListChanged) {
        auto now = readClientList();
        std::set<xcb_window_t> fresh(now.begin(), now.end());
        {
            std::lock_guard lock(mutex_);
            for (auto w : fresh)
                if (!clients_.count(w)) added.push_back(w);
            for (auto w : clients_)
                if (!fresh.count(w)) removed.push_back(w);
        }
        // Watched before anyone can read them through the cache, so no
        // change after the first read goes unnoticed.
        for (auto w : added) watchWindow(w);
        // One flush for all new masks before the cache entries appear.
        if (!added.empty()) flush();
        {
            std::lock_guard lock(mutex_);
            for (auto w : added) cache_[w] = CachedWindow{};
            for (auto w : removed) {
                cache_.erase(w);
                // A window leaving the client list leaves its application group too.
                ApplicationGroups::shared().leave(this, w);
            }
            clients_ = std::move(fresh);
            clientOrder_ = std::move(now);
        }
    }
    // Held across listener calls, so removeListener from another thread waits for a dispatch in
    // progress to finish.
    std::lock_guard dispatch(dispatchMutex_);
    std::vector<EventListener*> targets;
    {
        std::lock_guard lock(mutex_);
        ++eventSerial_;
        // A copy: a listener added during dispatch receives the next event, not this one.
        targets = listeners_;
    }
    eventCv_.notify_all();
    for (auto* l : targets) {
        // Per listener the client changes come first, then a manager change, then the raw event.
        if (!added.empty() || !removed.empty()) l->clientsChanged(added, removed);
        if (managerChanged) l->windowManagerChanged();
        l->xEvent(event);
    }
    // Last, so that a reader who sees the new count also sees what the
    // event changed, in the caches and in every listener.
    count(targets);
}

// Bumped before listeners' counted, so each sees the new count.
void Connection::count(const std::vector<EventListener*>& targets) {
    changes_.fetch_add(1, std::memory_order_acq_rel);
    for (auto* l : targets) l->counted();
}

void Connection::noteChange() {
    std::unique_lock<std::mutex> dispatch;
    // Off the event thread it waits for any dispatch to end; on it the lock is skipped, since a
    // call from a listener runs while handle already holds it.
    if (!isEventThread()) dispatch = std::unique_lock(dispatchMutex_);
    std::vector<EventListener*> targets;
    {
        std::lock_guard lock(mutex_);
        targets = listeners_;
    }
    count(targets);
}

void Connection::addListener(EventListener* listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
}

void Connection::removeListener(EventListener* listener) {
    std::unique_lock<std::mutex> dispatch;
    // Same rule as noteChange, for the same reason.
    if (!isEventThread()) dispatch = std::unique_lock(dispatchMutex_);
    std::lock_guard lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Connection::setDispatcher(std::shared_ptr<Dispatcher> dispatcher) {
    std::lock_guard lock(mutex_);
    dispatcher_ = std::move(dispatcher);
}

std::shared_ptr<Dispatcher> Connection::dispatcher() const {
    std::lock_guard lock(mutex_);
    return dispatcher_;
}

void Connection::postToMain(Task task) {
    std::shared_ptr<Dispatcher> d;
    {
        std::lock_guard lock(mutex_);
        d = dispatcher_;
    }
    // Without a dispatcher the task is dropped.
    if (d) d->mainQueue().async(std::move(task));
}

void Connection::watchWindow(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // X keeps one event mask per client per window, so this sets only our connection's mask and
    // leaves others' alone.
    xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &mask);
}

std::set<xcb_window_t> Connection::knownClients() {
    std::lock_guard lock(mutex_);
    return clients_;
}

// A full reset: groups of vanished windows are left, the cache is emptied, and every current
// client gets a fresh entry.
void Connection::refreshClients() {
    auto now = readClientList();
    for (auto w : now) watchWindow(w);
    flush();
    std::lock_guard lock(mutex_);
    std::set<xcb_window_t> fresh(now.begin(), now.end());
    for (auto w : clients_)
        if (!fresh.count(w)) ApplicationGroups::shared().leave(this, w);
    clients_ = std::move(fresh);
    cache_.clear();
    for (auto w : clients_) cache_[w] = CachedWindow{};
    clientOrder_ = std::move(now);
}

std::vector<xcb_window_t> Connection::windowListProperty(xcb_atom_t atom) {
    // Length is in 32-bit units, up to 65536 windows; the request is sent before the turn is
    // taken.
    auto cookie = xcb_get_property(conn_, 0, root_, atom, XCB_ATOM_WINDOW, 0, 1u << 16);
    auto turn = replyTurn();
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, cookie, nullptr));
    auto v = cardinals(r.get());
    return std::vector<xcb_window_t>(v.begin(), v.end());
}

template <typename T>
T Connection::cachedRoot(CachedRootValue<T> Connection::*slot, const std::function<T()>& read) {
    std::uint64_t changes;
    {
        std::lock_guard lock(mutex_);
        const auto& v = this->*slot;
        if (v.valid) return v.value;
        changes = v.changes;
    }
    T fresh = read();
    std::lock_guard lock(mutex_);
    auto& v = this->*slot;
    // Kept only when no event made it stale while it was read.
    if (v.changes == changes && !isBroken()) {
        // Also not kept on a broken connection, whose reads come back empty.
        v.value = fresh;
        v.valid = true;
    }
    return fresh;
}

std::vector<xcb_window_t> Connection::readClientList() { return windowListProperty(ewmh_._NET_CLIENT_LIST); }

std::vector<xcb_window_t> Connection::clientList() {
    std::lock_guard lock(mutex_);
    // No request: the order kept from the last client-list event or refresh.
    return clientOrder_;
}

std::vector<xcb_window_t> Connection::clientListStacking() {
    return cachedRoot<std::vector<xcb_window_t>>(
        &Connection::stacking_, [this] { return windowListProperty(ewmh_._NET_CLIENT_LIST_STACKING); });
}

xcb_window_t Connection::activeWindow() {
    return cachedRoot<xcb_window_t>(&Connection::active_, [this] {
        auto v = windowListProperty(ewmh_._NET_ACTIVE_WINDOW);
        // XCB_WINDOW_NONE when the property is missing.
        return v.empty() ? xcb_window_t(XCB_WINDOW_NONE) : v.front();
    });
}

std::uint32_t Connection::currentDesktop() {
    return cachedRoot<std::uint32_t>(&Connection::desktop_, [this] {
        std::uint32_t d = 0;
        auto turn = replyTurn();
        if (xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_), &d,
                                               nullptr))
            return d;
        // 0 when the property cannot be read.
        return std::uint32_t(0);
    });
}

std::optional<std::uint32_t> Connection::numberOfDesktops() {
    return cachedRoot<std::optional<std::uint32_t>>(&Connection::desktopCount_, [this] {
        std::uint32_t n = 0;
        auto turn = replyTurn();
        if (xcb_ewmh_get_number_of_desktops_reply(
                &ewmh_, xcb_ewmh_get_number_of_desktops(&ewmh_, screenNumber_), &n, nullptr))
            return std::optional<std::uint32_t>(n);
        // nullopt when the property cannot be read, so callers can tell that apart from a count.
        return std::optional<std::uint32_t>();
    });
}

bool Connection::hasWindowManager(double timeoutSeconds) {
    auto deadline = deadlineAfter(timeoutSeconds);
    // The root names the check window and the check window must name itself; a half-set pair
    // counts as no manager yet.
    for (;;) {
        xcb_window_t check = XCB_WINDOW_NONE;
        auto turn = replyTurn();
        if (xcb_ewmh_get_supporting_wm_check_reply(
                &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &check, nullptr) &&
            check != XCB_WINDOW_NONE) {
            xcb_window_t again = XCB_WINDOW_NONE;
            if (xcb_ewmh_get_supporting_wm_check_reply(
                    &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, check), &again, nullptr) &&
                again == check)
                return true;
        }
        // Released before sleeping, so other readers are not held up by the 20 ms pause.
        turn.unlock();
        if (Clock::now() >= deadline || isBroken()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

xcb_window_t Connection::answeringManagerCheck() {
    // The root names the check window, which names itself (EWMH).
    auto turn = replyTurn();
    xcb_window_t check = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &check,
                                                nullptr) ||
        check == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    auto namesItself = [&] {
        xcb_window_t again = XCB_WINDOW_NONE;
        return xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, check), &again,
                                                      nullptr) &&
               again == check;
    };
    // The common case: one round trip for the root, one for the check window.
    if (namesItself()) return check;
    // Named by the root first: its own change, watched from now, tells.
    watchWindow(check);
    flush();
    return namesItself() ? check : xcb_window_t(XCB_WINDOW_NONE);
}

bool Connection::managerTookOver() {
    const xcb_window_t check = answeringManagerCheck();
    // XCB_WINDOW_NONE keeps the old value, so a manager going away is not reported; only a new one
    // is.
    if (check == XCB_WINDOW_NONE || check == managerCheck_) return false;
    managerCheck_ = check;
    // Learnt of the manager before: the new one is watched afresh.
    restoresByActivation_.store(false, std::memory_order_relaxed);
    // restoresByActivation_ was learnt from the previous manager.
    return true;
}

QString Connection::windowManagerName() {
    auto turn = replyTurn();
    xcb_window_t check = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &check,
                                                nullptr))
        return {};
    xcb_ewmh_get_utf8_strings_reply_t name{};
    // The name is read from the check window; empty when it has none.
    if (!xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, check), &name, nullptr)) return {};
    QString s = QString::fromUtf8(name.strings, int(name.strings_len));
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return s;
}

std::vector<WindowInfo> Connection::windowInfos(const std::vector<xcb_window_t>& windows) {
    return windowInfos(windows, nullptr);
}

bool Connection::isClient(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    return clients_.count(window) > 0;
}

// Three phases: under the lock, complete cache entries are copied and the rest queued with what
// needs reading and the entry's change count; without the lock, readWindows; then under the lock,
// groups are joined and results stored where no event intervened.
std::vector<WindowInfo> Connection::windowInfos(const std::vector<xcb_window_t>& windows,
                                                const std::function<bool(const WindowInfo&)>& keep) {
    std::vector<std::optional<WindowInfo>> out(windows.size());
    std::vector<WindowRead> reads;
    std::vector<std::size_t> positions;
    std::vector<std::optional<std::uint64_t>> changesAt;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto it = cache_.find(windows[i]);
            if (it != cache_.end() && it->second.propertiesValid && it->second.geometryValid) {
                // keep runs under mutex_, so it must not call back into this connection.
                if (!keep || keep(it->second.info)) out[i] = it->second.info;
                continue;
            }
            WindowRead r;
            if (it != cache_.end()) {
                r.info = it->second.info;
                // Only the stale parts are read again; the rest start from the cached info.
                r.properties = !it->second.propertiesValid;
                r.geometry = !it->second.geometryValid;
                changesAt.push_back(it->second.changes);
            } else {
                // No cache entry: not a client, so the result is never stored.
                changesAt.push_back(std::nullopt);
            }
            r.info.window = windows[i];
            reads.push_back(std::move(r));
            positions.push_back(i);
        }
    }
    auto result = [&] {
        std::vector<WindowInfo> kept;
        kept.reserve(windows.size());
        for (auto& o : out)
            if (o) kept.push_back(std::move(*o));
        return kept;
    };
    if (reads.empty()) return result();
    ApplicationKey key;
    {
        std::lock_guard lock(mutex_);
        key = applicationKey_;
    }
    readWindows(reads);
    // The key callback runs outside mutex_ on the fresh properties.
    for (auto& r : reads)
        if (r.properties && r.info.exists) r.info.applicationKey = key ? key(r.info) : defaultApplicationKey(r.info);
    std::unique_lock lock(mutex_);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        // Freshly read properties give the window's own identifier; its
        // application is the one its key already has.
        WindowInfo& info = reads[k].info;
        // Clients join the shared groups; other windows only peek, so reading a window we do not
        // track adds it to no group.
        if (reads[k].properties && info.exists) {
            auto& groups = ApplicationGroups::shared();
            info.pid = clients_.count(info.window) ? groups.join(this, info.window, info.applicationKey, info.pid)
                                                   : groups.peek(info.window, info.applicationKey, info.pid);
        }
        // Stored only when the entry's count still matches, so a change during the read forces the
        // next call to read again.
        if (changesAt[k] && !isBroken()) {
            auto it = cache_.find(reads[k].info.window);
            if (it != cache_.end() && it->second.changes == *changesAt[k]) {
                it->second.info = reads[k].info;
                it->second.propertiesValid = it->second.geometryValid = true;
            }
        }
        // positions[k] keeps the caller's order in the result.
        if (!keep || keep(reads[k].info)) out[positions[k]] = std::move(reads[k].info);
    }
    lock.unlock();
    return result();
}

namespace {

// The requests behind one window's read: its properties, and where it is.
struct WindowCookies {
    // One cookie per entry of the request table below, in the same order.
    std::array<xcb_get_property_cookie_t, 16> properties{};
    xcb_get_window_attributes_cookie_t attrs{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
};

// Which property fills which part of WindowProperties, and how it is asked for.
struct PropertyRequest {
    // Which member of WindowProperties the reply fills.
    PropertyValue WindowProperties::*slot;
    xcb_atom_t atom;
    xcb_atom_t type;
    // Upper bound of the read; longer values come back cut.
    std::uint32_t length;  // in 32-bit units
};

}  // namespace

void Connection::readWindows(std::vector<WindowRead>& reads) {
    const xcb_atom_t any = XCB_GET_PROPERTY_TYPE_ANY;
    const std::array<PropertyRequest, 16> requests{{
        {&WindowProperties::pid, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL, 1},
        {&WindowProperties::machine, XCB_ATOM_WM_CLIENT_MACHINE, any, 256},
        {&WindowProperties::desktop, ewmh_._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1},
        {&WindowProperties::state, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 64},
        {&WindowProperties::types, ewmh_._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 64},
        {&WindowProperties::actions, ewmh_._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM, 64},
        {&WindowProperties::frame, ewmh_._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4},
        {&WindowProperties::shadow, atoms_.gtkFrameExtents, XCB_ATOM_CARDINAL, 4},
        {&WindowProperties::netName, ewmh_._NET_WM_NAME, atoms_.utf8String, 1024},
        {&WindowProperties::wmName, XCB_ATOM_WM_NAME, any, 1024},
        {&WindowProperties::wmClass, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256},
        {&WindowProperties::gtkId, atoms_.gtkApplicationId, atoms_.utf8String, 256},
        {&WindowProperties::transient, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1},
        {&WindowProperties::opacity, atoms_.windowOpacity, XCB_ATOM_CARDINAL, 1},
        {&WindowProperties::leader, atoms_.clientLeader, XCB_ATOM_WINDOW, 1},
        {&WindowProperties::hints, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 9},
    }};
    // Every request first, then every answer: one round trip for the batch.
    std::vector<WindowCookies> cookies(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const xcb_window_t w = reads[i].info.window;
        WindowCookies& c = cookies[i];
        // Property and geometry requests go out only for the parts marked stale.
        if (reads[i].properties)
            for (std::size_t k = 0; k < requests.size(); ++k)
                c.properties[k] = xcb_get_property(conn_, 0, w, requests[k].atom, requests[k].type, 0, requests[k].length);
        if (reads[i].geometry) {
            c.attrs = xcb_get_window_attributes(conn_, w);
            c.geometry = xcb_get_geometry(conn_, w);
            c.origin = xcb_translate_coordinates(conn_, w, root_, 0, 0);
        }
    }
    auto turn = replyTurn();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const WindowCookies& c = cookies[i];
        WindowInfo& info = reads[i].info;
        bool exists = true;
        if (reads[i].properties) {
            std::array<Reply<xcb_get_property_reply_t>, 16> replies;
            WindowProperties properties;
            for (std::size_t k = 0; k < requests.size(); ++k) {
                replies[k].reset(xcb_get_property_reply(conn_, c.properties[k], nullptr));
                properties.*(requests[k].slot) = PropertyValue::of(replies[k].get());
            }
            // False means the window has gone, which skips the application lookup.
            exists = decodeWindowProperties(properties, atoms_.utf8String, info);
            // The application: the process for a client of this machine that
            // names one, else the client group (read once with the properties,
            // so an unchanged window costs nothing here).
            if (exists)
                info.pid = applicationIdFor(info.processID, isLocalMachine(info.clientMachine, hostName_),
                                            info.clientLeader != XCB_WINDOW_NONE ? info.clientLeader : info.window,
                                            info.wmClassClass);
        }
        if (reads[i].geometry) {
            Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(conn_, c.attrs, nullptr));
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn_, c.geometry, nullptr));
            Reply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(conn_, c.origin, nullptr));
            // Any missing geometry reply means the window was destroyed during the batch.
            exists = exists && attrs && geometry && origin;
            if (exists) {
                info.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
                // Translating (0,0) to the root gives the client area's screen origin even when a
                // frame has reparented the window.
                info.clientArea = Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            }
        } else {
            // A geometry-only read keeps the cached answer for properties.
            exists = exists && info.exists;
        }
        info.exists = exists;
        if (!exists) {
            const xcb_window_t window = info.window;
            // A gone window keeps only its id, so no stale title or frame leaks into callers.
            info = WindowInfo();
            info.window = window;
        }
    }
}

// One element always: with no filter every window yields an entry, existing or not.
WindowInfo Connection::windowInfo(xcb_window_t window) { return windowInfos({window}).front(); }

std::vector<QString> Connection::textProperties(const std::vector<xcb_window_t>& windows, xcb_atom_t property) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    // 1024 units bounds each value at 4096 bytes.
    for (auto w : windows) cookies.push_back(xcb_get_property(conn_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    std::vector<QString> out;
    out.reserve(windows.size());
    auto turn = replyTurn();
    for (auto cookie : cookies) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, cookie, nullptr));
        QByteArray b = bytes(PropertyValue::of(r.get()));
        // Cut at the first NUL, so a list of strings yields its first one.
        if (const int nul = b.indexOf('\0'); nul >= 0) b.truncate(nul);
        out.push_back(QString::fromUtf8(b));
    }
    return out;
}

// Picks the smallest entry at least preferredSize wide, else the widest: with 32 wanted and 16x16,
// 48x48, 32x32, 16 is taken first, 48 replaces it, then 32 replaces 48, giving 32x32.
std::vector<std::uint32_t> Connection::iconPixels(xcb_window_t window, int preferredSize, int& width, int& height) {
    width = height = 0;
    auto cookie = xcb_get_property(conn_, 0, window, ewmh_._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, 1u << 22);
    auto turn = replyTurn();
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, cookie, nullptr));
    // Released before parsing, which can take a while on a large property.
    turn.unlock();
    auto v = cardinals(r.get());
    // Entries: width, height, then width*height pixels. Every length is
    // checked against what is left, so a hostile property cannot overrun.
    std::size_t best = v.size();
    std::uint32_t bestW = 0, bestH = 0;
    std::size_t i = 0;
    while (i + 2 <= v.size()) {
        std::uint32_t w = v[i], h = v[i + 1];
        // A zero or oversized dimension stops the walk; later entries are ignored.
        if (w == 0 || h == 0 || w > 1024 || h > 1024) break;
        std::size_t count = std::size_t(w) * h;
        // Compared with what is left rather than summing i + 2 + count, which could wrap.
        if (count > v.size() - i - 2) break;
        bool better = best == v.size();
        if (!better) {
            bool bigEnough = int(w) >= preferredSize, bestBigEnough = int(bestW) >= preferredSize;
            if (bigEnough != bestBigEnough)
                better = bigEnough;
            else
                better = bigEnough ? w < bestW : w > bestW;
        }
        if (better) {
            best = i;
            bestW = w;
            bestH = h;
        }
        i += 2 + count;
    }
    // No valid entry: empty, with width and height 0.
    if (best == v.size()) return {};
    width = int(bestW);
    height = int(bestH);
    return std::vector<std::uint32_t>(v.begin() + long(best) + 2, v.begin() + long(best) + 2 + long(bestW) * bestH);
}

// Turns a pixmap and its optional depth-1 mask into 0xAARRGGBB pixels, at most 1024 pixels a side.
std::vector<std::uint32_t> Connection::pixmapPixels(xcb_pixmap_t pixmap, xcb_pixmap_t mask, int& width, int& height) {
    width = height = 0;
    if (pixmap == XCB_PIXMAP_NONE) return {};
    auto turn = replyTurn();
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    // Where a row of a drawable of this depth starts, and how many bits a
    // pixel takes (server's pixmap formats).
    auto format = [setup](std::uint8_t depth) -> const xcb_format_t* {
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == depth) return it.data;
        return nullptr;
    };
    auto geometryCookie = xcb_get_geometry(conn_, pixmap);
    xcb_get_geometry_cookie_t maskGeometryCookie{};
    if (mask != XCB_PIXMAP_NONE) maskGeometryCookie = xcb_get_geometry(conn_, mask);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn_, geometryCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> maskGeometry(
        mask != XCB_PIXMAP_NONE ? xcb_get_geometry_reply(conn_, maskGeometryCookie, nullptr) : nullptr);
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->width > 1024 || geometry->height > 1024)
        return {};
    const int w = geometry->width, h = geometry->height;
    const xcb_format_t* pixelFormat = format(geometry->depth);
    // Only formats of 1 or 32 bits per pixel are decoded; any other depth gives empty.
    if (!pixelFormat || (pixelFormat->bits_per_pixel != 1 && pixelFormat->bits_per_pixel != 32)) return {};
    // The mask is used only when it is a bitmap at least as large as the pixmap.
    const bool useMask = maskGeometry && maskGeometry->depth == 1 && maskGeometry->width >= w && maskGeometry->height >= h;
    auto imageCookie = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, std::uint16_t(w),
                                     std::uint16_t(h), ~0u);
    xcb_get_image_cookie_t maskCookie{};
    if (useMask)
        maskCookie = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, mask, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u);
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(conn_, imageCookie, nullptr));
    Reply<xcb_get_image_reply_t> maskImage(useMask ? xcb_get_image_reply(conn_, maskCookie, nullptr) : nullptr);
    turn.unlock();
    if (!image) return {};
    auto stride = [](int pixels, const xcb_format_t* f) {
        const int pad = std::max<int>(f->scanline_pad, 8);
        // Rows pad to the format's scanline pad: 20 pixels at 32 bits with pad 32 take 80 bytes;
        // at 1 bit they take 4 bytes.
        return std::size_t((pixels * f->bits_per_pixel + pad - 1) / pad * pad / 8);
    };
    // One bit of a bitmap row, in the server's bit order.
    const bool msbFirst = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    auto bit = [msbFirst](const std::uint8_t* row, int x) {
        const std::uint8_t byte = row[x / 8];
        return (msbFirst ? byte >> (7 - x % 8) : byte >> (x % 8)) & 1;
    };
    const std::size_t rowBytes = stride(w, pixelFormat);
    const std::uint8_t* data = xcb_get_image_data(image.get());
    // A short image reply gives empty rather than reading past its data.
    if (std::size_t(std::max(0, xcb_get_image_data_length(image.get()))) < rowBytes * std::size_t(h)) return {};
    const xcb_format_t* bitmapFormat = format(1);
    const std::uint8_t* maskData = nullptr;
    std::size_t maskRowBytes = 0;
    if (maskImage && bitmapFormat) {
        maskRowBytes = stride(w, bitmapFormat);
        if (std::size_t(std::max(0, xcb_get_image_data_length(maskImage.get()))) >= maskRowBytes * std::size_t(h))
            maskData = xcb_get_image_data(maskImage.get());
    }
    const bool bigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = data + rowBytes * std::size_t(y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t rgb;
            if (pixelFormat->bits_per_pixel == 1) {
                // A set bit is black, a clear one white.
                rgb = bit(row, x) ? 0x000000u : 0xffffffu;
            } else {
                const std::uint8_t* p = row + std::size_t(x) * 4;
                // Bytes taken in the server's byte order; the most significant byte is dropped in
                // both orders.
                rgb = bigEndian ? (std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                                : (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
            }
            const bool opaque = !maskData || bit(maskData + maskRowBytes * std::size_t(y), x);
            // Pixels outside the mask become fully transparent zero; the rest get alpha 0xff.
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = opaque ? 0xff000000u | rgb : 0u;
        }
    }
    width = w;
    height = h;
    return out;
}

xcb_timestamp_t Connection::serverTime() {
    // On the event thread waiting would block the very thread that delivers the stamp.
    if (isEventThread() || isBroken()) return XCB_CURRENT_TIME;
    std::uint64_t asked;
    {
        std::lock_guard lock(mutex_);
        // Each caller takes a ticket; stampsSeen_ reaching it means this change's notify has
        // arrived.
        asked = ++stampsAsked_;
    }
    // Appending nothing changes nothing, yet the server tells the change.
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, wakeWindow_, atoms_.wakeUp, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    // Waits up to one second; on timeout the result stays XCB_CURRENT_TIME.
    flush();
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    waitUntil(
        [&] {
            std::lock_guard lock(mutex_);
            if (stampsSeen_ < asked) return false;
            time = stamp_;
            return true;
        },
        1.0);
    return time;
}

void Connection::askToActivate(xcb_window_t window, xcb_timestamp_t time) {
    activationsAsked_.fetch_add(1, std::memory_order_relaxed);
    // Data: source indication pager, the timestamp, and 0 for the currently active window.
    sendRootMessage(window, ewmh_._NET_ACTIVE_WINDOW, sourcePager, time, 0);
}

void Connection::askToMinimize(xcb_window_t window) {
    // IconicState as defined by ICCCM for WM_CHANGE_STATE.
    constexpr std::uint32_t iconicState = 3;
    sendRootMessage(window, atoms_.wmChangeState, iconicState);
}

bool Connection::askToRestore(const WindowInfo& info, xcb_timestamp_t time) {
    // A map request for a window that is still mapped is no request at
    // all, and one after an activation can spoil the activation (fvwm).
    if (info.viewable || restoresByActivation()) {
        askToActivate(info.window, time);
        return false;
    }
    xcb_map_window(conn_, info.window);
    return true;
}

void Connection::sendRootMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                                 std::uint32_t d2, std::uint32_t d3, std::uint32_t d4) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    ev.data.data32[3] = d3;
    ev.data.data32[4] = d4;
    // Sent to the root with both substructure masks, the way a window manager receives client
    // requests.
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
}

void Connection::flush() { xcb_flush(conn_); }

void Connection::sync() {
    auto turn = replyTurn();
    // A round trip: every earlier request has been processed once this reply arrives.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

std::uint64_t Connection::configureCount(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    auto it = configureCounts_.find(window);
    // 0 for a window never configured since we watched it, or one destroyed.
    return it == configureCounts_.end() ? 0 : it->second;
}

// after is a count taken before a write; true once a newer configure arrives, and also when the
// connection stops or breaks so the wait ends at once.
bool Connection::waitForConfigure(xcb_window_t window, std::uint64_t after, double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    return eventCv_.wait_until(lock, deadlineAfter(timeoutSeconds), [&] {
        auto it = configureCounts_.find(window);
        return (it != configureCounts_.end() && it->second > after) || stopping_ || isBroken();
    });
}

bool Connection::waitUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        std::uint64_t serial;
        {
            std::lock_guard lock(mutex_);
            // The serial is read before the predicate, so an event landing between the check and
            // the wait still ends the wait.
            serial = eventSerial_;
        }
        if (predicate()) return true;
        if (Clock::now() >= deadline || isBroken()) return false;
        std::unique_lock lock(mutex_);
        // Wakes at least every 20 ms to recheck predicates that depend on no event.
        auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(20));
        eventCv_.wait_until(lock, until, [&] { return eventSerial_ != serial; });
    }
}

}  // namespace platform::x11
