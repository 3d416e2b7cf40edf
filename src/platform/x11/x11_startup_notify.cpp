#include "platform/x11/x11_startup_notify.h"

#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

#include "platform/x11/x11_client_groups.h"

namespace platform::x11 {

namespace {

std::atomic<xcb_timestamp_t> lastInput{XCB_CURRENT_TIME};

// Sees every event of Qt's connection before Qt does, so the time is the
// triggering event's while the click or key press is being handled. Qt
// takes pointer and touch input through XInput 2 where the server has it.
// It goes with the application, out of its event dispatcher.
class UserInputWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit UserInputWatch(QObject* application) : QObject(application) {
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            if (const auto* ext = xcb_get_extension_data(x11->connection(), &xcb_input_id); ext && ext->present)
                xinputOpcode_ = ext->major_opcode;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        switch (e->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            time = reinterpret_cast<const xcb_key_press_event_t*>(e)->time;
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            time = reinterpret_cast<const xcb_button_press_event_t*>(e)->time;
            break;
        case XCB_GE_GENERIC: {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
            if (xinputOpcode_ < 0 || ge->extension != xinputOpcode_) break;
            switch (ge->event_type) {
            case XCB_INPUT_KEY_PRESS:
            case XCB_INPUT_BUTTON_PRESS:
            case XCB_INPUT_BUTTON_RELEASE:
            case XCB_INPUT_TOUCH_BEGIN:
            case XCB_INPUT_TOUCH_END:
                // These device events share their layout up to the time.
                time = reinterpret_cast<const xcb_input_button_press_event_t*>(e)->time;
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        if (time != XCB_CURRENT_TIME) lastInput.store(time, std::memory_order_relaxed);
        return false;
    }

private:
    int xinputOpcode_ = -1;
};

// Once per process, on the main thread, and only with Qt on X11.
void watchUserInput() {
    static std::once_flag once;
    auto* app = QCoreApplication::instance();
    if (!app || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    std::call_once(once, [app] {
        auto install = [app] { app->installNativeEventFilter(new UserInputWatch(app)); };
        if (QThread::currentThread() == app->thread()) install();
        else QMetaObject::invokeMethod(app, install, Qt::QueuedConnection);
    });
}

QByteArray quoted(const QString& value) {
    QByteArray out = "\"";
    for (char ch : value.toUtf8()) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + '"';
}

QByteArray message(const char* kind, const std::vector<std::pair<const char*, QString>>& values) {
    QByteArray out = QByteArray(kind) + ':';
    for (const auto& [key, value] : values)
        if (!value.isEmpty()) out += ' ' + QByteArray(key) + '=' + quoted(value);
    return out;
}

}  // namespace

xcb_timestamp_t lastUserInputTime() { return lastInput.load(std::memory_order_relaxed); }

StartupNotifier::StartupNotifier(std::shared_ptr<Connection> connection) : conn_(std::move(connection)) {
    const auto atoms = [&] {
        auto turn = conn_->replyTurn();
        return internAtoms(conn_->xcb(), {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO", "_NET_STARTUP_ID"});
    }();
    begin_ = atoms[0];
    info_ = atoms[1];
    startupId_ = atoms[2];
    watchUserInput();
    conn_->addListener(this);
}

StartupNotifier::~StartupNotifier() { conn_->removeListener(this); }

QString StartupNotifier::begin(const DesktopEntry& entry, const QString& program) {
    // Only an entry that says it takes part: a program that does not may
    // pass the id on to what it starts, or never end the launch.
    if (!entry.startupNotify.value_or(!entry.startupWMClass.isEmpty())) return {};
    if (begin_ == XCB_ATOM_NONE || info_ == XCB_ATOM_NONE) return {};
    const QString bin = QFileInfo(program).fileName();
    const xcb_timestamp_t time = lastUserInputTime();
    QString id;
    {
        std::lock_guard lock(mutex_);
        id = QStringLiteral("quorvel/%1/%2-%3-%4")
                 .arg(bin, QString::number(::getpid()), QString::number(++sequence_), conn_->hostName());
        id.replace(u' ', u'_');
        // Without a person's input there is no time to claim.
        if (time != XCB_CURRENT_TIME) id += QStringLiteral("_TIME") + QString::number(time);
        launches_[id] = Launch{entry.startupWMClass, 0, sequence_};
    }
    const auto desktops = conn_->numberOfDesktops();
    send(message("new", {{"ID", id},
                         {"NAME", entry.name},
                         {"SCREEN", QString::number(conn_->screenNumber())},
                         {"BIN", bin},
                         {"ICON", entry.icon},
                         {"DESKTOP", desktops ? QString::number(conn_->currentDesktop()) : QString()},
                         {"TIMESTAMP", time != XCB_CURRENT_TIME ? QString::number(time) : QString()},
                         {"WMCLASS", entry.startupWMClass},
                         {"APPLICATION_ID", entry.path}}));
    // A launch whose window never shows, or shows unrecognised, ends anyway.
    if (auto dispatcher = conn_->dispatcher())
        dispatcher->mainQueue().asyncAfter(timeoutSeconds, [weak = weak_from_this(), id] {
            if (auto self = weak.lock()) self->finish(id);
        });
    return id;
}

bool StartupNotifier::awaitsProcess() const {
    return std::any_of(launches_.begin(), launches_.end(), [](const auto& l) { return l.second.pid <= 0; });
}

void StartupNotifier::started(const QString& id, std::int64_t pid) {
    if (pid <= 0) {
        finish(id);
        return;
    }
    bool shown = false;
    {
        std::lock_guard lock(mutex_);
        auto it = launches_.find(id);
        if (it == launches_.end()) return;
        it->second.pid = pid;
        // The program may map its window before the launch is told its
        // process: that window came unclaimed, and is the launch's now.
        shown = std::any_of(unclaimed_.begin(), unclaimed_.end(), [&](const auto& w) { return w.second == pid; });
        if (shown) launches_.erase(it);
        if (!awaitsProcess()) unclaimed_.clear();
    }
    if (shown) send(message("remove", {{"ID", id}}));
}

void StartupNotifier::clientsChanged(const std::vector<xcb_window_t>& added, const std::vector<xcb_window_t>& removed) {
    {
        std::lock_guard lock(mutex_);
        for (auto w : removed) unclaimed_.erase(w);
        if (launches_.empty() || added.empty()) return;
    }
    // Two reads on the event thread, made only while a launch is pending,
    // and safe there: the X server answers them itself, never the manager or
    // another client, and every request goes out before a reply is awaited.
    // The windows' own read is the one the other listeners make of a new
    // client (the cache keeps it for whoever reads next); the startup ids are
    // read here alone.
    const auto infos = conn_->windowInfos(added);
    // Matched as managers match a launch: the id the window (or its leader)
    // carries, else its process, else its class as the entry named it.
    std::vector<xcb_window_t> carriers = added;
    std::vector<std::size_t> leaderAt(infos.size(), 0);
    for (std::size_t i = 0; i < infos.size(); ++i)
        if (infos[i].clientLeader != XCB_WINDOW_NONE) {
            leaderAt[i] = carriers.size();
            carriers.push_back(infos[i].clientLeader);
        }
    const auto ids = conn_->textProperties(carriers, startupId_);
    std::vector<QString> done;
    {
        std::lock_guard lock(mutex_);
        std::vector<bool> claimed(infos.size(), false);
        auto end = [&](std::size_t i, std::map<QString, Launch>::iterator launch) {
            done.push_back(launch->first);
            launches_.erase(launch);
            claimed[i] = true;
        };
        // A window ends one launch: its own by id or process first, then,
        // by class, the oldest one of the class. Two launches of a program
        // end one with each window.
        for (std::size_t i = 0; i < infos.size(); ++i) {
            const WindowInfo& w = infos[i];
            if (!w.exists) continue;
            auto it = launches_.find(ids[i]);
            if (it == launches_.end() && leaderAt[i]) it = launches_.find(ids[leaderAt[i]]);
            if (it == launches_.end() && w.processID > 0 && isLocalMachine(w.clientMachine, conn_->hostName()))
                it = std::find_if(launches_.begin(), launches_.end(),
                                  [&](const auto& l) { return l.second.pid == w.processID; });
            if (it != launches_.end()) end(i, it);
        }
        for (std::size_t i = 0; i < infos.size(); ++i) {
            const WindowInfo& w = infos[i];
            if (!w.exists || claimed[i]) continue;
            auto oldest = launches_.end();
            for (auto it = launches_.begin(); it != launches_.end(); ++it) {
                const QString& wmClass = it->second.wmClass;
                if (!wmClass.isEmpty() &&
                    (wmClass.compare(w.wmClassClass, Qt::CaseInsensitive) == 0 ||
                     wmClass.compare(w.wmClassInstance, Qt::CaseInsensitive) == 0) &&
                    (oldest == launches_.end() || it->second.sequence < oldest->second.sequence))
                    oldest = it;
            }
            if (oldest != launches_.end()) end(i, oldest);
        }
        if (awaitsProcess()) {
            for (std::size_t i = 0; i < infos.size(); ++i)
                if (!claimed[i] && infos[i].exists && infos[i].processID > 0 &&
                    isLocalMachine(infos[i].clientMachine, conn_->hostName()))
                    unclaimed_[infos[i].window] = infos[i].processID;
        } else {
            unclaimed_.clear();
        }
    }
    for (const auto& id : done) send(message("remove", {{"ID", id}}));
}

void StartupNotifier::finish(const QString& id) {
    {
        std::lock_guard lock(mutex_);
        if (!launches_.erase(id)) return;
        if (!awaitsProcess()) unclaimed_.clear();
    }
    send(message("remove", {{"ID", id}}));
}

void StartupNotifier::send(const QByteArray& text) {
    xcb_connection_t* c = conn_->xcb();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, conn_->root(), -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // The text with its closing NUL, which ends the message.
    const QByteArray bytes = text + '\0';
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin_ : info_;
        std::memcpy(event.data.data8, bytes.constData() + at, std::min<qsizetype>(20, bytes.size() - at));
        xcb_send_event(c, false, conn_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(c, window);
    conn_->flush();
}

}  // namespace platform::x11
