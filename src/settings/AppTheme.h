#pragma once

// Colour themes: a theme with its palette, its alternative palettes (variants), the dark test and
// the JSON form of the user's own themes. Colours are "#RRGGBB" texts.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

struct ThemeVariant {
    QString id;
    QString name;
    std::optional<QString> accentHex;
    QString backgroundHex;
    QString surfaceHex;
    QString primaryTextHex;
    QString secondaryTextHex;
    std::optional<QString> playerBackgroundHex;
    std::optional<QString> playerTextHex;
    std::optional<QString> playerAccentHex;

    bool operator==(const ThemeVariant&) const = default;
};

struct AppTheme {
    QString id;
    QString name;
    std::optional<QString> accentHex;
    QString backgroundHex;
    QString surfaceHex;
    QString primaryTextHex;
    QString secondaryTextHex;
    std::optional<QList<ThemeVariant>> variants;
    std::optional<QString> playerBackgroundHex;
    std::optional<QString> playerTextHex;
    std::optional<QString> playerAccentHex;

    bool operator==(const AppTheme&) const = default;

    // Light vibrant themes by id, "sunny" on its slate background by id, otherwise the background's
    // luminance (no gamma) below 0.35.
    bool isDark() const;
    // The theme as it looks with the variant: its id, name and variants stay; the variant's
    // palette and player colours replace the theme's (its accent only when it has one).
    AppTheme applying(const std::optional<ThemeVariant>& variant) const;
    bool hasPlayerColors() const { return playerBackgroundHex && playerTextHex; }
    // The name with the words "Claro" and "Oscuro" translated.
    QString displayName() const;

    // The 46 built-in themes, in catalogue order; the first is the fallback of resolution.
    static const QList<AppTheme>& builtInThemes();
    static const AppTheme* builtInTheme(const QString& id);
};

// JSON array of themes (the stored custom themes). Decoding fails as a whole when any record is
// malformed; encoding fails when a text cannot be written.
std::optional<QList<AppTheme>> decodeThemes(const QByteArray& json);
std::optional<QByteArray> encodeThemes(const QList<AppTheme>& themes);

}  // namespace sondrel
