/*
 * Builds and drives the start-menu panel: a search field on top, a scrolling list of section
 * headers and application rows, and a bottom row of session buttons plus a Settings button.
 * StartMenuView reads the pinned, recent and listed applications from StartMenuModel and passes
 * them to StartMenuListModel::rebuild, which lays out the rows and a path-to-row index;
 * StartMenuRowDelegate then paints each visible row from the model's roles. The keyboard selection
 * is a flat index held in StartMenuModel; the view turns it into a path and hands it to the list
 * model so only the affected rows repaint. Each pinned row gets a RowCatcherView overlay, placed
 * by placeCatchers and moved by followRows, which PaddedListView calls after every scroll or
 * relayout. Reordering pins slides the moved rows from their old places through per-path offsets
 * that an animation shrinks to zero.
 */
#include "startmenu/start_menu_view.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QtMath>

#include "core/clock_animation.h"
#include "core/localization.h"
#include "core/selection_color.h"
#include "core/settings_model.h"
#include "platform/platform.h"
#include "startmenu/pin_row_catcher.h"
#include "startmenu/start_menu_symbols.h"
#include "startmenu/start_search_field.h"
#include "taskbar/app_icon_provider.h"
#include "taskbar/bar_style.h"

namespace {

// Used as the viewport margin on all four sides, so rows, catchers and visualRect all sit 6 points
// inside the list's frame.
constexpr int listPadding = 6;
// A 22-point search field with 10 above and below: 42, so the top divider is at y 42 and the list
// starts at y 43.
constexpr int searchRowHeight = 22 + 2 * 10;
// A 28-point button with 6 above and below: 40, so with the 420-point panel the bottom row starts
// at y 380.
constexpr int bottomRowHeight = 28 + 2 * 6;
// The panel's faint one-pixel edge.
const QColor panelEdge(255, 255, 255, 20);

// The two dividers around the list.
void paintDividers(QPainter& p, const QColor& separator) {
    p.fillRect(QRect(0, searchRowHeight, StartMenuView::width, 1), separator);
    // At 420 - 40 - 1 = 379, the line just above the bottom row; the list (y 43, height 336) ends
    // at 378, so the two dividers frame it exactly.
    p.fillRect(QRect(0, StartMenuView::height - bottomRowHeight - 1, StartMenuView::width, 1), separator);
}

QFont headerFont() { return bar_style::font(11, QFont::DemiBold); }
QFont rowFont() { return bar_style::font(13); }

// The power row's buttons in declaration order, with their symbols and titles.
struct PowerItem {
    SessionAction action;
    const char* symbol;
    const char* title;
};
// layoutBottomRow reads powerItems[i] for powerButtons_[i], so the buttons must be created from
// this array in this order, one each.
constexpr PowerItem powerItems[] = {
    {SessionAction::lock, "lock", QT_TRANSLATE_NOOP("Quorvel", "Lock Screen")},
    {SessionAction::sleep, "moon", QT_TRANSLATE_NOOP("Quorvel", "Sleep")},
    {SessionAction::logOut, "rectangle.portrait.and.arrow.right", QT_TRANSLATE_NOOP("Quorvel", "Log Out")},
    {SessionAction::restart, "arrow.clockwise", QT_TRANSLATE_NOOP("Quorvel", "Restart")},
    {SessionAction::shutDown, "power", QT_TRANSLATE_NOOP("Quorvel", "Shut Down")},
};

// QT_TRANSLATE_NOOP only marks these for extraction; the English key is stored in Row::title and
// translated when data() is asked for the display text, so a language change needs no rebuild.
const char* const pinnedTitle = QT_TRANSLATE_NOOP("Quorvel", "Pinned");
const char* const recentTitle = QT_TRANSLATE_NOOP("Quorvel", "Recent");
const char* const allAppsTitle = QT_TRANSLATE_NOOP("Quorvel", "All Apps");

// A vertical hairline between the power buttons.
class RowDivider : public QWidget {
public:
    using QWidget::QWidget;
    // Eleven wide with the hairline at x 5, centred; layoutBottomRow gives each divider this same
    // 11 by 16 box.
    QSize sizeHint() const override { return {11, 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(5, 0, 1, 16), bar_style::currentPalette().separator);
    }
};

// The magnifying glass before the search field.
class SearchSymbol : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        start_menu_symbols::paint(p, QStringLiteral("magnifyingglass"), QRectF(rect()),
                                  bar_style::currentPalette().secondary);
    }
};

