#pragma once

// Empty pages that stand in for the content column's views until they exist: they show the view's
// title on the theme's background and keep the values the column hands them.

#include "app/PlaceholderPage.h"
#include "shell/ContentPages.h"

#include <memory>

namespace sondrel {

template <class Page>
class PlaceholderContent : public Page {
public:
    explicit PlaceholderContent(const QString& title) : m_page(new PlaceholderPage(title)) {}
    QWidget* widget() override { return m_page; }

private:
    PlaceholderPage* m_page;  // owned by the widget it is shown in
};

// A page that also holds a song list of its own (columns view, playlist rail).
template <class Page>
class PlaceholderContentWithList : public PlaceholderContent<Page> {
public:
    explicit PlaceholderContentWithList(const QString& title)
        : PlaceholderContent<Page>(title), m_list(std::make_unique<PlaceholderContent<SongListPage>>(title))
    {
    }
    ~PlaceholderContentWithList() override { delete m_list->widget(); }
    SongListPage* songList() override { return m_list.get(); }

private:
    std::unique_ptr<PlaceholderContent<SongListPage>> m_list;
};

}  // namespace sondrel
