#pragma once

// The sheet in which a smart playlist is created or its criteria changed: name, look, match mode,
// rules, maximum and order, with the hint line and the count of matching songs 200 ms after the last
// edit. The state and its rules live in SmartRuleModel; this sheet shows it and forwards the controls.

#include "library/SmartPlaylist.h"
#include "playlists/SmartRuleModel.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace sondrel {

class Debouncer;
class SmartAppearancePickerViewController;
class SmartIconBadgeView;
class StarRatingControl;

class SmartPlaylistEditorViewController : public QDialog {
    Q_OBJECT
public:
    explicit SmartPlaylistEditorViewController(std::optional<SmartPlaylist> editing, QWidget* parent = nullptr);
    ~SmartPlaylistEditorViewController() override;

    // Opens the editor as a sheet of `presenter` unless it already shows one. The sheet deletes itself once
    // closed. Returns it, or null when nothing was opened.
    static SmartPlaylistEditorViewController* present(std::optional<SmartPlaylist> editing, QWidget* presenter);

    SmartRuleModel& model() { return m_model; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* limitField() const { return m_limitField; }
    QCheckBox* limitCheck() const { return m_limitCheck; }
    QComboBox* sortPopup() const { return m_sortPopup; }
    QToolButton* addButton() const { return m_addButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* previewLabel() const { return m_previewLabel; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    SmartIconBadgeView* badge() const { return m_badge; }
    QWidget* rulesStack() const { return m_rulesStack; }
    // The row of a rule (null when it has none).
    QWidget* ruleRow(const QUuid& ruleID) const;
    SmartAppearancePickerViewController* appearancePicker() const;
    bool isPreviewPending() const;

    // ---- operations of the controls ----
    void nameChanged(const QString& text);
    void limitTextChanged(const QString& text);
    void ruleTextChanged(const QUuid& ruleID, const QString& text);
    void matchChanged(bool all);
    void sortChanged(int index);
    void limitToggled(bool on);
    void addRuleChosen(int tag);
    void typeChanged(const QUuid& ruleID, int index);
    void subModeChanged(const QUuid& ruleID, const QString& subMode);
    void negationChanged(const QUuid& ruleID, bool negated);
    void starsChanged(const QUuid& ruleID, double level);
    void removeRule(const QUuid& ruleID);
    void toggleChoice(const QUuid& ruleID, const QString& choice);
    void customizeClicked();
    void randomizeAppearance();
    void cancel();
    void save();

    void refreshValidation();
    void rebuildRuleRows();
    void applyStyles();
    void toggleAppearancePopover();
    // The artist and genre names of the library, computed on first use.
    const QStringList& allArtists();
    const QStringList& allGenres();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    QWidget* makeFormRow(const QString& text, const QList<QWidget*>& views);
    QLabel* styledLabel(const QString& text, double size, bool bold, bool secondary);
    void updatePreview();
    void applyRebuild(SmartRuleModel::Rebuild rebuild);
    void closePopover();

    SmartRuleModel m_model;
    Debouncer* m_previewWork = nullptr;
    QPointer<QWidget> m_appearancePopover;
    QPointer<SmartAppearancePickerViewController> m_picker;
    bool m_rebuildQueued = false;

    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_nameField = nullptr;
    SmartIconBadgeView* m_badge = nullptr;
    QPushButton* m_matchAll = nullptr;
    QPushButton* m_matchAny = nullptr;
    QToolButton* m_addButton = nullptr;
    QWidget* m_rulesStack = nullptr;
    QVBoxLayout* m_rulesLayout = nullptr;
    QScrollArea* m_rulesScroll = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QCheckBox* m_limitCheck = nullptr;
    QLineEdit* m_limitField = nullptr;
    QComboBox* m_sortPopup = nullptr;
    QLabel* m_previewLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
    QPushButton* m_saveButton = nullptr;

    struct StyledLabel {
        QPointer<QLabel> label;
        double size;
        bool bold;
        bool secondary;
    };
    QList<StyledLabel> m_styledLabels;
};

}  // namespace sondrel
