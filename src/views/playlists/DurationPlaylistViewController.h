#pragma once

// The sheet "Nueva lista por duración": a name, a target duration, optional genres and minimum rating, a live
// estimate of the songs it takes, and "Crear", which adds the smart playlist to the library.

#include "playlists/DurationPlaylistBuilder.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace sondrel {

class DurationPlaylistViewController : public QDialog {
    Q_OBJECT
public:
    explicit DurationPlaylistViewController(QWidget* parent = nullptr);

    // Opens a new sheet over `presenter`, unless it already shows one of its own dialogs. The sheet deletes
    // itself when closed. Returns the sheet, or null when nothing was opened.
    static DurationPlaylistViewController* present(QWidget* presenter);

    const DurationPlaylistBuilder& builder() const { return m_builder; }

    // Actions (the controls call them; tests may too).
    void durationChanged();
    void ratingChanged();
    void genreToggled(QCheckBox* check);
    void clearGenres();
    void cancelTapped();
    void createTapped();
    void nameChanged();

protected:
    // Return and Enter reach "Crear" even while it is disabled, so that they beep there.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildView();
    void updateSummary();
    void restyle();
    QLabel* addLabel(const QString& text, double size, bool bold, bool secondary);

    DurationPlaylistBuilder m_builder;
    QStringList m_genres;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_durationPopup = nullptr;
    QComboBox* m_ratingPopup = nullptr;
    QPushButton* m_allGenresButton = nullptr;
    QLabel* m_targetValue = nullptr;
    QLabel* m_countValue = nullptr;
    QLabel* m_warningLabel = nullptr;
    QPushButton* m_createButton = nullptr;
    QList<QCheckBox*> m_genreChecks;
    QList<std::function<void()>> m_restylers;
};

}  // namespace sondrel
