/*
 * Builds each dialog on the stack, runs it with exec() and turns the outcome into a plain value: a
 * button index, an optional text or a list of paths. owner() picks the window a dialog stays
 * above, while makeModal() looks at the caller's parent alone, so a dialog without a parent blocks
 * the whole application even when it sits above the active window. The file panels share
 * prepareFileDialog(), which fills in the texts that were given and may rebuild the layout for a
 * message.
 */
#include "platform/widgets/QtDialogs.h"

#include "platform/widgets/FilesAndFoldersDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

QString dialogText(const char* text) { return QCoreApplication::translate("Dialogs", text); }

void makeModal(QDialog& dialog, QWidget* parent)
{
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
}

// The window a dialog stays above: the caller's, else the active one (never a pop-up, which goes with the
// next click). Without any, the window system would stack it by the application alone.
QWidget* owner(QWidget* parent)
{
    QWidget* window = parent ? parent : QApplication::activeWindow();
    // Climbs from a pop-up to the window holding its parent, and on through nested pop-ups: a
    // submenu whose parents lead to the main window ends there. A pop-up without a parent gives
    // null, and the dialog then has no owner.
    while (window && window->windowType() == Qt::Popup)
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::informational: return QMessageBox::Information;
    case AlertStyle::question: return QMessageBox::Question;
    case AlertStyle::warning: return QMessageBox::Warning;
    case AlertStyle::critical: return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

// The message takes a row of its own above the panel's grid: every item moves one row down. The
// system's own panels have no room for it, so a panel with a message is Qt's.
void addMessage(QFileDialog& dialog, const QString& message)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    const int columns = grid->columnCount();
    // takeAt() forgets an item's place, so that is read first; the index stays 0 because the
    // remaining items close up. The grid is emptied before the label goes in, so nothing shares
    // its row: an item from row 0 lands in row 1, one from row 2 in row 3.
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.append(p);
    }
    auto* label = new QLabel(message, &dialog);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, columns);
    // addItem() hands each item back to the grid, which owns it again.
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

void prepareFileDialog(QFileDialog& dialog, const FilePanelRequest& request)
{
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    if (!request.confirmTitle.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.confirmTitle);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (!request.message.isEmpty())
        addMessage(dialog, request.message);
}

}  // namespace

namespace {
// QMessageBox lays its texts and buttons out in a grid: the accessory takes a row of its own above the buttons.
void addAccessory(QMessageBox& box, QWidget* accessory)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    // The accessory belongs to this function until the grid takes it, so it is deleted when there
    // is no place for it; the alert is then shown without it.
    if (!accessory || !grid || !buttons || grid->indexOf(buttons) < 0) {
        delete accessory;
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
    // With the buttons in row 2, the accessory takes row 2 over the full width and the buttons go
    // to row 3, keeping their column and spans.
    grid->removeWidget(buttons);
    grid->addWidget(accessory, row, 0, 1, grid->columnCount(), Qt::AlignCenter);
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}
}  // namespace

// Returns the position of the pressed button in request.buttons, or 0 for the lone fallback
// button. It is looked up in the list of added buttons, as the message box may show them in
// another order on each platform.
int QtDialogs::alert(const AlertRequest& request, QWidget* parent)
{
    QMessageBox box(owner(parent));
    makeModal(box, parent);
    box.setIcon(iconFor(request.style));
    box.setText(request.message);
    box.setInformativeText(request.informative);
    const QStringList titles = request.buttons.isEmpty() ? QStringList{dialogText("Aceptar")} : request.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first title accepts, the last rejects and those between are actions: three titles
        // give accept, action, reject. A lone title is both first and last and accepts, since i ==
        // 0 is tested first.
        const auto role = i == 0 ? QMessageBox::AcceptRole
                                 : (i == titles.size() - 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        buttons.append(box.addButton(titles[i], role));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(request.destructive ? buttons.last() : buttons.first()));
    // Closing the box counts as pressing this button, so with three titles Escape returns 2, and
    // with a single one 0.
    box.setEscapeButton(buttons.size() > 1 ? buttons.last() : buttons.first());
    if (request.accessory)
        addAccessory(box, request.accessory());
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

// A confirmed empty field gives an empty string, which the caller can tell from the nullopt of a
// cancelled or closed dialog.
std::optional<QString> QtDialogs::prompt(const TextPromptRequest& request, QWidget* parent)
{
    QDialog dialog(owner(parent));
    makeModal(dialog, parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(request.message, &dialog);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* field = new QLineEdit(request.initialText, &dialog);
    field->setFixedSize(256, 24);
    field->selectAll();
    auto* box = new QDialogButtonBox(&dialog);
    QPushButton* confirm = box->addButton(request.confirmTitle, QDialogButtonBox::AcceptRole);
    box->addButton(request.cancelTitle.isEmpty() ? dialogText("Cancelar") : request.cancelTitle,
                   QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    if (!request.informative.isEmpty()) {
        auto* informative = new QLabel(request.informative, &dialog);
        informative->setWordWrap(true);
        layout->addWidget(informative);
    }
    layout->addWidget(field);
    layout->addWidget(box);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

QStringList QtDialogs::openFilesAndFolders(const FilePanelRequest& request, QWidget* parent)
{
    FilesAndFoldersDialog dialog(owner(parent));
    makeModal(dialog, parent);
    prepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenPaths();
}

QStringList QtDialogs::openFiles(const FilePanelRequest& request, QWidget* parent)
{
    QFileDialog dialog(owner(parent));
    makeModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    prepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::saveFile(const FilePanelRequest& request, QWidget* parent)
{
    QFileDialog dialog(owner(parent));
    makeModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepareFileDialog(dialog, request);
    // Comes after prepareFileDialog() has set the directory, so that the proposed name is selected
    // there.
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void QtDialogs::installShared()
{
    // Lives until the process exits, so the pointer handed to Dialogs stays valid until then; a
    // second call installs the same object.
    static QtDialogs instance;
    Dialogs::install(&instance);
}

}  // namespace sondrel
