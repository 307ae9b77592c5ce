#pragma once

// How the administration window starts the library's completion jobs (album, genre and year; artwork).
// The code that runs the jobs installs the two starters; an empty one does nothing.

#include <functional>

namespace sondrel {

struct CompletionJobs {
    std::function<void(bool force)> metadata;
    std::function<void(bool force)> artwork;

    static CompletionJobs& shared();
};

}  // namespace sondrel
