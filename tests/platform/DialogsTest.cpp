/*
 * Tests the text prompt and the alerts at two levels. ScriptedDialogs, installed for a scope by
 * ScopedDialogs, answers from queues and records what it was asked, so the rules for trimming and
 * cancelling are checked without a window. QtDialogs opens real modal windows whose calls block
 * until they are closed; a step must therefore be armed with whenModalShows() before the call, and
 * it has to close the window itself. The dialog for files and folders is shown without blocking
 * and operated directly.
 */
#include "platform/Dialogs.h"
#include "platform/widgets/QtDialogs.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace sondrel;
using sondrel::test::ScriptedDialogs;

TEST(PromptForText, TrimsTheConfirmedTextAndRefusesBlankOrCancelled)
{
    struct Case {
        // No value stands for a cancelled prompt and an empty string for a confirmed empty field;
        // both are expected to end as no value.
        std::optional<QString> typed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("  Viaje  "), QStringLiteral("Viaje")},
        {QStringLiteral("\n\tRock nacional \r\n"), QStringLiteral("Rock nacional")},
        {QStringLiteral("a  b"), QStringLiteral("a  b")},  // inner spaces stay
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("\n\u2028 \n"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},  // "Cancelar", whatever the field held
    };
    for (const Case& c : cases) {
        // A new script for each case keeps the recorded prompts to the one just made, which is why
        // index 0 is the right one below.
        ScriptedDialogs dialogs;
        ScopedDialogs scope(dialogs);
        dialogs.promptAnswers.enqueue(c.typed);
        EXPECT_EQ(promptForText(QStringLiteral("Renombrar lista"), QStringLiteral("Renombrar"), QStringLiteral("Viaje")),
                  c.expected)
            << (c.typed ? c.typed->toStdString() : std::string("<cancelled>"));
        ASSERT_EQ(dialogs.prompts.size(), 1);
        EXPECT_EQ(dialogs.prompts[0].message, QStringLiteral("Renombrar lista"));
        EXPECT_EQ(dialogs.prompts[0].confirmTitle, QStringLiteral("Renombrar"));
        EXPECT_EQ(dialogs.prompts[0].initialText, QStringLiteral("Viaje"));
        // The call doesn't pass this title, so it has to be filled in on the way to the dialog.
        EXPECT_EQ(dialogs.prompts[0].cancelTitle, QStringLiteral("Cancelar"));
    }
}

TEST(Dialogs, ConfirmIsTrueOnlyForTheFirstButtonAndNothingInstalledCancels)
{
    ScriptedDialogs dialogs;
    {
        ScopedDialogs scope(dialogs);
        // The first button, the second and no button at all, in the order of the three calls
        // below. Only index 0 counts as a yes, so -1 must not be taken for true.
        dialogs.alertAnswers << 0 << 1 << -1;
        EXPECT_TRUE(Dialogs::shared().confirm(QStringLiteral("¿Eliminar?"), QString(), QStringLiteral("Eliminar")));
        EXPECT_FALSE(Dialogs::shared().confirm(QStringLiteral("¿Eliminar?"), QString(), QStringLiteral("Eliminar")));
        EXPECT_FALSE(Dialogs::shared().confirm(QStringLiteral("¿Eliminar?"), QString(), QStringLiteral("Eliminar")));
        EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Eliminar"), QStringLiteral("Cancelar")}));
    }
    // With the scope gone, shared() is a different object that refuses: confirm() says no and a
    // prompt gives no text, even though an initial text was supplied.
    EXPECT_NE(&Dialogs::shared(), static_cast<Dialogs*>(&dialogs));
    EXPECT_FALSE(Dialogs::shared().confirm(QStringLiteral("x"), QString(), QStringLiteral("Sí")));
    EXPECT_EQ(promptForText(QStringLiteral("x"), QStringLiteral("Sí"), QStringLiteral("texto")), std::nullopt);
}

namespace {
// Runs `step` on the first modal dialog that shows up.
void whenModalShows(std::function<void(QWidget*)> step)
{
    // The caller is about to block in the dialog's own event loop, so the step has to come from a
    // timer that this loop serves. The timer has no parent and outlives this function; it looks
    // for a modal window every 20 ms until there is one.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the step runs, so that a further tick can't run it twice if the step
            // lets events through. deleteLater() is needed because this code runs inside the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start();
}
}  // namespace

