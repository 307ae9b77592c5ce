#pragma once

// The option enumerations of the appearance and player preferences. Each is stored by the raw text
// of its case; menus list the cases in declaration order and show their titles.

#include <QCoreApplication>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace sondrel {

enum class NowPlayingStyle { standard, xl };
enum class MiniPlayerStyle { expanded, compact, nano };
enum class TransitionMode { normal, gapless, crossfade };
enum class MiniPlayerDividerStyle { plain, chevron, chevronsAll, diagonalStripes, dashes, handle, roundedBorder };
enum class MiniPlayerDividerColorMode { accent, inverse, white, black };
enum class MilestoneDotShape { dot, diamond, square, dash };
enum class ProgressIndicatorShape { circle, square, diamond, braces };
enum class ProgressLineStyle { gradient, solid };
enum class TitleCaseStyle { asIs, titleCase, sentence, allUpper, allLower };
enum class PlaylistPaletteMode { single, secondary, complementary, secondaryPrimary };
enum class MiniPlayerThemeColor { secondary, main, accent, complementary };

// One case: raw text, title (nullptr when the case has none), whether the title is translated,
// and a description (nullptr when none). Texts are UTF-8.
struct OptionCase {
    const char* raw;
    const char* title = nullptr;
    bool localizedTitle = true;
    const char* detail = nullptr;
};

template <typename E>
struct OptionTable;  // static constexpr std::array<OptionCase, N> cases, indexed by the enum value

template <>
struct OptionTable<NowPlayingStyle> {
    static constexpr std::array<OptionCase, 2> cases{{
        {"standard", "Estándar", true, "Portada y controles separados"},
        {"xl", "XL", true, "Tapa gigante con los controles encima"},
    }};
};
template <>
struct OptionTable<MiniPlayerStyle> {
    static constexpr std::array<OptionCase, 3> cases{{
        {"expanded", "Expandido"},
        {"compact", "Compacto"},
        {"nano", "Nano"},
    }};
};
template <>
struct OptionTable<TransitionMode> {
    static constexpr std::array<OptionCase, 3> cases{{
        {"normal", "Sin cambios", true, "Pausa breve entre canciones. Comportamiento estándar."},
        {"gapless", "Gapless", false, "Las canciones se suceden sin ningún silencio entre ellas."},
        {"crossfade", "Crossfade", false,
         "El final de una canción se mezcla con el inicio de la siguiente bajando y subiendo el volumen."},
    }};
};
template <>
struct OptionTable<MiniPlayerDividerStyle> {
    static constexpr std::array<OptionCase, 7> cases{{
        {"plain"}, {"chevron"}, {"chevronsAll"}, {"diagonalStripes"}, {"dashes"}, {"handle"}, {"roundedBorder"},
    }};
};
template <>
struct OptionTable<MiniPlayerDividerColorMode> {
    static constexpr std::array<OptionCase, 4> cases{{
        {"accent", "Color de acento"},
        {"inverse", "Color inverso"},
        {"white", "Blanco"},
        {"black", "Negro"},
    }};
};
template <>
struct OptionTable<MilestoneDotShape> {
    static constexpr std::array<OptionCase, 4> cases{{
        {"dot", "Punto"},
        {"diamond", "Rombo"},
        {"square", "Cuadrado"},
        {"dash", "Raya"},
    }};
};
template <>
struct OptionTable<ProgressIndicatorShape> {
    static constexpr std::array<OptionCase, 4> cases{{
        {"circle", "Círculo"},
        {"square", "Cuadrado"},
        {"diamond", "Rombo"},
        {"braces", "Llaves"},
    }};
};
template <>
struct OptionTable<ProgressLineStyle> {
    static constexpr std::array<OptionCase, 2> cases{{
        {"gradient", "Degradada"},
        {"solid", "Continua"},
    }};
};
// Stored by the Spanish descriptions themselves, each written in the style it names.
template <>
struct OptionTable<TitleCaseStyle> {
    static constexpr std::array<OptionCase, 5> cases{{
        {"Como está", "Como está"},
        {"Primera Letra De Cada Palabra", "Primera Letra De Cada Palabra"},
        {"Primera letra de la primera palabra", "Primera letra de la primera palabra"},
        {"TODO EN MAYÚSCULAS", "TODO EN MAYÚSCULAS"},
        {"todo en minúsculas", "todo en minúsculas"},
    }};
};
template <>
struct OptionTable<PlaylistPaletteMode> {
    static constexpr std::array<OptionCase, 4> cases{{
        {"single", "Un solo color"},
        {"secondary", "Tonos de un color secundario"},
        {"complementary", "Colores complementarios"},
        {"secondaryPrimary", "Segundo color primario del tema"},
    }};
};
template <>
struct OptionTable<MiniPlayerThemeColor> {
    static constexpr std::array<OptionCase, 4> cases{{
        {"secondary"}, {"main"}, {"accent"}, {"complementary"},
    }};
};

namespace options {

// Exact comparison of a stored text with a raw text: case-sensitive, untrimmed, canonically
// equivalent spellings (precomposed or combining accents) match.
bool sameRawText(const QString& stored, const char* raw);
QString translated(const char* text);

template <typename E>
const OptionCase& info(E value)
{
    return OptionTable<E>::cases[static_cast<std::size_t>(value)];
}

}  // namespace options

template <typename E>
QString rawValue(E value)
{
    return QString::fromUtf8(options::info(value).raw);
}

// The case whose raw text equals `text`, or nothing.
template <typename E>
std::optional<E> optionFromRaw(const QString& text)
{
    const auto& cases = OptionTable<E>::cases;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (options::sameRawText(text, cases[i].raw))
            return static_cast<E>(i);
    return std::nullopt;
}

template <typename E>
QList<E> allCases()
{
    QList<E> list;
    for (std::size_t i = 0; i < OptionTable<E>::cases.size(); ++i)
        list.append(static_cast<E>(i));
    return list;
}

// The title shown in menus and popups; empty for cases without one.
template <typename E>
QString title(E value)
{
    const OptionCase& c = options::info(value);
    if (!c.title)
        return {};
    return c.localizedTitle ? options::translated(c.title) : QString::fromUtf8(c.title);
}

// The description shown under a popup (now-playing style, transition mode); empty for others.
template <typename E>
QString detailText(E value)
{
    const OptionCase& c = options::info(value);
    return c.detail ? options::translated(c.detail) : QString();
}

// The palette modes the appearance preferences offer: the shared three, plus the theme's second
// primary colour when the theme has player colours or that mode is already chosen.
QList<PlaylistPaletteMode> availablePaletteModes(bool themeHasPlayerColors, PlaylistPaletteMode current);

}  // namespace sondrel
