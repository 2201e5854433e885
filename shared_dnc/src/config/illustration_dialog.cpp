/*
 * Lets the user choose, add or delete pictures of a library kept on the server. The state object
 * talks to the service and holds the list, the search text and the selection, while the widget
 * draws from that state alone. A user action changes the state, or runs a detached coroutine that
 * does, and then has the list part built anew. Coroutines hold the state themselves and look after
 * each wait whether the widget still lives. The choice leaves through the confirm callback, where
 * a picture, no picture and a cancel are three different answers.
 */
#include "shared_dnc/src/config/illustration_dialog.h"

#include "shared_dnc/src/dialogs/file_pick.h"
#include "shared_dnc/forms/grpc_data.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace shared_dnc {

// The service is held as a plain pointer and not owned, so it must outlive the state and any
// request still running on it.
IllustrationState::IllustrationState(std::optional<pb::Illustration> current, dncsdk::SdkMachineConfigService *service)
    : _current(std::move(current)), _service(service)
{
}

// Matches a part of the name, so "LAT" finds both "Lathe 2" and "flat.png". Before the first load
// there is no list and the result is empty, which is why the widget tests `list` itself before it
// reports an empty library. The result holds copies, so rows built from it do not depend on a list
// that a later load replaces.
std::vector<pb::Illustration> IllustrationState::filtered() const
{
    std::vector<pb::Illustration> out;
    if (!list)
        return out;
    const QString needle = search.toLower();
    for (const auto &i : *list) {
        if (needle.isEmpty() || QString::fromStdString(i.name()).toLower().contains(needle))
            out.push_back(i);
    }
    return out;
}

QCoro::Task<void> IllustrationState::load()
{
    // The reply goes into a local first, so the old list stays in place while the request runs and
    // also when it throws.
    auto found = co_await _service->findIllustrations();
    list = std::move(found);
    // Later loads, after an upload or a delete, must keep what the user has picked since, so the
    // machine's current picture is applied once only. It is looked up by id and taken from the
    // fresh list; if the server no longer has it, nothing is selected.
    if (_firstLoad) {
        _firstLoad = false;
        selected.reset();
        if (_current) {
            for (const auto &i : *list) {
                if (i.id().uuid() == _current->id().uuid()) {
                    selected = i;
                    break;
                }
            }
        }
    }
}

QCoro::Task<void> IllustrationState::upload(QStringList paths, std::function<void(QString name)> onFailed)
{
    // A cancelled pick gives no paths, and then the list is not read again either.
    if (paths.isEmpty())
        co_return;
    for (const QString &path : paths) {
        // Splits at both kinds of slash whatever the platform, so "C:\pics\lathe.png" and
        // "/pics/lathe.png" both give "lathe.png".
        const QString name = path.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
        // Failure is kept per file: an exception from the open or from the service call ends this
        // file's turn and the loop goes on with the next.
        bool failed = false;
        try {
            QFile file(path);
            // An open error is thrown so that it takes the same way out as a failed request.
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            pb::Illustration picture;
            picture.set_name(name.toStdString());
            // The image type carries its dot: "lathe.png" gives ".png", "a.b.webp" gives ".webp",
            // and a name without a suffix gives an empty type.
            const QString suffix = QFileInfo(path).suffix();
            picture.set_imagetype(suffix.isEmpty() ? std::string() : ("." + suffix).toStdString());
            picture.set_data(file.readAll().toStdString());
            // Each upload is awaited before the next file is read, so the files go up one at a
            // time and in the order picked.
            co_await _service->uploadIllustration(picture);
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed && onFailed)
            onFailed(name);
    }
    co_await load();
}

QCoro::Task<void> IllustrationState::deleteSelected(pb::IllustrationId id)
{
    // The delete must succeed before anything local changes: if it throws, the list and the
    // selection stay as they were.
    co_await _service->deleteIllustration(id);
    co_await load();
    // A reload leaves the selection alone after the first time, so a deleted picture has to be
    // unselected here, or it could still be confirmed. Deleting another picture keeps the
    // selection.
    if (selected && selected->id().uuid() == id.uuid())
        selected.reset();
}

QCoro::Task<QStringList> pickImageFiles()
{
    // Hands on the inner task as it is; this function is no coroutine itself.
    return pickExistingFiles(QStringLiteral("Image (*.webp *.png)"));
}

