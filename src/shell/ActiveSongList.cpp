/*
 * Keeps one process-wide, non-owning pointer to the song list made active last.
 */
#include "shell/ActiveSongList.h"

namespace sondrel {

namespace {
ActiveSongList*& active()
{
    static ActiveSongList* list = nullptr;
    return list;
}
}  // namespace

ActiveSongList::~ActiveSongList()
{
    // Another list may have taken over since; its registration must survive.
    if (active() == this)
        active() = nullptr;
}

void ActiveSongList::becomeActive() { active() = this; }

ActiveSongList* ActiveSongList::current() { return active(); }

}  // namespace sondrel