// The list with its 6-point padding around the rows. Its rows look the same
// in an active and an inactive window, so gaining or losing the activation
// (every opening does) does not repaint the whole list.
class PaddedListView : public QListView {
public:
    // The margins shrink the viewport itself, so the catchers, which are children of the viewport,
    // share its coordinates with visualRect.
    explicit PaddedListView(QWidget* parent) : QListView(parent) {
        setViewportMargins(listPadding, listPadding, listPadding, listPadding);
    }

    // Called whenever the rows may stand elsewhere in the viewport: after a
    // scroll, whatever moved the scroll bar, and after the rows were laid out
    // again (a new viewport size among the causes). A scroll moves the
    // viewport's child widgets along only while the list is shown; the kept
    // view of a closed menu is scrolled back to the top while hidden.
    std::function<void()> rowsMoved;

protected:
    // The base class scrolls the contents first, so the callback reads the rows' new visualRects.
    void scrollContentsBy(int dx, int dy) override {
        QListView::scrollContentsBy(dx, dy);
        if (rowsMoved) rowsMoved();
    }
    // Runs after the base class has recomputed the scroll range and row layout.
    void updateGeometries() override {
        QListView::updateGeometries();
        if (rowsMoved) rowsMoved();
    }
    // Activation events go to QAbstractScrollArea, skipping QListView's and QAbstractItemView's
    // handling of them; every other event takes the normal path.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            return QAbstractScrollArea::viewportEvent(event);
        return QListView::viewportEvent(event);
    }
};

}  // namespace

// Works on a copy and fills every colour role of the Inactive group with the Active brush; the
// Disabled group is left as it was.
QPalette start_menu_palette::sameWhenInactive(QPalette palette) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
    }
    return palette;
}

// ---- rows ----------------------------------------------------------------------

int StartMenuListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Null for an index out of range and for headers, whose app index stays at -1.
const InstalledApp* StartMenuListModel::app(int r) const {
    if (r < 0 || r >= int(rows_.size()) || rows_[std::size_t(r)].app < 0) return nullptr;
    return &apps_[std::size_t(rows_[std::size_t(r)].app)];
}

// Each role is answered from the row and its application; a header answers only KindRole and its
// translated title.
QVariant StartMenuListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    const InstalledApp* a = app(index.row());
    switch (role) {
        case KindRole: return int(r.kind);
        case Qt::DisplayRole: return a ? a->name : tr_(r.title);
        case PathRole: return a ? a->path : QString();
        // Selection is matched by path, not by row, so it survives a rebuild that moves the row.
        case SelectedRole: return a && selectedPath_ && *selectedPath_ == a->path;
        case DraggedRole: return a && r.kind == RowKind::pinned && draggingPath_ && *draggingPath_ == a->path;
        // Paths absent from slide_ read 0 from QHash::value, so only rows in the current slide are
        // shifted.
        case OffsetRole: return a && r.kind == RowKind::pinned ? slide_.value(a->path) * slideScale_ : 0.0;
        default: return {};
    }
}

// Inside one model reset: each application row records its index in apps_ (its flat index) and its
// row in rowByPath_, so apps_ ends up in the order pinned, recent, list.
void StartMenuListModel::rebuild(const std::vector<InstalledApp>& pinned, const std::vector<InstalledApp>& recent,
                                 std::vector<InstalledApp> list, bool sections) {
    beginResetModel();
    rows_.clear();
    apps_.clear();
    rowByPath_.clear();
    apps_.reserve(pinned.size() + recent.size() + list.size());
    // Room for up to three header rows besides one row per application.
    rows_.reserve(apps_.capacity() + 3);
    rowByPath_.reserve(qsizetype(apps_.capacity()));
    auto add = [&](const InstalledApp& a, RowKind kind) {
        // QHash::insert replaces an existing key, so a path added twice maps to its later row.
        rowByPath_.insert(a.path, int(rows_.size()));
        rows_.push_back(Row{kind, nullptr, int(apps_.size())});
        apps_.push_back(a);
    };
    // Example with sections: 2 pinned, 0 recent, 5 listed gives header, 2 pinned rows, the All
    // Apps header, 5 plain rows: 9 rows, flat indices 0 to 6. Without sections, pinned apps become
    // plain rows, so they get no catchers.
    if (sections) {
        if (!pinned.empty()) {
            rows_.push_back(Row{RowKind::header, pinnedTitle});
            for (const auto& a : pinned) add(a, RowKind::pinned);
        }
        if (!recent.empty()) {
            rows_.push_back(Row{RowKind::header, recentTitle});
            for (const auto& a : recent) add(a, RowKind::plain);
        }
        rows_.push_back(Row{RowKind::header, allAppsTitle});
    } else {
        // Unsectioned: while searching (no pinned or recent parts) or with none.
        for (const auto& a : pinned) add(a, RowKind::plain);
        for (const auto& a : recent) add(a, RowKind::plain);
    }
    // The list is taken by value and its entries are moved in, not copied.
    for (auto& a : list) {
        rowByPath_.insert(a.path, int(rows_.size()));
        rows_.push_back(Row{RowKind::plain, nullptr, int(apps_.size())});
        apps_.push_back(std::move(a));
    }
    endResetModel();
}

