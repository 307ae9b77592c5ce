/*
 * Edits one theme in a dialog whose state lives in a ThemeEditorViewController. Typing and colour
 * picks go straight into the controller, and its wellsChanged and previewChanged signals bring the
 * wells and the swatch up to date. Saving is left to the controller, after which the dialog
 * closes. present() is the entry that also installs the save callback and arranges for the dialog
 * to delete itself.
 */
#include "prefs/widgets/ThemeEditorView.h"

#include "views/editors/ColorWell.h"
#include "prefs/widgets/PrefPaneView.h"
#include "prefs/widgets/ThemeSwatchView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {
// Uses a narrower label column than the preference panes, 140 instead of the default 210, to fit
// the dialog's fixed width of 400.
QWidget* editorRow(const QString& label, QWidget* control, QWidget* parent)
{
    return PrefPaneView::labeledRow(label, control, parent, 140);
}
}  // namespace

// The controller is a child of the dialog and dies with it. Fields are filled from it first, and
// its signals are connected last, once all the widgets they refresh exist.
ThemeEditorView::ThemeEditorView(std::optional<AppTheme> editing, QWidget* parent)
    : QDialog(parent)
    , m_controller(new ThemeEditorViewController(std::move(editing), this))
    , m_nameField(new QLineEdit(this))
    , m_previewHolder(new QHBoxLayout())
    , m_light(new QPushButton(tr("Paleta clara desde el acento"), this))
    , m_dark(new QPushButton(tr("Paleta oscura desde el acento"), this))
    , m_cancel(new QPushButton(tr("Cancelar"), this))
    , m_save(new QPushButton(tr("Guardar"), this))
{
    setWindowTitle(m_controller->editing() ? tr("Editar tema") : tr("Crear tema"));
    setFixedWidth(400);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);

    m_nameField->setText(m_controller->nameText());
    m_nameField->setPlaceholderText(tr("Mi tema"));
    m_nameField->setFixedWidth(200);
    // textEdited reports only what the user types, so the setText above does not write back into
    // the controller.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_controller->setNameText(text); });
    stack->addWidget(editorRow(tr("Nombre"), m_nameField, this), 0, Qt::AlignLeft);
    for (const QString& key : ThemeEditorViewController::wellKeys) {
        auto* well = new ColorWell();
        well->setColor(m_controller->wellColor(key));
        // The key is captured by value because the loop's reference is gone by the time a colour
        // is picked.
        connect(well, &ColorWell::colorPicked, this, [this, key](const QColor& color) {
            m_controller->setWellColor(key, color);
        });
        m_wells[key] = well;
        stack->addWidget(editorRow(ThemeEditorViewController::wellLabel(key), well, this), 0, Qt::AlignLeft);
    }

    auto* palettes = new QVBoxLayout();
    palettes->setSpacing(6);
    palettes->addWidget(m_light, 0, Qt::AlignLeft);
    palettes->addWidget(m_dark, 0, Qt::AlignLeft);
    stack->addLayout(palettes);
    // The palette buttons touch only the controller; the wells on screen follow through
    // wellsChanged.
    connect(m_light, &QPushButton::clicked, m_controller, &ThemeEditorViewController::generateLight);
    connect(m_dark, &QPushButton::clicked, m_controller, &ThemeEditorViewController::generateDark);

    // The holder layout was made without a parent and is taken over by the dialog's layout here.
    stack->addLayout(m_previewHolder);
    showPreview();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Return in the name field triggers the save button. Cancel gives up autoDefault so that it
    // does not become the default button when it gets the focus.
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Saving comes before accept(), which closes the dialog and, for one opened by present(),
    // leads to its deletion along with the controller.
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_controller->save();
        accept();
    });

    connect(m_controller, &ThemeEditorViewController::wellsChanged, this, &ThemeEditorView::showWells);
    connect(m_controller, &ThemeEditorViewController::previewChanged, this, &ThemeEditorView::showPreview);
}

void ThemeEditorView::showWells()
{
    for (auto it = m_wells.cbegin(); it != m_wells.cend(); ++it)
        it.value()->setColor(m_controller->wellColor(it.key()));
}

void ThemeEditorView::showPreview()
{
    // A swatch takes its theme only at construction, so a change means a new swatch. The old one
    // leaves the layout at once but is deleted later, from the event loop, which lets events still
    // under way for it finish.
    if (m_preview) {
        m_previewHolder->removeWidget(m_preview);
        m_preview->deleteLater();
    }
    m_preview = new ThemeSwatchView(m_controller->previewTheme(), this);
    m_previewHolder->addWidget(m_preview, 0, Qt::AlignLeft);
}

ThemeEditorView* ThemeEditorView::present(const std::optional<AppTheme>& editing,
                                          std::function<void(const AppTheme&)> onSave, QWidget* parent)
{
    auto* sheet = new ThemeEditorView(editing, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Set before the dialog opens, so the callback is in place before the user can press save.
    sheet->controller().onSave = std::move(onSave);
    // Returns immediately without waiting for the user. The returned pointer is valid only until
    // the dialog has closed, since it then deletes itself.
    sheet->open();
    return sheet;
}

}  // namespace sondrel