TEST(QtDialogs, PromptShowsTheInitialTextAndReturnsWhatWasConfirmed)
{
    QtDialogs dialogs;
    whenModalShows([](QWidget* modal) {
        auto* field = modal->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("Viaje"));
        EXPECT_EQ(field->size(), QSize(256, 24));
        // The spaces check that a text from the real window is trimmed too: "  Ruta 40 " comes
        // back as "Ruta 40".
        field->setText(QStringLiteral("  Ruta 40 "));
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Renombrar"))
                button->click();
    });
    // Blocks until the step above has clicked a button.
    EXPECT_EQ(promptForText(dialogs, QStringLiteral("Renombrar lista"), QStringLiteral("Renombrar"), QStringLiteral("Viaje")),
              QStringLiteral("Ruta 40"));

    whenModalShows([](QWidget* modal) {
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Cancelar"))
                button->click();
    });
    EXPECT_EQ(promptForText(dialogs, QStringLiteral("Renombrar lista"), QStringLiteral("Renombrar"), QStringLiteral("Viaje")),
              std::nullopt);
}

TEST(QtDialogs, AlertAnswersTheIndexOfTheClickedButton)
{
    QtDialogs dialogs;
    whenModalShows([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("¿Guardar?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Detalle"));
        // Found by title because the message box may order its buttons by platform. The answer
        // must still be the position in the request: "Descartar" is second there, so 1.
        for (auto* button : box->buttons())
            if (button->text() == QLatin1String("Descartar"))
                button->click();
    });
    EXPECT_EQ(dialogs.alert(AlertRequest{QStringLiteral("¿Guardar?"), QStringLiteral("Detalle"),
                                         {QStringLiteral("Guardar"), QStringLiteral("Descartar"), QStringLiteral("Cancelar")}}),
              1);
}

TEST(QtDialogs, DestructiveAlertLeavesTheDefaultToTheLastButton)
{
    QtDialogs dialogs;
    for (const bool destructive : {false, true}) {
        // Declared inside the loop so that the title from the first round can't satisfy the
        // second.
        QString defaultTitle;
        whenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Clicking the default button does what Enter would: index 0 for an ordinary alert,
            // index 1, the cancelling one, for a destructive alert.
            if (QPushButton* button = box->defaultButton()) {
                defaultTitle = button->text();
                button->click();
            } else {
                // Without a default button the box is still closed, so the test fails on its
                // expectations instead of hanging in alert().
                box->reject();
            }
        });
        AlertRequest request{QStringLiteral("Eliminar 5 canciones"), QString(),
                             {QStringLiteral("Eliminar todas"), QStringLiteral("Cancelar")}};
        request.destructive = destructive;
        EXPECT_EQ(dialogs.alert(request), destructive ? 1 : 0);
        EXPECT_EQ(defaultTitle, destructive ? QStringLiteral("Cancelar") : QStringLiteral("Eliminar todas"));
    }
}

TEST(QtDialogs, AFilePanelShowsItsMessageAboveTheFiles)
{
    QtDialogs dialogs;
    QTemporaryDir root;
    FilePanelRequest request;
    request.title = QStringLiteral("Elegir desde archivos");
    request.message = QStringLiteral("Elegí una imagen para la portada.");
    request.directory = root.path();
    for (const bool withFolders : {false, true}) {
        whenModalShows([&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("panelMessage"));
            // Not an ASSERT, which would return from this lambda before reject() and leave the
            // panel open with the test blocked in it.
            EXPECT_NE(label, nullptr);
            if (label) {
                EXPECT_EQ(label->text(), request.message);
                EXPECT_TRUE(label->isVisible());
                // Above everything else of the panel.
                for (auto* list : modal->findChildren<QListView*>(QStringLiteral("listView")))
                    EXPECT_LT(label->mapTo(modal, QPoint(0, 0)).y(), list->mapTo(modal, QPoint(0, 0)).y());
            }
            // Rejecting gives an empty list, whichever of the two calls opened the panel.
            qobject_cast<QDialog*>(modal)->reject();
        });
        const QStringList chosen = withFolders ? dialogs.openFilesAndFolders(request) : dialogs.openFiles(request);
        EXPECT_TRUE(chosen.isEmpty());
    }
}

#include "platform/widgets/FilesAndFoldersDialog.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>

TEST(FilesAndFoldersDialog, ChoosesFilesAndFoldersTogether)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("Discos")));
    QFile file(root.filePath(QStringLiteral("tema.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    FilesAndFoldersDialog dialog;
    dialog.setDirectory(root.path());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Agregar"));
    dialog.show();
    // The name Qt gives the file list in its own, non-native file dialog.
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The file system model reads the folder in the background; selecting before both entries,
    // "Discos" and "tema.mp3", have arrived would miss some.
    ASSERT_TRUE(sondrel::test::waitUntil([&] { return list->model()->rowCount(list->rootIndex()) == 2; }));
    list->selectAll();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList chosen = dialog.chosenPaths();
    // The order of the selection is not part of the check; sorted, "Discos" comes before
    // "tema.mp3".
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{QDir::cleanPath(root.filePath(QStringLiteral("Discos"))),
                                   QDir::cleanPath(root.filePath(QStringLiteral("tema.mp3")))}));
}
