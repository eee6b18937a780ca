#pragma once

#include <cstddef>

namespace zo {

// The task allocator: blocks handed across interfaces (format blocks of media
// types, returned copies) are allocated here and freed by whoever receives them.
// Both calls are plain malloc/free so any module of the process can free them.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);

}  // namespace zo
