#pragma once

// The rows of one preference pane in display order, described through row builders. Rows bound to
// the settings store read it at build time through a getter and write through the matching setter
// the moment the control changes, and only while the store exists; the store saves the key and
// announces the change.

#include "prefs/PrefRow.h"
#include "settings/Options.h"
#include "settings/ThemeManager.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace sondrel {

class PrefForm {
public:
    template <typename T>
    using Getter = T (ThemeManager::*)() const;
    template <typename T>
    using Setter = void (ThemeManager::*)(T);
    template <typename T>
    using Options = QList<std::pair<QString, T>>;

    // (title, value) of the given cases of an option enumeration, titled as in the menus.
    template <typename E>
    static Options<E> optionsOf(const QList<E>& cases)
    {
        Options<E> options;
        for (E value : cases)
            options.append({title(value), value});
        return options;
    }

    const QList<PrefRow>& rows() const { return m_rows; }

    // A header; a 6-pixel gap comes first unless it is the first row.
    void section(const QString& title);
    void note(const QString& text);
    void toggle(const QString& title, Getter<bool> get, Setter<bool> set, std::function<void()> onChange = {});
    // One pop-up for text, flag and option settings alike: options are (title, value) in menu order.
    template <typename T>
    void popup(const QString& label, const Options<T>& options, Getter<T> get, Setter<T> set,
               std::function<void()> onChange = {});
    void slider(const QString& label, Getter<double> get, Setter<double> set, double minimum, double maximum,
                double step, std::function<QString(double)> format);
    void slider(const QString& label, Getter<float> get, Setter<float> set, double minimum, double maximum,
                double step, std::function<QString(double)> format);
    // A colour well starting at `initialHex`; it writes no setting itself.
    void colorWell(const QString& label, const QString& initialHex, std::function<void(const QString&)> onChange);
    void cards(const QList<ThemeCardModel>& cards);
    void button(const QString& title, std::function<void()> action);
    // A row built by the pane itself (settings kept outside the store).
    void append(PrefRow row) { m_rows.append(std::move(row)); }

private:
    QList<PrefRow> m_rows;
};

template <typename T>
void PrefForm::popup(const QString& label, const Options<T>& options, Getter<T> get, Setter<T> set,
                     std::function<void()> onChange)
{
    PrefRow row;
    row.kind = PrefRow::Kind::popup;
    row.text = label;
    QList<T> values;
    for (const auto& [title, value] : options) {
        row.optionTitles << title;
        values << value;
    }
    row.readIndex = [values, get]() -> std::optional<int> {
        const ThemeManager* store = ThemeManager::shared();
        if (!store)
            return std::nullopt;
        const T current = (store->*get)();
        for (int i = 0; i < values.size(); ++i)
            if (values[i] == current)
                return i;
        return std::nullopt;
    };
    row.writeIndex = [values, set](int index) {
        if (ThemeManager* store = ThemeManager::shared(); store && index >= 0 && index < values.size())
            (store->*set)(values[index]);
    };
    row.onChange = std::move(onChange);
    m_rows.append(std::move(row));
}

}  // namespace sondrel
