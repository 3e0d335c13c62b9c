// SPDX-License-Identifier: MIT
// platform/pc/memory_pool.cpp: taking and returning pool blocks with exact byte accounting.
#include "platform/pc/memory_pool.h"

#include <new>
#include <utility>

namespace platform {

std::uint8_t* TakePoolBlock(MemoryPool& pool, std::size_t bytes) {
    if (bytes > pool.freeBytes) return nullptr;
    // One byte at least, so every block has an address of its own.
    // The host may refuse what the pool's count allows: that is the pool's "no" too.
    PoolBlock block{
        std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]()),
        bytes};
    std::uint8_t* start = block.bytes.get();
    if (start == nullptr) return nullptr;
    pool.blocks.emplace(start, std::move(block));
    pool.freeBytes -= bytes;
    return start;
}

bool GivePoolBlock(MemoryPool& pool, std::uint8_t* block) {
    const auto found = pool.blocks.find(block);
    if (found == pool.blocks.end()) return false;
    pool.freeBytes += found->second.size;
    pool.blocks.erase(found);
    return true;
}

}  // namespace platform
