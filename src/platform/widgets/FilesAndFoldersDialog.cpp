#include "platform/widgets/FilesAndFoldersDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>

namespace sondrel {

FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    for (auto* view : findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

QStringList FilesAndFoldersDialog::selectedPaths() const
{
    QStringList paths;
    for (auto* view : findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->selectionModel())
            continue;
        if (!qobject_cast<QListView*>(view) && !qobject_cast<QTreeView*>(view))
            continue;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty() && !paths.contains(path))
                paths.append(QDir::cleanPath(path));
        }
    }
    return paths;
}

void FilesAndFoldersDialog::accept()
{
    const QStringList chosen = selectedPaths();
    if (chosen.isEmpty()) {
        // Nothing selected in the views: a typed name or the current folder's own handling.
        QFileDialog::accept();
        m_chosen = selectedFiles();
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}

}  // namespace sondrel
