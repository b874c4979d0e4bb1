#pragma once
// Hands memory the process freed back to the system. The C library keeps freed heap pages
// mapped for reuse; after a large answer to the page (a whole document read, packed as JSON
// and handed over) and after the start, those pages would stay resident for nothing.

namespace tessel {

// Returns freed heap pages to the system once the main loop is idle, a moment from now;
// calls made before that are folded into the one pending return.
void return_freed_memory_soon();

}  // namespace tessel
