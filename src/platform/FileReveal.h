#pragma once

// Shows files in the desktop's file manager: the FileManager1 interface over the session bus with
// the files selected, else the folder of the first file opened. Never through a shell.

#include <QStringList>

namespace sondrel {

class FileReveal {
public:
    // Nothing for an empty list.
    static void reveal(const QStringList& paths);
};

}  // namespace sondrel
