/*
 * Turns the stored state of one rule into a row of widgets and wires those the user can change
 * back to the editor. Values go into the controls only while the row is built; user actions come
 * back as editor calls that carry the rule's id. Nothing here writes to the rule, so another set
 * of controls, after a change of kind or sub-mode, appears only when a row is made anew. The row
 * is the parent of its controls and the context of their connections, so deleting it ends both.
 */
#include "views/editors/SmartRuleRowFactory.h"

#include "library/LibraryManager.h"
#include "platform/Json.h"
#include "platform/widgets/Icons.h"
#include "playlists/EmojiText.h"
#include "playlists/SmartRuleKinds.h"
#include "playlists/SmartRuleModel.h"
#include "settings/ThemeColors.h"
#include "shell/widgets/ThemedView.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/editors/StarRatingControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace sondrel {

namespace {

// Looks texts up in the "SmartPlaylistEditor" translation context, as there is no tr() in a free
// function. With another context name the lookup would miss and show the source text.
QString ruleRowText(const char* text) { return QCoreApplication::translate("SmartPlaylistEditor", text); }

// The property holds the id itself, the object name its text form. Controls of one row share that
// name, so a search by name alone can't tell them apart; the "role" property does.
void tagWithRule(QWidget* control, const SmartRule& rule)
{
    control->setProperty("ruleID", rule.id);
    control->setObjectName(json::uuidString(rule.id));
}

// Menu items, and the titles of chooser buttons, show "&" as itself.
QString menuText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

QWidget* SmartRuleRowFactory::makeRuleRow(const SmartRule& rule, SmartPlaylistEditorViewController& editor)
{
    // Made without a parent, so the caller owns the row until it places it in a parent or layout.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("rule-") + json::uuidString(rule.id));
    row->setProperty("ruleID", rule.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* kindPopup = new QComboBox(row);
    kindPopup->setProperty("role", QStringLiteral("kind"));
    // Its symbols in the text's colour on the face, as the editor's theme paints it.
    const QColor symbolTint = editor.palette().color(QPalette::ButtonText);
    // Items follow the order of all(), and the bare index is what typeChanged receives, so leaving
    // out or sorting entries here would select the wrong kind.
    for (const SmartRuleKind& kind : smartRuleKinds::all())
        kindPopup->addItem(Icons::icon(kind.symbol, 13, SymbolWeight::regular, symbolTint), kind.title);
    // A type without an index falls back to the first kind.
    kindPopup->setCurrentIndex(smartRuleKinds::indexOf(rule.type).value_or(0));
    kindPopup->setFixedWidth(190);
    tagWithRule(kindPopup, rule);
    // The handlers copy the id because `rule` is a reference that may be gone when the user acts.
    // The guarded pointer reads null once the editor has been destroyed, and the call is then
    // dropped.
    const QUuid id = rule.id;
    QPointer<SmartPlaylistEditorViewController> target(&editor);
    // activated comes from user choices only, so the setCurrentIndex above reports nothing. It
    // also comes when the current item is picked again.
    QObject::connect(kindPopup, &QComboBox::activated, row, [target, id](int index) {
        if (target)
            target->typeChanged(id, index);
    });
    layout->addWidget(kindPopup, 0, Qt::AlignVCenter);

    bool takesFreeWidth = false;
    // A control marked "flexible" gets stretch 1 and takes the spare width; for the others the
    // property is unset, reads false and gives 0.
    for (QWidget* control : makeValueControls(rule, editor, row, takesFreeWidth))
        layout->addWidget(control, control->property("flexible").toBool() ? 1 : 0, Qt::AlignVCenter);
    // With no flexible control, an empty stretch takes the spare width and keeps the remove button
    // at the right edge.
    if (!takesFreeWidth)
        layout->addStretch(1);

    auto* remove = new QToolButton(row);
    remove->setProperty("role", QStringLiteral("remove"));
    remove->setAutoRaise(true);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The system's red, as far as it must go to stand out from the rules' box.
    const QColor red = readableOn(QColor(0xFF, 0x3B, 0x30), ThemedView::colorFor(ThemedView::Role::surface),
                                  kSymbolContrast);
    Icons::apply(remove, QStringLiteral("minus.circle.fill"), 16, SymbolWeight::regular, red);
    remove->setToolTip(ruleRowText("Quitar criterio"));
    remove->setAccessibleName(ruleRowText("Quitar criterio"));
    tagWithRule(remove, rule);
    QObject::connect(remove, &QToolButton::clicked, row, [target, id] {
        if (target)
            target->removeRule(id);
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

// Picks the controls by rule type and returns them in left-to-right order, without adding them to
// the layout. takesFreeWidth tells makeRuleRow whether one of them fills the row, which holds for
// artist and genre only.
QList<QWidget*> SmartRuleRowFactory::makeValueControls(const SmartRule& rule, SmartPlaylistEditorViewController& editor,
                                                       QWidget* row, bool& takesFreeWidth)
{
    using namespace SmartSubMode;
    const SmartRuleKind& kind = smartRuleKinds::kind(rule.type);
    const QUuid id = rule.id;
    QPointer<SmartPlaylistEditorViewController> target(&editor);
    QList<QWidget*> controls;
    const auto subModePopup = [&] {
        QComboBox* popup = makeChoicePopup(rule, kind.subModes, rule.subMode, row);
        // Passes on the value stored with the item, not its index, so the sub-modes can be
        // reordered without touching this handler. The popup is captured by copy, as the local
        // variable ends with the lambda.
        QObject::connect(popup, &QComboBox::activated, row, [target, id, popup](int index) {
            if (target)
                target->subModeChanged(id, popup->itemData(index).toString());
        });
        return popup;
    };
    const auto field = [&](const char* placeholder, int width) {
        return makeValueField(rule, QString::fromUtf8(placeholder), width, editor, row);
    };
    takesFreeWidth = false;
    switch (rule.type) {
    case RuleType::artist:
    case RuleType::genre: {
        const bool artist = rule.type == RuleType::artist;
        // The initial choice is found by value, "1" or "0", but the handler below tests the index.
        // Both agree only while the negated choice stands second in negationChoices().
        QComboBox* negation = makeChoicePopup(rule, smartRuleKinds::negationChoices(),
                                              rule.isNegated ? QStringLiteral("1") : QStringLiteral("0"), row);
        QObject::connect(negation, &QComboBox::activated, row, [target, id](int index) {
            if (target)
                target->negationChanged(id, index == 1);
        });
        controls << negation;
        // Width 0 makes this the flexible field that takesFreeWidth announces below.
        controls << makeValueField(rule, artist ? ruleRowText("Artista (varios separados por coma)")
                                                : ruleRowText("Género (varios separados por coma)"),
                                   0, editor, row);
        const QStringList& names = artist ? editor.allArtists() : editor.allGenres();
        // With no names in the library the chooser is left out and names can only be typed.
        if (!names.isEmpty()) {
            QToolButton* chooser = makePullDown(ruleRowText("Elegir…"), 100, editor.palette(), row);
            chooser->setProperty("role", QStringLiteral("nameChooser"));
            // Ticks come from the text of the field: a name is checked when it equals one entry of
            // the list exactly, including case. A value of "queen" leaves the item "Queen"
            // unchecked.
            const QStringList chosen = emojiText::splitCommaList(rule.value);
            for (const QString& name : names) {
                QAction* item = chooser->menu()->addAction(menuText(name));
                item->setCheckable(true);
                item->setChecked(chosen.contains(name));
                item->setData(name);
                // Sends the name and not the new tick, so the editor decides from the rule whether
                // to add or remove it.
                QObject::connect(item, &QAction::triggered, row, [target, id, name] {
                    if (target)
                        target->toggleChoice(id, name);
                });
            }
            controls << chooser;
        }
        takesFreeWidth = true;
        break;
    }
    case RuleType::durationLessThan:
        controls << subModePopup() << field("45", 70) << makeUnitLabel(ruleRowText("minutos"), row);
        break;
    case RuleType::mostPlayed: controls << subModePopup() << field("5", 70) << makeUnitLabel(ruleRowText("veces"), row); break;
    case RuleType::recentlyAdded:
        controls << makeUnitLabel(ruleRowText("en los últimos"), row) << field("30", 70) << makeUnitLabel(ruleRowText("días"), row);
        break;
    case RuleType::notPlayedInDays:
        controls << subModePopup();
        // "Never" needs no number of days, so the field and its unit are left out.
        if (rule.subMode != never)
            controls << field("30", 70) << makeUnitLabel(ruleRowText("días"), row);
        break;
    case RuleType::yearIs: controls << subModePopup() << field("2020", 80); break;
    case RuleType::ratingAtLeast:
        controls << subModePopup();
        if (rule.subMode != unrated) {
            auto* stars = new StarRatingControl(row);
            stars->setProperty("role", QStringLiteral("stars"));
            tagWithRule(stars, rule);
            // The stored text becomes a level from 0 to 5: a parsed 7 shows five stars, and text
            // that gives no number shows none.
            const auto parsed = smartRuleKinds::wholeNumber(rule.value);
            stars->setValue(parsed ? double(std::clamp<qint64>(*parsed, 0, 5)) : 0.0);
            QObject::connect(stars, &StarRatingControl::valueChanged, row, [target, id](double value) {
                if (target)
                    target->starsChanged(id, value);
            });
            controls << stars;
        }
        break;
    case RuleType::mostSkipped:
        controls << subModePopup();
        if (rule.subMode != never)
            controls << field("3", 70) << makeUnitLabel(ruleRowText("veces"), row);
        break;
    case RuleType::inPlaylist: {
        controls << subModePopup();
        // This sub-mode refers to no particular list, so the chooser is skipped.
        if (rule.subMode == none)
            break;
        const LibraryManager& library = LibraryManager::shared();
        QToolButton* chooser = makePullDown(
            SmartRuleModel::playlistChoiceTitle(rule, library.playlists(), library.smartPlaylists()), 240,
            editor.palette(), row);
        chooser->setProperty("role", QStringLiteral("listChooser"));
        // The rule stores lists as comma-separated ids, not names, so renaming a list keeps its
        // tick. The ids are compared as text and must be written in the form json::uuidString
        // gives.
        const QStringList chosen = emojiText::splitCommaList(rule.value);
        const auto addItem = [&](const QString& title, const QUuid& listID) {
            const QString value = json::uuidString(listID);
            QAction* item = chooser->menu()->addAction(menuText(title));
            item->setCheckable(true);
            item->setChecked(chosen.contains(value));
            item->setData(value);
            QObject::connect(item, &QAction::triggered, row, [target, id, value] {
                if (target)
                    target->toggleChoice(id, value);
            });
        };
        for (const Playlist& playlist : library.playlists())
            addItem(playlist.name, playlist.id);
        // Empty while a new playlist is being created; otherwise the id to skip below, so that a
        // smart playlist can't be chosen as a criterion of itself.
        const std::optional<QUuid> edited =
            editor.model().editing() ? std::optional<QUuid>(editor.model().editing()->id) : std::nullopt;
        // Starts as true when there are no plain playlists, which keeps a separator from opening
        // the menu. Otherwise one is added just before the first smart playlist that is really
        // listed.
        bool separated = library.playlists().isEmpty();
        for (const SmartPlaylist& smart : library.smartPlaylists()) {
            if (edited && smart.id == *edited)
                continue;
            if (!separated) {
                chooser->menu()->addSeparator();
                separated = true;
            }
            addItem(QStringLiteral("★ ") + smart.name, smart.id);
        }
        controls << chooser;
        break;
    }
    default: break;
    }
    return controls;
}

// Fills a popup with titles to show and values to store, then selects the option whose value
// equals `current`. Without a match the first item stays selected, as Qt selects it on insertion.
// The caller connects the signal.
QComboBox* SmartRuleRowFactory::makeChoicePopup(const SmartRule& rule, const QList<SmartRuleChoice>& options,
                                                const QString& current, QWidget* row)
{
    auto* popup = new QComboBox(row);
    popup->setProperty("role", QStringLiteral("choice"));
    for (const SmartRuleChoice& option : options)
        popup->addItem(option.title, option.value);
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].value == current) {
            popup->setCurrentIndex(i);
            break;
        }
    }
    tagWithRule(popup, rule);
    return popup;
}

QLineEdit* SmartRuleRowFactory::makeValueField(const SmartRule& rule, const QString& placeholder, int width,
                                               SmartPlaylistEditorViewController& editor, QWidget* row)
{
    auto* field = new QLineEdit(rule.value, row);
    field->setProperty("role", QStringLiteral("value"));
    field->setPlaceholderText(placeholder);
    // A positive width is fixed, for short numbers; zero gives a field of at least 140 that grows
    // with the row.
    if (width > 0) {
        field->setFixedWidth(width);
    } else {
        field->setMinimumWidth(140);
        field->setProperty("flexible", true);
    }
    tagWithRule(field, rule);
    const QUuid id = rule.id;
    QPointer<SmartPlaylistEditorViewController> target(&editor);
    // textEdited reports typing but not setText, so a value set from code doesn't come back as an
    // edit.
    QObject::connect(field, &QLineEdit::textEdited, row, [target, id](const QString& text) {
        if (target)
            target->ruleTextChanged(id, text);
    });
    return field;
}

QLabel* SmartRuleRowFactory::makeUnitLabel(const QString& text, QWidget* row)
{
    auto* label = new QLabel(text, row);
    label->setProperty("role", QStringLiteral("unit"));
    editorStyle::styleLabel(label, 13, false, true);
    return label;
}

QToolButton* SmartRuleRowFactory::makePullDown(const QString& title, int width, const QPalette& sheet, QWidget* row)
{
    auto* button = new QToolButton(row);
    button->setText(menuText(title));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedWidth(width);
    // setMenu doesn't take ownership, so the button is made the menu's parent. The menu starts
    // empty and the caller fills it.
    button->setMenu(new QMenu(button));
    editorStyle::setMenuArrowColor(button, sheet);
    return button;
}

}  // namespace sondrel
