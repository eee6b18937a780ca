/*
 * Maps the task allocator onto malloc and free; zero-size requests get one byte.
 */
#include "platform/com/Memory.h"

#include <cstdlib>

namespace zo {

void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}
void CoTaskMemFree(void* block) {
    std::free(block);
}

}  // namespace zo
