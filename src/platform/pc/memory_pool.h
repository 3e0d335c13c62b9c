// SPDX-License-Identifier: MIT
// platform/pc/memory_pool.h: the emulated machine's free memory, counted in bytes, and its blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

struct PoolBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

struct MemoryPool {
    std::size_t freeBytes = 0;
    std::map<const std::uint8_t*, PoolBlock> blocks;  // what is taken, by start address
};

// A zero-filled block, or nullptr when fewer than `bytes` are free (nothing changes then).
std::uint8_t* TakePoolBlock(MemoryPool& pool, std::size_t bytes);
// Returns a block to the pool; false for a pointer the pool did not give (nothing changes).
bool GivePoolBlock(MemoryPool& pool, std::uint8_t* block);

}  // namespace platform