// Goes through the path, so flat 0 in the example above gives row 1, past the Pinned header; -1
// when out of range.
int StartMenuListModel::rowOfFlatIndex(int flat) const {
    if (flat < 0 || flat >= int(apps_.size())) return -1;
    return rowOfPath(apps_[std::size_t(flat)].path);
}

int StartMenuListModel::rowOfPath(const QString& path) const { return rowByPath_.value(path, -1); }

// Repaints only that one row; a path no longer in the rows is ignored.
void StartMenuListModel::refreshPath(const std::optional<QString>& path) {
    if (!path) return;
    const int r = rowOfPath(*path);
    if (r >= 0) emit dataChanged(index(r), index(r));
}

void StartMenuListModel::setSelectedPath(std::optional<QString> path) {
    if (path == selectedPath_) return;
    // After the swap, path holds the old value, so both the old and the new row repaint; an equal
    // value returned early with no repaint.
    std::swap(path, selectedPath_);
    refreshPath(path);
    refreshPath(selectedPath_);
}

void StartMenuListModel::setDraggingPath(std::optional<QString> path) {
    if (path == draggingPath_) return;
    std::swap(path, draggingPath_);
    refreshPath(path);
    refreshPath(draggingPath_);
}

// reorderPinned calls this on each animation frame with the same offsets and a shrinking scale;
// only the rows named in offsets are repainted.
void StartMenuListModel::setSlide(QHash<QString, double> offsets, double scale) {
    slide_ = std::move(offsets);
    slideScale_ = scale;
    for (auto it = slide_.begin(); it != slide_.end(); ++it) refreshPath(it.key());
}

// ---- drawing of a row ----------------------------------------------------------

int StartMenuRowDelegate::headerHeight() { return 6 + QFontMetrics(headerFont()).height() + 1; }

// Header or 32-point app row, plus rowSpacing below; paint takes the spacing back off, leaving a
// 2-point gap between rows.
QSize StartMenuRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = StartMenuListModel::RowKind(index.data(StartMenuListModel::KindRole).toInt());
    const int h = kind == StartMenuListModel::RowKind::header ? headerHeight() : appRowHeight();
    return {option.rect.width(), h + rowSpacing};
}

void StartMenuRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto palette = bar_style::currentPalette();
    const auto kind = StartMenuListModel::RowKind(index.data(StartMenuListModel::KindRole).toInt());
    QRectF r = QRectF(option.rect).adjusted(0, 0, 0, -rowSpacing);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Headers skip the slide offset and highlight; text is inset 8 on the sides and 6 from the
    // top.
    if (kind == StartMenuListModel::RowKind::header) {
        p->setFont(headerFont());
        p->setPen(palette.secondary);
        p->drawText(r.adjusted(8, 6, -8, -1), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        p->restore();
        return;
    }
    // Shifts a sliding pinned row off its laid-out place; other rows read an offset of 0.
    r.translate(0, index.data(StartMenuListModel::OffsetRole).toDouble());
    const bool dragged = index.data(StartMenuListModel::DraggedRole).toBool();
    const bool selected = index.data(StartMenuListModel::SelectedRole).toBool();
    if (dragged || selected) {
        QColor fill = selection_color::currentColor(bar_style::currentAppearance());
        // A dragged row is fuller and gets a white outline at alpha 102; a selected one is only
        // filled.
        fill.setAlphaF(dragged ? 0.5f : 0.35f);
        QPainterPath path;
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p->fillPath(path, fill);
        if (dragged) p->strokePath(path, QPen(QColor(255, 255, 255, 102), 1));
    }
    // A 22-point icon 8 from the left and centred vertically; the text then starts at 8 + 22 + 8 =
    // 38.
    const QRectF iconRect(r.left() + 8, r.center().y() - 11, 22, 22);
    const QString path = index.data(StartMenuListModel::PathRole).toString();
    // With no icon or a null image, a dashed placeholder symbol is drawn instead.
    if (auto icon = AppIconProvider::shared().iconForPath(path); icon && !icon->isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(iconRect, *icon);
    } else {
        start_menu_symbols::paint(*p, QStringLiteral("app.dashed"), iconRect, palette.secondary);
    }
    p->setFont(rowFont());
    p->setPen(palette.primary);
    const QRectF textRect = r.adjusted(8 + 22 + 8, 0, -8, 0);
    // Cut with an ellipsis to the text box's width, so long names never run past the row.
    const QString name = QFontMetrics(rowFont()).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            int(textRect.width()));
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    p->restore();
}

