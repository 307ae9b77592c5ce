#pragma once

#include <QChar>
#include <QStringView>

namespace sondrel {

// Tabs and Unicode space separators; line breaks are not spaces here.
inline bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The text without spaces and tabs at either end.
inline QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace sondrel
