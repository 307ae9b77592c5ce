#pragma once

// The row of one rule in the smart-playlist editor: the kind pop-up, the value controls of the kind
// (sub-mode pop-up, field, unit, stars, name or list chooser) and the remove button. Every control
// carries the rule's id in its "ruleID" property and reports to the editor.

#include "library/SmartPlaylist.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPalette;
class QToolButton;
class QWidget;

namespace sondrel {

class SmartPlaylistEditorViewController;
struct SmartRuleChoice;

class SmartRuleRowFactory {
public:
    // A new row widget named "rule-<id>".
    static QWidget* makeRuleRow(const SmartRule& rule, SmartPlaylistEditorViewController& editor);

private:
    static QList<QWidget*> makeValueControls(const SmartRule& rule, SmartPlaylistEditorViewController& editor,
                                             QWidget* row, bool& takesFreeWidth);
    static QComboBox* makeChoicePopup(const SmartRule& rule, const QList<SmartRuleChoice>& options,
                                      const QString& current, QWidget* row);
    static QLineEdit* makeValueField(const SmartRule& rule, const QString& placeholder, int width,
                                     SmartPlaylistEditorViewController& editor, QWidget* row);
    static QLabel* makeUnitLabel(const QString& text, QWidget* row);
    static QToolButton* makePullDown(const QString& title, int width, const QPalette& sheet, QWidget* row);
};

}  // namespace sondrel