// ---- power buttons -------------------------------------------------------------

PowerButton::PowerButton(QString symbol, const char* title, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), title_(title) {
    // Clicks do not take the keyboard focus from the search field.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(32, 28);
    setAttribute(Qt::WA_Hover);
    retranslate();
}

void PowerButton::retranslate() {
    // title_ keeps the untranslated key, so this can run again whenever the language changes.
    setToolTip(tr_(title_));
    setAccessibleName(tr_(title_));
}

void PowerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto palette = bar_style::currentPalette();
    if (hovering_) {
        QColor fill = palette.primary;
        fill.setAlphaF(0.1f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
    }
    // A 16 by 16 box centred in the 32 by 28 button.
    const QRectF box(QRectF(rect()).center() - QPointF(8, 8), QSizeF(16, 16));
    start_menu_symbols::paint(p, symbol_, box, hovering_ ? palette.primary : palette.secondary);
}

void PowerButton::enterEvent(QEnterEvent* event) {
    // paintEvent reads hovering_; update() asks for the repaint that shows the change.
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PowerButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- the view ------------------------------------------------------------------

StartMenuView::StartMenuView(StartMenuModel& model, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), model_(model), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("StartMenuView"));
    setFixedSize(width, height);
    // Lets the rounded corners and the 0.96 alpha fill blend with what is behind the panel under a
    // compositor.
    setAttribute(Qt::WA_TranslucentBackground);
    // Set before the children exist, which take it over.
    setPalette(start_menu_palette::sameWhenInactive(palette()));

    // Centred in the 42-point search row: (42 - 16) / 2 = 13.
    auto* symbol = new SearchSymbol(this);
    symbol->setGeometry(12, (searchRowHeight - 16) / 2, 16, 16);
    field_ = new StartSearchField(this);
    // Starts at x 36, after the symbol and an 8-point gap, and is 360 - 12 - 36 = 312 wide.
    field_->setGeometry(12 + 16 + 8, 10, width - 12 - (12 + 16 + 8), 22);
    // The field's callbacks in the order setActions takes them: text changed, selection forward,
    // selection back, launch, close.
    field_->setActions({
        [this](const QString& text) { handleQueryChange(text); },
        [this] { model_.moveSelection(+1); },
        [this] { model_.moveSelection(-1); },
        [this] { launchSelection(); },
        [this] {
            if (callbacks_.onClose) callbacks_.onClose();
        },
    });
    field_->requestFocusSoon();

    rows_ = new StartMenuListModel(this);
    list_ = new PaddedListView(this);
    list_->setObjectName(QStringLiteral("StartMenuList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The list never takes focus or keeps a selection of its own; the highlight comes from
    // SelectedRole.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scroll bar values are then pixels, which scrollToSelection interpolates for a smooth scroll.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every layer is made transparent so the panel background painted by paintEvent shows through
    // the list.
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setItemDelegate(new StartMenuRowDelegate(list_));
    list_->setModel(rows_);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // From y 43 to 378, between the two dividers: 420 - 42 - 40 - 2 = 336 tall.
    list_->setGeometry(0, searchRowHeight + 1, width, height - searchRowHeight - bottomRowHeight - 2);
    // The raw callback is cleared in the destructor, since the list is destroyed later with the
    // children.
    static_cast<PaddedListView*>(list_)->rowsMoved = [this] { followRows(); };
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A plain row launches at once; pinned rows answer through their catcher.
        const auto& r = rows_->row(index.row());
        // Headers are ignored, and pinned rows are handled by their catcher, which sits over them.
        if (r.kind != StartMenuListModel::RowKind::plain) return;
        if (const InstalledApp* a = rows_->app(index.row())) launch(*a);
    });
    // The position is in viewport coordinates, hence mapToGlobal from the viewport for the menu.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (index.isValid()) showRowMenu(index.row(), list_->viewport()->mapToGlobal(pos));
    });

    // A child of the list covering its whole rect; rebuild shows it only when there is no
    // application row.
    emptyLabel_ = new QLabel(list_);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setGeometry(list_->rect());
    emptyLabel_->hide();

    bottomRow_ = new QWidget(this);
    bottomRow_->setGeometry(0, height - bottomRowHeight, width, bottomRowHeight);
    for (const auto& item : powerItems) {
        // A divider goes in front of Log Out only, splitting lock and sleep from the
        // session-ending buttons.
        if (item.action == SessionAction::logOut) powerDividers_.push_back(new RowDivider(bottomRow_));
        auto* button = new PowerButton(QString::fromLatin1(item.symbol), item.title, bottomRow_);
        const SessionAction action = item.action;
        // The action is captured by value, since item belongs to the loop.
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            // A copy: the menu closes, and may go, before the action is done.
            if (auto perform = callbacks_.onSession) perform(action);
        });
        powerButtons_.push_back(button);
    }
    settingsButton_ = new PowerButton(QStringLiteral("gearshape"), QT_TRANSLATE_NOOP("Quorvel", "Settings"), bottomRow_);
    connect(settingsButton_, &QAbstractButton::clicked, this, [this] { openSettingsFromMenu(); });
    layoutBottomRow();

    // The rows follow the inputs of the derived lists; the selection only recolours.
    for (auto signal : {&StartMenuModel::appsChanged, &StartMenuModel::isLoadingAppsChanged, &StartMenuModel::queryChanged})
        connect(&model_, signal, this, [this] { rebuild(); });
    // Pinning and recents change the derived lists, so they rebuild the rows too.
    connect(model_.pinStore(), &LauncherPinStore::pinnedPathsChanged, this, [this] { rebuild(); });
    connect(model_.recentsStore(), &LauncherRecentsStore::pathsChanged, this, [this] { rebuild(); });
    connect(&model_, &StartMenuModel::selectionChanged, this, [this] { selectionChanged(); });
    // The preferences connection is not removed by detach, so settings still update a detached
    // view.
    connect(&platform::prefs::userDefaults(), &platform::prefs::Domain::changed, this,
            [this](const QString& key) { settingChanged(key); });
    // The callbacks check self, so one that arrives after the view is gone does nothing.
    QPointer<StartMenuView> self(this);
    appearanceToken_ = platform::application().addObserver([self] {
        if (!self) return;
        self->field_->applyColors();
        self->update();
        self->list_->viewport()->update();
    });
    // A compositor that starts or stops changes how the panel's shape is drawn.
    compositorObservation_ = std::make_unique<platform::CompositorObservation>([self] {
        if (self) self->update();
    });
    // Sets the texts before the first rebuild fills the rows.
    retranslate();
    rebuild();
}

