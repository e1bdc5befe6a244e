// libsndfile on bytes in memory: reading a block the caller keeps, or
// writing into a vector that grows. For the clipboard's audio and for files
// that go through the atomic batch rather than straight to disk.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct TSndfileMemory {
    std::vector<std::uint8_t>* grown = nullptr;  // when writing
    const std::uint8_t* bytes = nullptr;
    sf_count_t size = 0, at = 0;

    static TSndfileMemory Reading(const std::uint8_t* data, std::size_t n)
    {
        return {nullptr, data, static_cast<sf_count_t>(n), 0};
    }
    static TSndfileMemory Writing(std::vector<std::uint8_t>& into)
    {
        into.clear();
        return {&into, into.data(), 0, 0};
    }

    // The callbacks, with a TSndfileMemory as their user data.
    static SF_VIRTUAL_IO Io()
    {
        SF_VIRTUAL_IO io {};
        io.get_filelen = [](void* p) { return static_cast<TSndfileMemory*>(p)->size; };
        io.seek = [](sf_count_t offset, int whence, void* p) {
            auto* m = static_cast<TSndfileMemory*>(p);
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->size;
            m->at = std::max<sf_count_t>(0, base + offset);
            return m->at;
        };
        io.read = [](void* dst, sf_count_t count, void* p) {
            auto* m = static_cast<TSndfileMemory*>(p);
            const sf_count_t n = std::clamp<sf_count_t>(m->size - m->at, 0, count);
            std::memcpy(dst, m->bytes + m->at, static_cast<std::size_t>(n));
            m->at += n;
            return n;
        };
        io.write = [](const void* src, sf_count_t count, void* p) {
            auto* m = static_cast<TSndfileMemory*>(p);
            if (!m->grown) return sf_count_t(0);
            if (m->size < m->at + count) {
                m->grown->resize(static_cast<std::size_t>(m->at + count));
                m->size = m->at + count;
            }
            std::memcpy(m->grown->data() + m->at, src, static_cast<std::size_t>(count));
            m->bytes = m->grown->data();
            m->at += count;
            return count;
        };
        io.tell = [](void* p) { return static_cast<TSndfileMemory*>(p)->at; };
        return io;
    }
};
