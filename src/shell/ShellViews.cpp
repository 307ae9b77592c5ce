/*
 * Holds the single slot table, created empty on first use.
 */
#include "shell/ShellViews.h"

namespace sondrel {

ShellViews& ShellViews::shared()
{
    static ShellViews views;
    return views;
}

}  // namespace sondrel
