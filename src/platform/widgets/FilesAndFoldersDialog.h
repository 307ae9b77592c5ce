#pragma once

// An open panel in which files and folders can be chosen together (several at once). Built on the
// non-native file dialog, whose views allow an extended selection of both.

#include <QFileDialog>
#include <QList>

class QAbstractItemView;
#include <QStringList>

namespace sondrel {

class FilesAndFoldersDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FilesAndFoldersDialog(QWidget* parent = nullptr);

    // What was chosen when the dialog was accepted.
    QStringList chosenPaths() const { return m_chosen; }

    // The selected entries of the visible views, files and folders alike.
    QStringList selectedPaths() const;

public Q_SLOTS:
    void accept() override;

private:
    QList<QAbstractItemView*> contentViews() const;

    QStringList m_chosen;
};

}  // namespace sondrel