namespace {

// One picture of the list: the image, its name and a delete button.
class PictureRow final : public QWidget {
public:
    PictureRow(const pb::Illustration &picture, bool selected, std::function<void()> onSelect, std::function<void()> onDelete)
        : _selected(selected), _onSelect(std::move(onSelect))
    {
        setObjectName(QStringLiteral("picture:") + QString::fromStdString(picture.name()));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        auto *image = new QLabel;
        image->setFixedSize(80, 80);
        image->setAlignment(Qt::AlignCenter);
        // The format is found from the bytes, not from the stored image type. Data that cannot be
        // decoded leaves the label blank, but its fixed size keeps the names aligned.
        QImage decoded = QImage::fromData(QByteArray::fromStdString(picture.data()));
        if (!decoded.isNull())
            image->setPixmap(QPixmap::fromImage(decoded.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        row->addWidget(image);
        row->addWidget(new QLabel(QString::fromStdString(picture.name())), 1);
        auto *del = new QToolButton;
        del->setObjectName(QStringLiteral("deletePicture"));
        del->setAutoRaise(true);
        del->setIcon(veltraui::glyphIcon(0xE74D, veltraui::theme().textPrimary, 16));
        // The delete button takes its own clicks, so deleting a row does not select it as well.
        connect(del, &QToolButton::clicked, this, [f = std::move(onDelete)] { f(); });
        row->addWidget(del);
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Painted before the child widgets, so the tint lies behind the picture and the name.
        if (!_selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltraui::withAlpha(veltraui::theme().accent, 0.25));
        p.drawRoundedRect(rect(), 6, 6);
    }
    // Taken here, so that the press does not reach a dialog's backdrop,
    // which would close it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // Selects on release and only inside the row, so a press can be taken back by dragging off it
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onSelect();
    }

private:
    bool _selected;
    std::function<void()> _onSelect;
};

// The dialog's content; redraws its list part from the state.
class ModifyIllustration final : public QWidget {
public:
    // The pick button and the list container must both exist before the first redraw, which uses
    // them. That redraw shows the progress ring, as the state starts out loading, and only then is
    // the list requested.
    ModifyIllustration(veltraui::DialogWidget<pb::Illustration>::Cancel cancel,
                       veltraui::DialogWidget<pb::Illustration>::Confirm confirm, std::optional<pb::Illustration> current,
                       dncsdk::SdkMachineConfigService *service, ImagePicker picker)
        : _state(std::make_shared<IllustrationState>(std::move(current), service)), _picker(std::move(picker))
    {
        setObjectName(QStringLiteral("illustrationDialog"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The search box and the upload button stand in the dialog's title row.
        extras = new QWidget;
        auto *titleRow = new QHBoxLayout(extras);
        titleRow->setContentsMargins(0, 0, 0, 0);
        _search = new QLineEdit;
        _search->setObjectName(QStringLiteral("search"));
        _search->setFixedWidth(200);
        _search->setClearButtonEnabled(true);
        _search->addAction(veltraui::glyphIcon(0xE721, veltraui::theme().textSecondary, 16), QLineEdit::LeadingPosition);
        // The search works on the list already loaded and sends no request. Text typed while
        // loading is kept and applies once the list is drawn.
        connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            _state->search = text;
            _redraw();
        });
        titleRow->addWidget(_search);
        auto *add = new QToolButton;
        add->setObjectName(QStringLiteral("upload"));
        add->setAutoRaise(true);
        add->setIcon(veltraui::glyphIcon(0xE710, veltraui::theme().textPrimary, 16));
        connect(add, &QToolButton::clicked, this, [this] { _run(_upload()); });
        titleRow->addWidget(add);
        _list = new QWidget;
        auto *listLayout = new QVBoxLayout(_list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_list, 1);

        auto *cancelButton = veltraui::makeButton(QStringLiteral("Annuler"));
        cancelButton->setObjectName(QStringLiteral("Annuler"));
        connect(cancelButton, &QPushButton::clicked, this, [cancel] { cancel(); });
        auto *none = veltraui::makeButton(QStringLiteral("Aucune illustration"));
        none->setObjectName(QStringLiteral("Aucune illustration"));
        // A confirmation without a value means that no picture is wanted, unlike the cancel above,
        // which changes nothing.
        connect(none, &QPushButton::clicked, this, [confirm] { confirm(std::nullopt); });
        _pick = veltraui::makeButton(QStringLiteral("Sélectionner"), QStringLiteral("filled"));
        _pick->setObjectName(QStringLiteral("Sélectionner"));
        connect(_pick, &QPushButton::clicked, this, [this, confirm] {
            // The optional is tested again before it is read, although the button is disabled
            // while nothing is selected.
            if (_state->selected)
                confirm(*_state->selected);
        });
        buttons = {cancelButton, none, _pick};
        _redraw();
        _run(_load());
    }

    IllustrationState &state() { return *_state; }
    QWidget *extras = nullptr;
    QList<QWidget *> buttons;

private:
    // The state outlives the widget while a request runs; results that come
    // back after the dialog closed are dropped with it.
    QCoro::Task<void> _load()
    {
        // The guard tells after the wait whether the widget is gone. The state is copied into the
        // coroutine because `_state` would go with the widget while the request still uses it.
        QPointer<ModifyIllustration> self(this);
        auto state = _state;
        co_await state->load();
        if (!self)
            co_return;
        state->loading = false;
        _redraw();
    }
    QCoro::Task<void> _upload()
    {
        QPointer<ModifyIllustration> self(this);
        auto state = _state;
        // Set before the picker opens, so the ring replaces the rows and none can be clicked
        // meanwhile. After a cancelled pick the old list is simply drawn again.
        state->loading = true;
        _redraw();
        // Not a conditional inside the co_await: g++ 12 runs both arms there.
        QStringList paths;
        if (_picker)
            paths = co_await _picker();
        else
            paths = co_await pickImageFiles();
        if (!self)
            co_return;
        // Captures nothing of the dialog, so a failed file is still reported when the dialog
        // closes during the upload.
        std::function<void(QString)> onFailed = [](QString name) {
            veltraui::showErrorToast(QStringLiteral("Erreur lors de l'upload de l'image ") + name);
        };
        if (!paths.isEmpty())
            co_await state->upload(paths, onFailed);
        // The upload is a second wait, so the widget has to be tested again before it is touched.
        if (!self)
            co_return;
        state->loading = false;
        _redraw();
    }
    QCoro::Task<void> _delete(pb::IllustrationId id)
    {
        QPointer<ModifyIllustration> self(this);
        auto state = _state;
        // The rows give way to the ring at once, so a second delete cannot be started while this
        // one runs.
        state->loading = true;
        _redraw();
        co_await state->deleteSelected(id);
        if (!self)
            co_return;
        state->loading = false;
        _redraw();
    }
    void _run(QCoro::Task<void> task) { veltraui::runDetached(std::move(task), "illustration dialog"); }

