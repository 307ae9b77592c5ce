/*
 * Turns each builder call into one PrefRow appended to the list, so call order is display order.
 * Rows bound to a setting keep the member pointers in closures and look up ThemeManager::shared()
 * on every read and write, never holding the store itself. While there is no store, a read gives
 * no value and a write is dropped.
 */
#include "prefs/PrefForm.h"

namespace sondrel {

void PrefForm::section(const QString& title)
{
    // The gap belongs to the new section, so a pane never opens with an empty spacer.
    if (!m_rows.isEmpty()) {
        PrefRow spacer;
        spacer.kind = PrefRow::Kind::spacer;
        m_rows.append(spacer);
    }
    PrefRow row;
    row.kind = PrefRow::Kind::section;
    row.text = title;
    m_rows.append(row);
}

void PrefForm::note(const QString& text)
{
    PrefRow row;
    row.kind = PrefRow::Kind::note;
    row.text = text;
    m_rows.append(row);
}

// The row's closures copy only the member pointers, so they stay usable after this form is gone.
// onChange may be empty, for settings that no other row depends on.
void PrefForm::toggle(const QString& title, Getter<bool> get, Setter<bool> set, std::function<void()> onChange)
{
    PrefRow row;
    row.kind = PrefRow::Kind::toggle;
    row.text = title;
    row.readBool = [get]() -> std::optional<bool> {
        const ThemeManager* store = ThemeManager::shared();
        return store ? std::optional<bool>((store->*get)()) : std::nullopt;
    };
    row.writeBool = [set](bool on) {
        if (ThemeManager* store = ThemeManager::shared())
            (store->*set)(on);
    };
    row.onChange = std::move(onChange);
    m_rows.append(row);
}

namespace {
// Rows deal in double whatever the setting's type, so T is converted on the way out and back on
// the way in. A float setting of 0.85 is read as about 0.85000002, which percentText still rounds
// to "85%".
template <typename T>
PrefRow sliderRow(const QString& label, PrefForm::Getter<T> get, PrefForm::Setter<T> set, double minimum,
                  double maximum, double step, std::function<QString(double)> format)
{
    PrefRow row;
    row.kind = PrefRow::Kind::slider;
    row.text = label;
    row.minimum = minimum;
    row.maximum = maximum;
    row.step = step;
    row.format = std::move(format);
    row.readNumber = [get]() -> std::optional<double> {
        const ThemeManager* store = ThemeManager::shared();
        return store ? std::optional<double>(double((store->*get)())) : std::nullopt;
    };
    row.writeNumber = [set](double value) {
        if (ThemeManager* store = ThemeManager::shared())
            (store->*set)(T(value));
    };
    return row;
}
}  // namespace

// Two overloads, because a member pointer must match the setting's exact type; the getter and
// setter passed select the double or the float version.
void PrefForm::slider(const QString& label, Getter<double> get, Setter<double> set, double minimum, double maximum,
                      double step, std::function<QString(double)> format)
{
    m_rows.append(sliderRow<double>(label, get, set, minimum, maximum, step, std::move(format)));
}

void PrefForm::slider(const QString& label, Getter<float> get, Setter<float> set, double minimum, double maximum,
                      double step, std::function<QString(double)> format)
{
    m_rows.append(sliderRow<float>(label, get, set, minimum, maximum, step, std::move(format)));
}

// The hex is copied into the row when it is described, and there is no reader, so a later change
// of colour shows only after the pane is rebuilt with a new one.
void PrefForm::colorWell(const QString& label, const QString& initialHex,
                         std::function<void(const QString&)> onChange)
{
    PrefRow row;
    row.kind = PrefRow::Kind::colorWell;
    row.text = label;
    row.initialHex = initialHex;
    row.onColor = std::move(onChange);
    m_rows.append(row);
}

void PrefForm::cards(const QList<ThemeCardModel>& cards)
{
    PrefRow row;
    row.kind = PrefRow::Kind::cards;
    row.cards = cards;
    m_rows.append(row);
}

void PrefForm::button(const QString& title, std::function<void()> action)
{
    PrefRow row;
    row.kind = PrefRow::Kind::button;
    row.text = title;
    row.action = std::move(action);
    m_rows.append(row);
}

}  // namespace sondrel
