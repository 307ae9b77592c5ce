#pragma once

// The "Tema" submenu: the adaptive switch, then the built-in themes in three groups by character and
// the user's own themes, each group under a header. Rebuilt every time the submenu opens.

#include "platform/MenuSpec.h"
#include "settings/AppTheme.h"

#include <QList>
#include <QString>

namespace sondrel {

class ThemeManager;

// Stable sort: light themes first, dark ones after, each part in its previous order.
void sortThemesLightFirst(QList<AppTheme>& themes);

class ThemeMenuBuilder {
public:
    struct Group {
        QString title;
        QList<AppTheme> themes;
    };

    static inline const QString chooseThemeCommand = QStringLiteral("chooseTheme");

    // "Vibrante", "Básico", "Estrambótico" (built-in catalogue, light first) and "Personalizados"
    // (stored order); empty groups included.
    static QList<Group> groups(const ThemeManager* store);
    // The submenu's items: the adaptive switch, then per non-empty group a separator, a header and
    // one item per theme (command chooseTheme, value the theme's id, checked when selected).
    static QList<MenuSpec> items(const ThemeManager* store);
    // The "Tema" submenu item.
    static MenuSpec menu(const ThemeManager* store);
};

}  // namespace sondrel
