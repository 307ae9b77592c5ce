/*
 * Builds the single pair of job starters on first use.
 */
#include "admin/CompletionJobs.h"

namespace sondrel {

CompletionJobs& CompletionJobs::shared()
{
    static CompletionJobs jobs;
    return jobs;
}

}  // namespace sondrel
