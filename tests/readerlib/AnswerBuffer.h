// An answer buffer for the reader operations, with a guard past its end and
// stale text in it beforehand, so a test sees what the library wrote,
// everything it left, and whether it wrote past the buffer.
#pragma once

#include <array>
#include <cstring>
#include <string>

template <int Size> struct AnswerBuffer {
    static constexpr char kGuard = '#';

    AnswerBuffer() { fill("0C0000010C02004800080A52B8"); }

    // Puts an earlier answer text in the buffer, with stale bytes after it.
    void fill(const char* earlier)
    {
        m_bytes.fill('S');
        std::memcpy(m_bytes.data(), earlier, std::strlen(earlier) + 1);
        m_bytes[Size] = kGuard;
    }

    char* data() { return m_bytes.data(); }
    std::string text() const { return std::string(m_bytes.data()); }
    std::string at(std::size_t first, std::size_t count) const
    {
        return text().substr(first, count);
    }

    // The text is followed by NULs to the end of the buffer, and nothing was
    // written past it.
    bool nulFilled() const
    {
        for (std::size_t i = text().size(); i < Size; ++i)
            if (m_bytes[i] != '\0')
                return false;
        return m_bytes[Size] == kGuard;
    }

private:
    std::array<char, Size + 1> m_bytes{};
};

using Answer = AnswerBuffer<60>;
using MultipleAnswer = AnswerBuffer<400>;
