// The fuzz inputs' format: values read front to back, one byte for a small
// choice, two for a wider one, so that the seed generator (SeedCorpus.cpp)
// writes inputs with the same helpers that the targets read them with. Past
// the end of the input every value reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> input) : m_input(input) {}

    bool empty() const { return m_at >= m_input.size(); }
    std::size_t remaining() const { return empty() ? 0 : m_input.size() - m_at; }

    std::uint8_t byte() { return empty() ? 0 : m_input[m_at++]; }
    bool flag() { return byte() & 1; }
    // A value from `lowest` to `highest`: one byte for a span of up to 256
    // values, else two (high byte first).
    int inRange(int lowest, int highest)
    {
        const unsigned span = static_cast<unsigned>(highest - lowest) + 1;
        unsigned raw = byte();
        if (span > 256)
            raw = raw << 8 | byte();
        return lowest + static_cast<int>(raw % span);
    }
    // Up to `count` bytes: fewer at the end of the input.
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        const std::size_t n = count < remaining() ? count : remaining();
        std::vector<std::uint8_t> out(m_input.begin() + static_cast<std::ptrdiff_t>(m_at),
                                      m_input.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return out;
    }
    // A length from 0 to `most`, then that many bytes.
    std::vector<std::uint8_t> sizedBytes(std::size_t most)
    {
        return bytes(static_cast<std::size_t>(inRange(0, static_cast<int>(most))));
    }
    std::string sizedText(std::size_t most)
    {
        const std::vector<std::uint8_t> raw = sizedBytes(most);
        return std::string(raw.begin(), raw.end());
    }

private:
    std::span<const std::uint8_t> m_input;
    std::size_t m_at = 0;
};

// Writes what ByteReader reads back.
class ByteWriter {
public:
    ByteWriter& byte(std::uint8_t value)
    {
        m_out.push_back(value);
        return *this;
    }
    ByteWriter& flag(bool value) { return byte(value ? 1 : 0); }
    ByteWriter& inRange(int lowest, int highest, int value)
    {
        const unsigned span = static_cast<unsigned>(highest - lowest) + 1;
        const auto raw = static_cast<unsigned>(value - lowest);
        if (span > 256)
            byte(static_cast<std::uint8_t>(raw >> 8));
        return byte(static_cast<std::uint8_t>(raw & 0xFF));
    }
    ByteWriter& bytes(std::span<const std::uint8_t> values)
    {
        m_out.insert(m_out.end(), values.begin(), values.end());
        return *this;
    }
    ByteWriter& sizedBytes(std::size_t most, std::span<const std::uint8_t> values)
    {
        inRange(0, static_cast<int>(most), static_cast<int>(values.size()));
        return bytes(values);
    }
    ByteWriter& sizedText(std::size_t most, const std::string& text)
    {
        return sizedBytes(
            most, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    const std::vector<std::uint8_t>& data() const { return m_out; }

private:
    std::vector<std::uint8_t> m_out;
};

} // namespace fuzz