StartMenuView::~StartMenuView() {
    // The list outlives this part of the view: it goes with the children.
    static_cast<PaddedListView*>(list_)->rowsMoved = nullptr;
    // Stops the animations so no frame runs against a view being destroyed.
    if (scroll_) scroll_->stop();
    if (slide_) slide_->stop();
    // The observer is removed only when the platform layer is installed, as addObserver needed it.
    if (platform::isInstalled()) platform::application().removeObserver(appearanceToken_);
}

void StartMenuView::detach() {
    // Drops every connection from the model and both stores to this view; rebuild and selection
    // updates stop.
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(model_.pinStore(), nullptr, this, nullptr);
    disconnect(model_.recentsStore(), nullptr, this, nullptr);
    // Disabling the view blocks its input while it fades out.
    setEnabled(false);
}

void StartMenuView::prepareForOpening() {
    // Closing a QMenu with WA_DeleteOnClose deletes it, which clears rowMenu_.
    if (rowMenu_) rowMenu_->close();
    // Both the view's and the list model's drag state are cleared, or the row would still be drawn
    // as dragged.
    if (draggingPath_) {
        draggingPath_.reset();
        rows_->setDraggingPath(std::nullopt);
    }
    // The model is reset by its owner; the field shows what it holds.
    if (!field_->text().isEmpty()) field_->clear();
    // Each reset runs only when needed, so an already-reset model emits no change that would
    // rebuild the rows again.
    if (model_.query() != QString()) model_.setQuery({});
    if (model_.selection() != 0) model_.setSelection(0);
    if (scroll_) scroll_->stop();
    // The running scroll is stopped first, or its next frame would move the bar away from the top
    // again.
    list_->verticalScrollBar()->setValue(0);
    field_->requestFocusSoon();
}

