#pragma once
// Raw memory for the framework's buffers.
#include <cstddef>

namespace Oryx {

// Slot order: Allocate, AllocateZeroed, Reallocate, Free. Every operation
// returns null on exhaustion; Free accepts null.
class IAllocator {
public:
    virtual void* Allocate(std::size_t size) = 0;
    virtual void* AllocateZeroed(std::size_t count, std::size_t size) = 0;
    virtual void* Reallocate(void* block, std::size_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

// The C heap.
class SystemAllocator final : public IAllocator {
public:
    void* Allocate(std::size_t size) override;
    void* AllocateZeroed(std::size_t count, std::size_t size) override;
    void* Reallocate(void* block, std::size_t size) override;
    void Free(void* block) override;
};

// The one process-wide SystemAllocator, created on first use.
IAllocator* GetSystemAllocator();

} // namespace Oryx
