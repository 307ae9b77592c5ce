/*
 * Configures the application, installs Qt's translations and then reads button and file panel
 * texts back in Spanish.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace sondrel;

namespace {

// Qt's own dialogs speak Spanish once the application is configured as at start.
TEST(QtTranslations, StandardButtonsAndFilePanelTextsAreSpanish)
{
    AppDelegate::configureApplication();
    ASSERT_TRUE(AppDelegate::installQtTranslations());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    // Button texts may hold an & that marks the shortcut letter, so it is removed before
    // comparing.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Guardar"));
    // Only a difference from the English source is required, whatever the exact translation.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
}

}  // namespace
