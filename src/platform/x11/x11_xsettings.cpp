/*
 * Reads the desktop's XSettings. The manager that owns the per-screen _XSETTINGS_S selection keeps
 * a binary property on its window. parseXSettings decodes that property into typed values by name,
 * and desktopLookFrom reduces them to theme darkness, reduced motion and icon theme.
 * XSettingsWatcher reads it on construction and again on each event that may change it: a
 * manager's announcement, a property change on the owner's window, or that window's destruction.
 * It keeps the owner and the look under its mutex and posts its callback only when the look
 * differs.
 */
#include "platform/x11/x11_xsettings.h"

#include <QColor>
#include <QtEndian>
#include <cstdlib>

namespace platform::x11 {
namespace {

// Reads the settings property in the byte order it declares.
class Reader {
public:
    // The reader keeps a reference to the array, so the array must outlive it.
    explicit Reader(const QByteArray& d) : d_(d) {}
    bool ok() const { return ok_; }
    void setBigEndian(bool big) { big_ = big; }
    std::uint8_t u8() {
        if (!need(1)) return 0;
        return std::uint8_t(d_[pos_++]);
    }
    std::uint16_t u16() {
        if (!need(2)) return 0;
        auto p = reinterpret_cast<const uchar*>(d_.constData() + pos_);
        pos_ += 2;
        return big_ ? qFromBigEndian<std::uint16_t>(p) : qFromLittleEndian<std::uint16_t>(p);
    }
    std::uint32_t u32() {
        if (!need(4)) return 0;
        auto p = reinterpret_cast<const uchar*>(d_.constData() + pos_);
        pos_ += 4;
        return big_ ? qFromBigEndian<std::uint32_t>(p) : qFromLittleEndian<std::uint32_t>(p);
    }
    QByteArray bytes(std::uint32_t n) {
        if (!need(n)) return {};
        QByteArray out = d_.mid(pos_, qsizetype(n));
        pos_ += n;
        // Values are padded to four bytes: a 5-byte name is followed by 3 skipped bytes, an 8-byte
        // one by none.
        skip((4 - n % 4) % 4);
        return out;
    }
    void skip(std::uint32_t n) { need(n) ? void(pos_ += n) : void(); }

private:
    // Failure is sticky: once a read would pass the end, ok_ stays false and every later read
    // returns 0 or empty without moving. Callers therefore check ok() once after a group of reads.
    bool need(std::uint64_t n) {
        if (!ok_ || std::uint64_t(d_.size()) - std::uint64_t(pos_) < n) ok_ = false;
        return ok_;
    }
    const QByteArray& d_;
    qsizetype pos_ = 0;
    bool big_ = false;
    bool ok_ = true;
};

}  // namespace

std::map<QString, QVariant> parseXSettings(const QByteArray& data) {
    Reader r(data);
    // Byte 0 gives the order: 0 is little-endian, 1 is big-endian, and anything else is not a
    // settings property.
    const std::uint8_t order = r.u8();
    if (order > 1) return {};
    r.setBigEndian(order == 1);
    // Three pad bytes follow, then the serial, which is not kept, then the number of settings.
    r.skip(3);
    r.u32();  // serial
    const std::uint32_t count = r.u32();
    std::map<QString, QVariant> out;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint8_t type = r.u8();
        r.skip(1);
        // Each setting starts with a type byte and a pad byte, then the name's length and padded
        // name, then its last-change serial before the value.
        const QString name = QString::fromUtf8(r.bytes(r.u16()));
        r.u32();  // last change serial
        QVariant value;
        if (type == 0) {
            value = int(std::int32_t(r.u32()));
        } else if (type == 1) {
            value = QString::fromUtf8(r.bytes(r.u32()));
        } else if (type == 2) {
            const int red = r.u16(), green = r.u16(), blue = r.u16(), alpha = r.u16();
            value = QColor::fromRgba64(red, green, blue, alpha);
        } else {
            // An unknown type leaves the value's length unknown, so later settings cannot be found
            // and the whole property is dropped.
            return {};
        }
        // A truncated entry empties the whole result rather than returning part of it; a repeated
        // name keeps its last value.
        if (!r.ok()) return {};
        out[name] = value;
    }
    return r.ok() ? out : std::map<QString, QVariant>{};
}

