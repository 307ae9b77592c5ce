/*
 * Shows a search field over a list of songs and turns clicks into membership changes. The state
 * lives in m_picker: typing refilters it, a click toggles one of its rows, and a playlist change
 * makes it read the members again. m_rows only reads m_picker, so each of these steps ends by
 * telling m_rows what to redraw, and the counter is rewritten wherever membership moves.
 */
#include "views/rail/PlaylistTrackPickerViewController.h"

#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/TransparentScroll.h"
#include "shell/widgets/ThemedView.h"
#include "views/editors/EditorStyle.h"
#include "views/rail/PickerTrackCellDelegate.h"
#include "views/rail/PickerTrackListModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sondrel {

PlaylistTrackPickerViewController::PlaylistTrackPickerViewController(const QUuid& playlistID, QWidget* parent)
    : QDialog(parent), m_picker(playlistID)
{
    setObjectName(QStringLiteral("trackPicker"));
    setWindowTitle(tr("Agregar canciones"));
    // The model comes before buildView(), which hands it to the list view, and the labels must
    // exist before restyle() and refreshMembers() write to them.
    m_rows = new PickerTrackListModel(m_picker, this);
    buildView();
    restyle();
    refreshMembers();
    searchChanged();
    LibraryManager& library = LibraryManager::shared();
    connect(&library, &LibraryManager::playlistsChanged, this, [self = QPointer(this)] {
        // Storing a click can set off this signal from inside toggleRow(). Waiting for the event
        // loop lets rowClicked() finish with its row before the model is reset.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            self->refreshMembers();
            self->m_rows->reloadAll();
        });
    });
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        restyle();
        m_rows->reloadAll();
    });
}

PlaylistTrackPickerViewController* PlaylistTrackPickerViewController::present(const QUuid& playlistID,
                                                                              QWidget* presenter)
{
    if (editorStyle::isPresenting(presenter))
        return nullptr;
    auto* sheet = new PlaylistTrackPickerViewController(playlistID, presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, so the caller gets the sheet while it is still up; the pointer is
    // dead once the sheet has closed and been deleted.
    sheet->open();
    return sheet;
}

void PlaylistTrackPickerViewController::buildView()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* root = new ThemedView(ThemedView::Role::background, this);
    outer->addWidget(root);
    setFixedSize(480, 560);

    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 20, 0, 16);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    m_titleLabel = new QLabel(tr("Agregar canciones"), root);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    header->addWidget(m_titleLabel, 0, Qt::AlignBaseline);
    header->addStretch();
    m_countLabel = new QLabel(root);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    header->addWidget(m_countLabel, 0, Qt::AlignBaseline);
    column->addLayout(header);
    column->addSpacing(12);

    m_searchField = new QLineEdit(root);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Buscar canciones…"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, &PlaylistTrackPickerViewController::searchChanged);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 0);
    searchRow->addWidget(m_searchField);
    column->addLayout(searchRow);
    column->addSpacing(10);

    m_tableView = new QListView(root);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_rows);
    auto* delegate = new PickerTrackCellDelegate(m_tableView);
    m_tableView->setItemDelegate(delegate);
    // A finished thumbnail is announced without its row, so the whole viewport is repainted.
    connect(delegate, &PickerTrackCellDelegate::thumbnailReady, m_tableView->viewport(), qOverload<>(&QWidget::update));
    // The view takes one row's size for all of them, so the delegate must keep its rows equally
    // tall.
    m_tableView->setUniformItemSizes(true);
    // Rows are never highlighted; clicked still fires, and membership shows as the delegate's
    // mark.
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    clearBackground(m_tableView);
    connect(m_tableView, &QListView::clicked, this, [this](const QModelIndex& index) { rowClicked(index.row()); });
    column->addWidget(m_tableView, 1);
    column->addSpacing(12);

    auto* done = new QPushButton(tr("Listo"), root);
    done->setObjectName(QStringLiteral("doneButton"));
    // As the default button it also answers Return in the search field, which closes the sheet.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &PlaylistTrackPickerViewController::doneTapped);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 0, 20, 0);
    footer->addStretch();
    footer->addWidget(done);
    column->addLayout(footer);
}

void PlaylistTrackPickerViewController::restyle()
{
    editorStyle::applyThemeAppearance(this);
    editorStyle::styleLabel(m_titleLabel, 17, true, false);
    editorStyle::styleLabel(m_countLabel, 12, false, true);
}

void PlaylistTrackPickerViewController::refreshMembers()
{
    m_picker.refreshMembers(LibraryManager::shared().playlists());
    m_countLabel->setText(m_picker.countText());
}

void PlaylistTrackPickerViewController::searchChanged()
{
    // Filters from the library's full list each time, so deleting a letter can bring songs back.
    // Any row may now hold another song, hence the full reset.
    m_picker.filter(m_searchField->text(), LibraryManager::shared().tracks());
    m_rows->reloadAll();
}

void PlaylistTrackPickerViewController::rowClicked(int row)
{
    // False leaves the counter and the row untouched. Otherwise redrawing this one row is enough,
    // because the filter has not moved.
    if (!m_picker.toggleRow(row))
        return;
    m_countLabel->setText(m_picker.countText());
    m_rows->reloadRow(row);
}

// Clicks have already been stored, so closing has nothing to save.
void PlaylistTrackPickerViewController::doneTapped() { accept(); }

void PlaylistTrackPickerViewController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_searchField->setFocus();
}

}  // namespace sondrel
