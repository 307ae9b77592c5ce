#include "playlists/NewListLook.h"

namespace sondrel {

NewListLook NewListLook::random()
{
    return {QStringLiteral("music.note.list"), QStringLiteral("#5E81F4")};
}

}  // namespace sondrel
