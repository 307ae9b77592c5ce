#pragma once

// One row of a preference pane, as a pane describes it: its kind, its texts, how it reads and
// writes its setting and what runs after a change. Widgets show rows and forward the user's changes
// to the row's operations, so the behaviour of every row is the same with or without widgets.

#include "prefs/ThemeCardModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sondrel {

struct PrefRow {
    enum class Kind {
        spacer,     // a blank 6-pixel gap before a later section header
        section,    // header text
        note,       // small wrapping secondary text
        toggle,     // checkbox with its title
        popup,      // labelled pop-up button
        slider,     // labelled slider with its value text
        colorWell,  // labelled colour well
        cards,      // one row of theme gallery cards
        button,     // a push button standing alone
    };

    Kind kind = Kind::note;
    QString text;  // header, note, checkbox title, row label (without ":") or button title

    // toggle: the setting (nothing: no store, shown off); the write (absent: nothing to write to).
    std::function<std::optional<bool>()> readBool;
    std::function<void(bool)> writeBool;

    // popup: option titles; the index of the first option equal to the setting (nothing: no match or
    // no store); the write of the option at an index.
    QStringList optionTitles;
    std::function<std::optional<int>()> readIndex;
    std::function<void(int)> writeIndex;

    // slider: range, step and value text; the setting (nothing: no store); the write of a snapped value.
    double minimum = 0;
    double maximum = 1;
    double step = 1;
    std::function<QString(double)> format;
    std::function<std::optional<double>()> readNumber;
    std::function<void(double)> writeNumber;

    // colorWell: the colour shown at first and what receives the chosen colour text.
    QString initialHex;
    std::function<void(const QString&)> onColor;

    // cards
    QList<ThemeCardModel> cards;

    // button
    std::function<void()> action;

    // Runs after a toggle or popup change (also when nothing could be written).
    std::function<void()> onChange;

    // ---- what the controls show ----
    bool isOn() const;
    int selectedIndex() const;                 // 0 when nothing matches
    double sliderValue() const;                // the setting held within the range; the minimum without one
    QString valueText(double value) const;     // format(value)

    // ---- what the controls do (each may rebuild the pane: the row is not used after its callback) ----
    void setOn(bool on) const;
    void choose(int index) const;              // outside the options: nothing
    double slide(double value) const;          // snaps, writes; returns the snapped value
    void pickColor(const QColor& color) const; // hands "#RRGGBB" to onColor
    void press() const;
};

}  // namespace sondrel
