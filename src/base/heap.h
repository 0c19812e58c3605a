// The process heap. glibc gives a thread that allocates while another holds the heap an arena of
// its own and keeps what is freed in it for later use. Commands run on worker threads, so the
// large buffers of one unlock (the session, its views and their texts) stayed behind in several
// arenas, and each unlock after a lock added to what the process held.
#pragma once

#include <cstddef>

namespace tarnovell {

// One arena for the whole process. Called first thing in main, before any thread starts.
void limit_heap_arenas();

// Hands the free pages of the heap back to the system. For after a large amount was let go: a
// closed session, a reply of several megabytes.
void release_free_heap();

// Replies from this size on are worth a `release_free_heap` once they are gone.
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

}  // namespace tarnovell