    void _redraw()
    {
        // The selection does not depend on the search: a selected picture that the search hides
        // can still be confirmed.
        _pick->setEnabled(bool(_state->selected));
        auto *layout = static_cast<QVBoxLayout *>(_list->layout());
        while (auto *item = layout->takeAt(0)) {
            if (auto *w = item->widget()) {
                w->hide();
                // Deleted later and not at once, because a redraw can start from the click of a
                // row's own delete button, which must live until its handler returns. Hiding it
                // takes it off the screen right away.
                w->deleteLater();
            }
            delete item;
        }
        if (_state->loading || !_state->list) {
            auto *ring = new veltraui::ProgressRing;
            ring->setObjectName(QStringLiteral("loading"));
            ring->setFixedSize(40, 40);
            layout->addWidget(ring, 0, Qt::AlignCenter);
            return;
        }
        const auto shown = _state->filtered();
        // Covers both an empty library and a search that matches nothing.
        if (shown.empty()) {
            auto *none = new QLabel(QStringLiteral("Aucune illustration disponible"));
            none->setObjectName(QStringLiteral("empty"));
            layout->addWidget(none, 0, Qt::AlignCenter);
            return;
        }
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *inner = new QWidget;
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const auto &picture : shown) {
            const bool isSelected = _state->selected && messageEquals(*_state->selected, picture);
            auto *row = new PictureRow(
                picture, isSelected,
                [this, picture] {
                    _state->selected = picture;
                    // Put off to the next turn of the event loop, since this runs inside the mouse
                    // handler of a row that the redraw removes. The timer is bound to the dialog,
                    // so it does not fire once that is destroyed.
                    QTimer::singleShot(0, this, [this] { _redraw(); });
                },
                [this, id = picture.id()] { _run(_delete(id)); });
            rows->addWidget(row);
        }
        // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
        rows->addStretch(1);
        area->setWidget(inner);
        layout->addWidget(area);
    }

    std::shared_ptr<IllustrationState> _state;
    ImagePicker _picker;
    QLineEdit *_search;
    QWidget *_list;
    QPushButton *_pick;
};

}  // namespace

ModifyIllustrationDialog::ModifyIllustrationDialog(std::optional<pb::Illustration> current, dncsdk::SdkMachineConfigService *service,
                                                   ImagePicker picker)
    : _current(std::move(current)), _service(service), _picker(std::move(picker))
{
}

QWidget *ModifyIllustrationDialog::build(Cancel cancel, Confirm confirm)
{
    auto *content = new ModifyIllustration(cancel, confirm, _current, _service, _picker);
    // The two limits keep the dialog steady: it does not collapse around the ring or the empty
    // text, and a long list scrolls inside the card.
    content->setMinimumHeight(260);
    QWidget *card = veltraui::makeContentDialog(QStringLiteral("Illustration"), content, content->buttons, 600);
    card->setMaximumHeight(500);
    // Moves the heading out of the card's column into a new row, together with the search box and
    // the upload button, and puts that row back on top. It relies on the heading's object name and
    // on a vertical layout around it, and leaves the card alone if either differs.
    if (auto *heading = card->findChild<QLabel *>(QStringLiteral("dialogTitle"))) {
        if (auto *column = qobject_cast<QVBoxLayout *>(heading->parentWidget()->layout())) {
            column->removeWidget(heading);
            auto *row = new QHBoxLayout;
            row->addWidget(heading, 1);
            row->addWidget(content->extras);
            column->insertLayout(0, row);
        }
    }
    return card;
}

QCoro::Task<veltraui::DialogResponse<pb::Illustration>> showModifyIllustrationDialog(std::optional<pb::Illustration> current,
                                                                                       dncsdk::SdkMachineConfigService *service,
                                                                                       ImagePicker picker)
{
    // The coroutine shares ownership of the dialog object and so keeps it until the answer has
    // come.
    auto dialog = std::make_shared<ModifyIllustrationDialog>(std::move(current), service, std::move(picker));
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto response = co_await veltraui::showDialog<pb::Illustration>(dialog, options);
    co_return response;
}

}  // namespace shared_dnc
