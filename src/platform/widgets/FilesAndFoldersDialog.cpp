/*
 * Lets Qt's own file dialog return files and folders from one selection. The constructor opens the
 * content views to extended selection. accept() then reads the paths straight from those views and
 * closes the dialog, and leaves the work to QFileDialog when nothing is selected there.
 */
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
    // Has to come before contentViews() is used: the child views it finds by object name belong to
    // the non-native dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    for (QAbstractItemView* view : contentViews())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QList<QAbstractItemView*> FilesAndFoldersDialog::contentViews() const
{
    // The folder's list and detail views (not the sidebar of places).
    QList<QAbstractItemView*> views;
    if (auto* list = findChild<QListView*>(QStringLiteral("listView")))
        views.append(list);
    if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView")))
        views.append(tree);
    return views;
}

QStringList FilesAndFoldersDialog::selectedPaths() const
{
    QStringList paths;
    for (QAbstractItemView* view : contentViews()) {
        if (!view->isVisible() || !view->selectionModel())
            continue;
        // One index per row, so the detail view's further columns don't repeat an entry.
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
    // Bypasses QFileDialog::accept(), which in ExistingFiles mode would enter a chosen folder
    // instead of returning it.
    QDialog::accept();
}

}  // namespace sondrel