bool StartMenuView::isScrolling() const { return scroll_ && scroll_->isRunning(); }

void StartMenuView::layoutBottomRow() {
    const bool showPower = settings::readBool(settings::keys::startMenuShowPowerRow);
    // Layout walk: Lock at x 8, Sleep at 42, the divider at 76, Log Out at 89, Restart at 123,
    // Shut Down at 157; Settings at 360 - 40 = 320.
    const int top = 6;
    int x = 8;
    std::size_t divider = 0;
    for (std::size_t i = 0; i < powerButtons_.size(); ++i) {
        // Relies on powerButtons_[i] having been built from powerItems[i].
        if (powerItems[i].action == SessionAction::logOut) {
            QWidget* d = powerDividers_[divider++];
            d->setGeometry(x, top + 6, 11, 16);
            d->setVisible(showPower);
            x += 11 + 2;
        }
        powerButtons_[i]->move(x, top);
        powerButtons_[i]->setVisible(showPower);
        x += 32 + 2;
    }
    // The Settings button is always shown, whatever the power-row setting.
    settingsButton_->move(width - 8 - 32, top);
}

void StartMenuView::settingChanged(const QString& key) {
    if (key == settings::keys::startMenuShowPowerRow) layoutBottomRow();
    else if (key == settings::keys::appLanguage) retranslate();
    else if (key == settings::keys::appearanceSelectionColor) list_->viewport()->update();
}

void StartMenuView::retranslate() {
    field_->updatePlaceholder();
    for (auto* b : powerButtons_) b->retranslate();
    settingsButton_->retranslate();
    // The label text is set here too, as a change of language must reach the empty-list message.
    emptyLabel_->setText(model_.isLoadingApps() ? tr_("Loading apps…") : tr_("No results"));
    list_->viewport()->update();
}

void StartMenuView::rebuild() {
    const auto pinned = model_.pinnedApps();
    const auto recent = model_.recentApps();
    auto listed = model_.listApps();
    // Sections only when not searching and there is something pinned or recent; otherwise every
    // row is plain.
    const bool sections = !model_.isSearching() && (!pinned.empty() || !recent.empty());
    rows_->rebuild(pinned, recent, std::move(listed), sections);
    // Counts applications, not rows: with sections on, the All Apps header alone would still leave
    // the list empty.
    const bool empty = rows_->flatCount() == 0;
    QPalette pal = emptyLabel_->palette();
    pal.setColor(QPalette::WindowText, bar_style::currentPalette().secondary);
    emptyLabel_->setPalette(pal);
    emptyLabel_->setFont(rowFont());
    emptyLabel_->setText(model_.isLoadingApps() ? tr_("Loading apps…") : tr_("No results"));
    emptyLabel_->setVisible(empty);
    // Hiding the viewport keeps a lone header from showing behind the empty label.
    list_->viewport()->setVisible(!empty);
    const int flat = model_.selection();
    // A selection out of range of the new rows, including -1, clears the highlight.
    rows_->setSelectedPath(flat >= 0 && flat < rows_->flatCount()
                               ? std::optional(rows_->app(rows_->rowOfFlatIndex(flat))->path)
                               : std::nullopt);
    // A drag whose row has left the list is cleared in the list model; otherwise the same path is
    // handed back, which returns early when unchanged.
    if (draggingPath_ && rows_->rowOfPath(*draggingPath_) < 0) rows_->setDraggingPath(std::nullopt);
    else rows_->setDraggingPath(draggingPath_);
    // Lays the rows out now, so placeCatchers reads current visualRects rather than stale ones.
    list_->doItemsLayout();
    placeCatchers();
}

