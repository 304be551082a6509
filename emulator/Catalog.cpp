#include "emulator/Catalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

namespace emulator {
namespace {

// The slix2-ndef tag's memory from block 0 on, part by part: the capability
// container, then the NDEF message TLV with a URI record and a Text record.
constexpr std::uint8_t kCapabilityContainer[] = {
    0xE1, // magic number: one-byte addresses
    0x40, // version 1.0, read and write access open
    0x27, // the data area: 39 x 8 = 312 bytes from byte 4, within the 316 left
    0x01, // features: Read Multiple Blocks
};
constexpr std::uint8_t kMessageTlvHead[] = {
    0x03, // type: NDEF message
    0x2D, // length: the two records, 23 + 22 bytes
};
constexpr std::uint8_t kUriRecordHead[] = {
    0x91, // MB, SR, TNF 1 (well-known type)
    0x01, // type length
    0x13, // payload length: the prefix code and the URI's 18 other bytes
    'U',  // type
    0x04, // payload: the prefix code for "https://", then the rest of the URI
};
constexpr std::string_view kUriAfterPrefix = "example.org/ondrik";
constexpr std::uint8_t kTextRecordHead[] = {
    0x51, // ME, SR, TNF 1 (well-known type)
    0x01, // type length
    0x12, // payload length: status, language code and the text's 15 bytes
    'T',  // type
    0x02, // payload: the status, UTF-8 with a language code of 2 bytes,
    'e',  // the language code "en",
    'n',  // then the text
};
constexpr std::string_view kText = "Ondrik test tag";
constexpr std::uint8_t kTerminatorTlv = 0xFE;

// The lengths above count the bytes that follow them. A record's payload
// follows its header, type length, payload length and 1-byte type.
constexpr std::size_t kBeforePayload = 4;
constexpr std::size_t kUriRecordSize = sizeof kUriRecordHead + kUriAfterPrefix.size();
constexpr std::size_t kTextRecordSize = sizeof kTextRecordHead + kText.size();
static_assert(kUriRecordHead[2] == kUriRecordSize - kBeforePayload);
static_assert(kTextRecordHead[2] == kTextRecordSize - kBeforePayload);
static_assert(kMessageTlvHead[1] == kUriRecordSize + kTextRecordSize);

void append(std::vector<std::uint8_t>& memory, std::span<const std::uint8_t> bytes)
{
    memory.insert(memory.end(), bytes.begin(), bytes.end());
}

void append(std::vector<std::uint8_t>& memory, std::string_view text)
{
    memory.insert(memory.end(), text.begin(), text.end());
}

// The parts in order; a tag leaves the bytes after the terminator 00.
std::vector<std::uint8_t> slix2NdefMemory()
{
    std::vector<std::uint8_t> memory;
    memory.reserve(sizeof kCapabilityContainer + sizeof kMessageTlvHead + kUriRecordSize +
                   kTextRecordSize + 1);
    append(memory, kCapabilityContainer);
    append(memory, kMessageTlvHead);
    append(memory, kUriRecordHead);
    append(memory, kUriAfterPrefix);
    append(memory, kTextRecordHead);
    append(memory, kText);
    memory.push_back(kTerminatorTlv);
    return memory;
}

} // namespace

const std::vector<TagProfile>& tagCatalog()
{
    // UIDs: 0xE0, the manufacturer code, then an IC-specific serial number.
    static const std::vector<TagProfile> catalog = {
        {"slix", "NXP ICODE SLIX (SL2S2002)", 0xE004015012345678, 28, 4, 0x01, 0x00, 0x00, {27}},
        {"lri2k", "ST LRI2K", 0xE002200A1B2C3D4E, 64, 4, 0x20, 0x00, 0x00, {}},
        {"lri64", "ST LRI64, 1-byte blocks", 0xE002140A0B0C0D0E, 15, 1, 0x05, 0x00, 0x00, {0}},
        {"myd",
         "Infineon my-d vicinity (SRF55V02P)",
         0xE005C0D1E2F30415,
         32,
         8,
         0x0A,
         0x00,
         0x00,
         {}},
        {"tagit",
         "Texas Instruments Tag-it HF-I Plus",
         0xE007801234ABCDEF,
         64,
         4,
         0x00,
         0x00,
         0x00,
         {0, 1}},
        {"tagit-std",
         "Texas Instruments Tag-it HF-I Standard, no DSFID nor AFI",
         0xE007C00F1E2D3C4B,
         8,
         4,
         0x00,
         std::nullopt,
         std::nullopt,
         {}},
        {"mb89r118", "Fujitsu MB89R118, 2 KB", 0xE008010203040506, 256, 8, 0x01, 0x00, 0x00, {}},
        {"em4233", "EM Microelectronic EM4233", 0xE016240112233445, 64, 4, 0x02, 0x00, 0x00, {}},
        {"hitachi", "Hitachi vicinity tag", 0xE003000102030405, 32, 4, 0x11, 0x00, 0x00, {}},
        {"noafi",
         "NXP ICODE-like tag without AFI",
         0xE004010A0B0C0D0E,
         28,
         4,
         0x01,
         0x00,
         std::nullopt,
         {}},
        {"slix2-ndef",
         "NXP ICODE SLIX2 (SL2S2602), holding an NDEF message",
         0xE004010860A1B2C3,
         80,
         4,
         0x01,
         0x00,
         0x00,
         {},
         slix2NdefMemory()},
    };
    return catalog;
}

const TagProfile* catalogModel(std::string_view name)
{
    const auto& catalog = tagCatalog();
    // The whole name must match, in the same case.
    const auto it = std::ranges::find(catalog, name, &TagProfile::name);
    return it == catalog.end() ? nullptr : &*it;
}

const TagProfile* catalogModel(std::uint8_t manufacturer)
{
    const auto& catalog = tagCatalog();
    // The search stops at the first hit, so the order of the table decides: code 0x04 gives slix
    // and not noafi, which comes later with the same maker code.
    const auto it = std::ranges::find(catalog, manufacturer, &TagProfile::manufacturer);
    return it == catalog.end() ? nullptr : &*it;
}

std::string catalogListing()
{
    std::string listing;
    for (const TagProfile& tag : tagCatalog()) {
        char columns[64];
        std::snprintf(columns, sizeof columns, "  %-10s %02X  %3d x %d  %02X  ", tag.name.c_str(),
                      tag.manufacturer(), tag.blockCount, tag.blockSize, tag.icReference);
        listing += columns + tag.model + "\n";
    }
    return listing;
}

} // namespace emulator
