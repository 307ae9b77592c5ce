#pragma once

// The sheet in which a plain playlist is created or edited: its name, its icon (a catalogue symbol,
// an emoji or none), its colour (a palette colour or any colour of the colour panel) and whether its
// songs are sorted by title. Saving writes into the library store.

#include "library/Playlist.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sondrel {

class ColorWell;
class PlaylistBadgeView;
class PlaylistTileView;

class PlaylistEditorViewController : public QDialog {
    Q_OBJECT
public:
    explicit PlaylistEditorViewController(std::optional<Playlist> editing, QWidget* parent = nullptr);

    // Opens the editor as a sheet of `presenter` unless it already shows one; `completion` gets the saved
    // playlist. Returns the sheet (it deletes itself once closed), or null when nothing was opened.
    static PlaylistEditorViewController* present(std::optional<Playlist> editing, QWidget* presenter,
                                                 std::function<void(const Playlist&)> completion = {});

    std::function<void(const Playlist&)> onSave;

    const std::optional<Playlist>& editing() const { return m_editing; }
    QString symbol() const { return m_symbol; }
    QString colorHex() const { return m_colorHex; }
    bool sortByTitle() const { return m_sortByTitle; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* emojiField() const { return m_emojiField; }
    QPushButton* saveButton() const { return m_saveButton; }
    PlaylistBadgeView* badge() const { return m_badge; }
    ColorWell* colorWell() const { return m_colorWell; }
    const QList<PlaylistTileView*>& symbolTiles() const { return m_symbolTiles; }
    const QList<PlaylistTileView*>& colorTiles() const { return m_colorTiles; }

    // Actions of the controls.
    void rollDice();
    void showEmojiPicker();
    void colorWellChanged(const QColor& color);
    void sortToggled(bool on);
    void emojiTextChanged();
    void chooseSymbol(const QString& entry);
    void chooseColor(const QString& hex);
    void cancelTapped();
    void saveTapped();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildView();
    void refreshSelection();
    void updateSaveEnabled();
    void restyle();
    QLabel* styledLabel(const QString& text, double size, bool bold, bool secondary);

    std::optional<Playlist> m_editing;
    QString m_symbol;
    QString m_colorHex;
    bool m_sortByTitle = false;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_emojiField = nullptr;
    PlaylistBadgeView* m_badge = nullptr;
    ColorWell* m_colorWell = nullptr;
    QCheckBox* m_sortCheck = nullptr;
    QPushButton* m_saveButton = nullptr;
    QList<PlaylistTileView*> m_symbolTiles;
    QList<PlaylistTileView*> m_colorTiles;
    QList<std::function<void()>> m_restylers;
};

}  // namespace sondrel