void StartMenuView::placeCatchers() {
    QSet<QString> keep;
    for (int r = 0; r < rows_->rowCount(); ++r) {
        const auto& row = rows_->row(r);
        if (row.kind == StartMenuListModel::RowKind::header) continue;
        // Pinned rows come right after the Pinned header, so the first row of another kind ends
        // the walk; without sections there are none.
        if (row.kind != StartMenuListModel::RowKind::pinned) break;  // pinned rows come first
        // A copy, because the launch action keeps it after a later rebuild replaces apps_.
        const InstalledApp app = *rows_->app(r);
        keep.insert(app.path);
        RowCatcherView* catcher = catchers_.value(app.path);
        // Catchers are kept per path and reused, so one in the middle of a drag survives a
        // rebuild.
        if (!catcher) {
            catcher = new RowCatcherView(list_->viewport());
            catchers_.insert(app.path, catcher);
        }
        const QString path = app.path;
        QPointer<StartMenuView> self(this);
        // The catcher's actions, in order: launch, toggle the pin, reorder onto a target, drag
        // started, drag ended.
        catcher->setRow(path, {
            [self, app] {
                if (self) self->launch(app);
            },
            [self, path] {
                if (self) self->model_.pinStore()->toggle(path);
            },
            [self](const QString& dragged, const QString& target) {
                if (self) self->reorderPinned(dragged, target);
            },
            [self, path] {
                if (!self) return;
                self->draggingPath_ = path;
                self->rows_->setDraggingPath(path);
            },
            [self] {
                if (!self) return;
                self->draggingPath_.reset();
                self->rows_->setDraggingPath(std::nullopt);
            },
        });
        const QRect rect = catcherRect(r);
        // Geometry is set only when it changed, to avoid needless moves and repaints.
        if (catcher->geometry() != rect) catcher->setGeometry(rect);
        catcher->show();
    }
    // Any catcher whose path is no longer a pinned row is removed.
    for (auto it = catchers_.begin(); it != catchers_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // Removed from the map first, then hidden, stripped of its row and actions, and deleted
        // later from the event loop.
        RowCatcherView* gone = it.value();
        it = catchers_.erase(it);
        // Later: the catcher may be inside its own drag or its menu's action.
        gone->hide();
        gone->setRow(std::nullopt, {});
        gone->deleteLater();
    }
}

// In viewport coordinates, the catchers' parent, minus the 2-point gap below the row.
QRect StartMenuView::catcherRect(int row) const {
    return list_->visualRect(rows_->index(row)).adjusted(0, 0, 0, -StartMenuRowDelegate::rowSpacing);
}

void StartMenuView::followRows() {
    // Only where the catchers stand; which rows have one is placeCatchers' work.
    for (auto it = catchers_.cbegin(); it != catchers_.cend(); ++it) {
        const int r = rows_->rowOfPath(it.key());
        // A catcher whose path is no longer a pinned row is left where it is until placeCatchers
        // removes it.
        if (r < 0 || rows_->row(r).kind != StartMenuListModel::RowKind::pinned) continue;
        const QRect rect = catcherRect(r);
        if (it.value()->geometry() != rect) it.value()->setGeometry(rect);
    }
}

void StartMenuView::handleQueryChange(const QString& text) {
    model_.setQuery(text);
    // A new query puts the selection back on the first result.
    if (model_.selection() != 0) model_.setSelection(0);
}

void StartMenuView::launchSelection() {
    if (auto app = model_.selectedApp()) launch(*app);
}

void StartMenuView::launch(InstalledApp app) {
    // The row is copied and so is the callback: the launch records a recent
    // application, which rebuilds the rows (and the pinned rows' catchers
    // with their actions) before it is done, and closes the menu.
    if (auto onLaunch = callbacks_.onLaunch) onLaunch(app);
}

void StartMenuView::selectionChanged() {
    const int flat = model_.selection();
    const int r = rows_->rowOfFlatIndex(flat);
    rows_->setSelectedPath(r >= 0 ? std::optional(rows_->app(r)->path) : std::nullopt);
    scrollToSelection();
}

