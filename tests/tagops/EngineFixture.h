// The engines' tests: a reader client on the emulator's core, in the same
// process and on a fake clock, with the emulator's catalog tags to place.
#pragma once

#include "tagops/TagImage.h"

#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Protocol.h"
#include "reader/Uid.h"
#include "tests/support/CoreTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tagops {

// An image in one line: "E004015012345678 dsfid 00 afi none icref 01,
// 28 x 4 from 0: 00010203 ... 6C6D6E6F(locked)".
inline void PrintTo(const TagImage& image, std::ostream* out)
{
    const auto byte = protocol::byteTextOrNone;
    *out << reader::isoText(image.uid) << " dsfid " << byte(image.dsfid) << " afi "
         << byte(image.afi) << " icref " << byte(image.icReference) << ", " << image.blockCount()
         << " x " << image.blockSize << " from " << image.firstBlock << ":";
    for (const Block& block : image.blocks)
        *out << ' ' << protocol::hexText(block.data) << (block.locked ? "(locked)" : "");
}

} // namespace tagops

namespace fixtures {

// A catalog tag as it leaves the emulator's factory (docs/emulator.md):
// every byte of its memory holds its own address, DSFID and AFI 00 (a tag
// without AFI has none).
struct CatalogTag {
    const char* name;
    const char* uid; // E0 first
    int blockCount;
    int blockSize;
    std::uint8_t icReference;
    std::vector<int> locked;
    std::uint8_t options; // of its commands: type "B" 08, 8-byte blocks 04
    bool hasAfi = true;

    tagops::TagImage image() const
    {
        tagops::TagImage image{*reader::parseUid(uid),
                               0x00,
                               hasAfi ? std::optional<std::uint8_t>(0x00) : std::nullopt,
                               icReference,
                               blockSize,
                               0,
                               {}};
        for (int block = 0; block < blockCount; ++block) {
            tagops::Block entry;
            for (int i = 0; i < blockSize; ++i)
                entry.data.push_back(static_cast<std::uint8_t>(block * blockSize + i));
            entry.locked = std::find(locked.begin(), locked.end(), block) != locked.end();
            image.blocks.push_back(entry);
        }
        return image;
    }
};

inline const CatalogTag kSlix{"slix", "E004015012345678", 28, 4, 0x01, {27}, 0x08};
inline const CatalogTag kTagit{"tagit", "E007801234ABCDEF", 64, 4, 0x00, {0, 1}, 0x00};
inline const CatalogTag kMb89r118{"mb89r118", "E008010203040506", 256, 8, 0x01, {}, 0x04};
// An NXP tag like slix, of another UID.
inline const CatalogTag kNoAfi{"noafi", "E004010A0B0C0D0E", 28, 4, 0x01, {}, 0x08, false};

// A reader client on the emulator's core, and what tests do with it.
class EngineHarness {
public:
    // With whenSent: every command of the code.
    static constexpr int kEvery = -1;

protected:
    // Places the tag in the field.
    void place(const CatalogTag& tag)
    {
        ASSERT_EQ(control(std::string("tag ") + tag.name),
                  std::string("ok tag ") + tag.name + " " + tag.uid);
    }
    std::string control(const std::string& line) { return m_reader.transport().control(line); }

    // Runs `line` on the core when the command with `code` numbered `nth`
    // among those (from 0) comes, or with every one for kEvery, before the
    // core takes it.
    void whenSent(std::uint8_t code, int nth, std::string line)
    {
        m_hooks.push_back({code, nth, std::move(line)});
        m_reader.transport().setCommandHook([this](protocol::Frame& command, int) {
            const int nthOfCode = m_seen[command.code]++;
            for (const Hook& hook : m_hooks)
                if (hook.code == command.code && (hook.nth == kEvery || hook.nth == nthOfCode))
                    control(hook.line);
        });
    }

    const std::vector<protocol::Frame>& commands() { return m_reader.transport().commands(); }
    // The commands sent with `code`.
    std::vector<protocol::Frame> sent(std::uint8_t code)
    {
        std::vector<protocol::Frame> found;
        for (const protocol::Frame& command : commands())
            if (command.code == code)
                found.push_back(command);
        return found;
    }
    // Whether any command that changes a tag has gone out.
    bool anythingWritten()
    {
        namespace command = protocol::command;
        for (std::uint8_t code :
             {command::kWriteSingleBlock, command::kLockBlock, command::kWriteAfi,
              command::kLockAfi, command::kWriteDsfid, command::kLockDsfid})
            if (!sent(code).empty())
                return true;
        return false;
    }
    static protocol::Bytes tagCommandData(const CatalogTag& tag,
                                          std::initializer_list<std::uint8_t> parameters)
    {
        const reader::Uid uid = *reader::parseUid(tag.uid);
        protocol::Bytes data;
        data.reserve(1 + uid.bytes.size() + parameters.size());
        data.push_back(tag.options);
        data.insert(data.end(), uid.bytes.begin(), uid.bytes.end());
        data.insert(data.end(), parameters.begin(), parameters.end());
        return data;
    }

    struct Hook {
        std::uint8_t code;
        int nth;
        std::string line;
    };

    support::EmulatedReader m_reader;
    std::vector<Hook> m_hooks;
    std::map<std::uint8_t, int> m_seen;
};

class EngineTest : public testing::Test, protected EngineHarness {};

} // namespace fixtures
