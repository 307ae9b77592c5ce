// A text field's placeholder colour: read at 4.5:1 on the field, 2:1 apart from the typed text, on the typed text's
// side of the field while there is room there and on the other side when not.

#include "settings/ThemeColors.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace sondrel;

namespace {

struct PlaceholderCase {
    const char* name;
    QColor grey, typed, field;
    bool otherSide;  // the placeholder ends on the other side of the field from the typed text
};

bool lighterThan(const QColor& a, const QColor& b) { return relativeLuminance(a) > relativeLuminance(b); }

TEST(PlaceholderColor, ReadsOnTheFieldAndStandsApartFromTypedText)
{
    const PlaceholderCase cases[] = {
        // A light field with dark text: the grey made dark enough to read, no darker.
        {"grey too light on white", QColor(0x80, 0x80, 0x80), QColor(0x1E, 0x1E, 0x1E), QColor(Qt::white), false},
        // Dark field, light text: the grey reads already and stands apart.
        {"grey on a dark field", QColor(0x99, 0x99, 0x99), QColor(0xEE, 0xEE, 0xEE), QColor(0x2A, 0x2A, 0x2A), false},
        // The grey reads but is as strong as the text: moved towards the field.
        {"as strong as the text", QColor(0x10, 0x10, 0x10), QColor(0x1E, 0x1E, 0x1E), QColor(Qt::white), false},
        // White text at 3.55:1 on cobalt leaves no room on its side: a dark placeholder.
        {"white text on a vivid field", QColor(0xF7, 0xF8, 0xFE), QColor(Qt::white), QColor(0x5E, 0x81, 0xF4), true},
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor placeholder = placeholderColor(c.grey, c.typed, c.field);
        EXPECT_GE(contrastRatio(placeholder, c.field), kTextContrast);
        EXPECT_GE(contrastRatio(placeholder, c.typed), 2.0);
        EXPECT_EQ(lighterThan(placeholder, c.field) != lighterThan(c.typed, c.field), c.otherSide);
        // No stronger than it needs: a step further towards the field reads below 4.5:1 or is too like the text.
        if (contrastRatio(c.grey, c.field) < kTextContrast) {
            EXPECT_LT(contrastRatio(placeholder, c.field), kTextContrast + 0.3);
        }
    }
}

}  // namespace