void StartMenuView::scrollToSelection() {
    const auto app = model_.selectedApp();
    if (!app) return;
    const int r = rows_->rowOfPath(app->path);
    if (r < 0) return;
    QScrollBar* bar = list_->verticalScrollBar();
    // Lets scrollTo compute the centred position, reads it and restores the old value, then
    // animates between the two.
    const int from = bar->value();
    list_->scrollTo(rows_->index(r), QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    bar->setValue(from);
    if (scroll_) scroll_->stop();
    // The running scroll is stopped before a new one; with nothing to move, none starts.
    if (to == from) return;
    QPointer<QScrollBar> target(bar);
    // Over 0.08 as a linear ramp: from 100 to 260, v 0.5 sets 100 + 80 = 180.
    scroll_ = motion::ClockAnimation::linear(0.08, [target, from, to](double v) {
        if (target) target->setValue(from + int(std::lround((to - from) * v)));
    });
}

void StartMenuView::reorderPinned(const QString& dragged, const QString& target) {
    // Where each pinned row stands now, so it can slide from there.
    QHash<QString, int> before;
    // Records each pinned row's top before the move, in viewport coordinates.
    for (const auto& path : model_.pinStore()->pinnedPaths())
        if (int r = rows_->rowOfPath(path); r >= 0) before.insert(path, list_->visualRect(rows_->index(r)).top());
    // The new tops are read right after this call, through rowOfPath and visualRect; if nothing
    // moved, every delta is 0 and no slide starts.
    model_.pinStore()->move(dragged, target);
    QHash<QString, double> offsets;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (int r = rows_->rowOfPath(it.key()); r >= 0) {
            const int delta = it.value() - list_->visualRect(rows_->index(r)).top();
            // Old top minus new top: a row that went from 80 to 114 gets -34 and is first drawn at
            // its old place.
            if (delta != 0) offsets.insert(it.key(), delta);
        }
    if (slide_) slide_->stop();
    // A slide already running is stopped; its offsets are replaced by the new ones.
    if (offsets.isEmpty()) return;
    rows_->setSlide(offsets, 1.0);
    QPointer<StartMenuListModel> rows(rows_);
    // Each frame draws the offsets scaled by 1 - v, so the rows move from their old places into
    // their new ones as v rises.
    slide_ = motion::ClockAnimation::spring({0.18, 0.85}, [rows, offsets](double v) {
        if (rows) rows->setSlide(offsets, 1.0 - v);
    });
}

void StartMenuView::openSettingsFromMenu() {
    // The menu's display, read before the close clears it.
    const auto display = callbacks_.presentedScreenID ? callbacks_.presentedScreenID() : std::nullopt;
    // The callback is copied as well, since the close may destroy the view and its callbacks.
    const auto open = callbacks_.openSettings;
    if (callbacks_.onClose) callbacks_.onClose();
    if (open) open(display);
}

void StartMenuView::showRowMenu(int row, QPoint globalPos) {
    const InstalledApp* a = rows_->app(row);
    if (!a) return;
    // A pinned row's own catcher offers only "Unpin from Start".
    if (rows_->row(row).kind == StartMenuListModel::RowKind::pinned) return;
    const QString path = a->path;
    // Deleted on close, which clears rowMenu_, a QPointer, by itself.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The label follows the path's current pin state in the store.
    const bool pinned = model_.pinStore()->pinnedPaths().contains(path);
    QPointer<StartMenuView> self(this);
    menu->addAction(pinned ? tr_("Unpin from Start") : tr_("Pin to Start"), this, [self, path] {
        if (self) self->model_.pinStore()->toggle(path);
    });
    // Kept so prepareForOpening can close a menu still open.
    rowMenu_ = menu;
    menu->popup(globalPos);
}

void StartMenuView::paintEvent(QPaintEvent*) {
    const auto palette = bar_style::currentPalette();
    QPainter p(this);
    // Without a compositor the cached image is dropped and the panel is drawn as an opaque square
    // with its edge; the cache is rebuilt when a compositor returns.
    if (!bar_style::composited()) {
        // Nothing blends: a transparent corner would show black, so the
        // panel fills its whole square in the same colour, opaque, with its
        // edge (plain rectangles: an antialiased outline costs most of a
        // paint for the same pixels).
        background_ = QImage();
        const QRect r = rect();
        p.fillRect(r, palette.windowBackground);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), panelEdge);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), panelEdge);
        p.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), panelEdge);
        p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), panelEdge);
        paintDividers(p, palette.separator);
        return;
    }
    // The rounded shape is drawn once for the size, the pixel ratio and the
    // colours, and copied by every paint.
    const BackgroundKey key{size(), devicePixelRatioF(), palette.windowBackground.rgba(), palette.separator.rgba()};
    if (background_.isNull() || key != backgroundKey_) {
        // Sized in device pixels with the ratio set, so it is drawn at logical size without
        // scaling.
        QImage image(key.size * key.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(key.ratio);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        // A rounded, nearly opaque panel; the compositor blends its corners
        // and its fill with the desktop behind it.
        QPainterPath shape;
        // Inset half a pixel so the one-pixel stroke falls on whole pixels.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor material = palette.windowBackground;
        material.setAlphaF(0.96f);
        ip.fillPath(shape, material);
        ip.strokePath(shape, QPen(panelEdge, 1));
        paintDividers(ip, palette.separator);
        ip.end();
        background_ = std::move(image);
        backgroundKey_ = key;
    }
    // One copy of the cached shape per paint.
    p.drawImage(QPoint(0, 0), background_);
}

void StartMenuView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size moves the rows, so the catchers are placed again.
    placeCatchers();
}