DesktopLook desktopLookFrom(const std::map<QString, QVariant>& settings) {
    DesktopLook look;
    // Darkness comes only from a non-empty name, e.g. "Adwaita-dark" reads dark; a missing, empty
    // or non-string name leaves the default.
    if (auto it = settings.find(QStringLiteral("Net/ThemeName"));
        it != settings.end() && it->second.typeId() == QMetaType::QString && !it->second.toString().isEmpty())
        look.dark = it->second.toString().contains(QStringLiteral("dark"), Qt::CaseInsensitive);
    // EnableAnimations set to 0 means reduced motion; a value of another type is ignored.
    if (auto it = settings.find(QStringLiteral("Net/EnableAnimations"));
        it != settings.end() && it->second.typeId() == QMetaType::Int)
        look.reduceMotion = it->second.toInt() == 0;
    if (auto it = settings.find(QStringLiteral("Net/IconThemeName"));
        it != settings.end() && it->second.typeId() == QMetaType::QString)
        look.iconTheme = it->second.toString();
    return look;
}

XSettingsWatcher::XSettingsWatcher(std::shared_ptr<Connection> connection, std::function<void()> changed)
    : conn_(std::move(connection)), changed_(std::move(changed)) {
    xcb_connection_t* c = conn_->xcb();
    const auto atoms = [&] {
        auto turn = conn_->replyTurn();
        // The selection name is per screen, e.g. _XSETTINGS_S0 on screen 0.
        return internAtoms(
            c, {"_XSETTINGS_S" + QByteArray::number(conn_->screenNumber()), "_XSETTINGS_SETTINGS", "MANAGER"});
    }();
    selection_ = atoms[0];
    settings_ = atoms[1];
    manager_ = atoms[2];
    // Read once before listening, so look() has a value from construction on.
    reload();
    conn_->addListener(this);
}

XSettingsWatcher::~XSettingsWatcher() { conn_->removeListener(this); }

DesktopLook XSettingsWatcher::look() const {
    std::lock_guard lock(mutex_);
    return look_;
}

void XSettingsWatcher::reload() {
    xcb_connection_t* c = conn_->xcb();
    auto turn = conn_->replyTurn();
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr)) {
        owner = r->owner;
        std::free(r);
    }
    std::map<QString, QVariant> settings;
    if (owner != XCB_WINDOW_NONE) {
        // Property and destruction of the manager's window tell of changes.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &mask);
        // Asks for up to 1<<20 32-bit units; data of any other format than 8 gives no settings and
        // so the default look.
        auto cookie = xcb_get_property(c, 0, owner, settings_, settings_, 0, 1u << 20);
        if (auto* r = xcb_get_property_reply(c, cookie, nullptr)) {
            if (r->format == 8)
                settings = parseXSettings(QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                                     xcb_get_property_value_length(r)));
            std::free(r);
        }
        // Sends the event-mask change to the server.
        conn_->flush();
    }
    // The turn is released before parsing and before taking mutex_, neither of which needs the
    // server.
    turn.unlock();
    const DesktopLook look = desktopLookFrom(settings);
    bool different;
    {
        std::lock_guard lock(mutex_);
        owner_ = owner;
        different = !(look == look_);
        look_ = look;
    }
    // With no owner the settings are empty, so losing the manager posts a change back to the
    // defaults.
    if (different && changed_) conn_->postToMain(changed_);
}

void XSettingsWatcher::xEvent(const xcb_generic_event_t* event) {
    // The top bit only marks an event sent by a client, as managers send their announcement, so it
    // is masked off.
    const std::uint8_t type = event->response_type & 0x7f;
    xcb_window_t owner;
    {
        std::lock_guard lock(mutex_);
        owner = owner_;
    }
    if (type == XCB_CLIENT_MESSAGE) {
        // A manager announces itself on the root window when it takes over.
        auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // data32[1] names the selection the new manager took; only this screen's selection causes
        // a reload.
        if (m->type == manager_ && m->format == 32 && m->data.data32[1] == selection_) reload();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (p->window == owner && owner != XCB_WINDOW_NONE && p->atom == settings_) reload();
    } else if (type == XCB_DESTROY_NOTIFY) {
        auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // After the owner's window is destroyed, reload finds the next owner or none.
        if (d->window == owner && owner != XCB_WINDOW_NONE) reload();
    }
}

}  // namespace platform::x11
