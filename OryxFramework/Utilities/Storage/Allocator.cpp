#include "Utilities/Storage/Allocator.h"

#include <cstdlib>

namespace Oryx {

void* SystemAllocator::Allocate(std::size_t size) {
    return std::malloc(size);
}

void* SystemAllocator::AllocateZeroed(std::size_t count, std::size_t size) {
    return std::calloc(count, size);
}

void* SystemAllocator::Reallocate(void* block, std::size_t size) {
    return std::realloc(block, size);
}

void SystemAllocator::Free(void* block) {
    std::free(block);
}

IAllocator* GetSystemAllocator() {
    // Trivially destructible, so it stays usable while other statics that
    // own buffers are destroyed at exit.
    static SystemAllocator instance;
    return &instance;
}

} // namespace Oryx
