// The data of each operation's successful answer, parsed into its value
// (Values.h): once, here, for the pages (from an answer text decoded with
// decodeAnswer) and for ReaderClient (from the answer frame) alike. Each
// gives nothing when the data does not hold the value. Bytes after it are not
// looked at, except in the answers whose size says how to read them (system
// information, blocks): these must hold their value exactly.
#pragma once

#include "reader/Values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace reader {

using Data = std::span<const std::uint8_t>;

// Get Reader Information, answered from `address`: VerMajor, VerMinor, HwRev,
// 0x00, Type, 0x00, Protocol, ScanTime.
std::optional<ReaderInfo> parseReaderInfo(std::uint8_t address, Data data);

// A single-slot inventory: DSFID, UID.
std::optional<TagSighting> parseInventory(Data data);
// Every tag in the field: Count, then Count x (DSFID, UID).
std::optional<std::vector<TagSighting>> parseInventoryAll(Data data);

// Get System Information: InfoFlags, UID, then DSFID and AFI (14 bytes in
// all) or the one of them that the flags name (13 bytes; DSFID unless only
// the AFI is flagged), then Blocks-1, BlockSize-1, ICRef. The size tells
// the layout, so no bytes may follow.
std::optional<SystemInfo> parseSystemInfo(Data data);

// A block of `blockSize` bytes: Security, Data. Nothing else may follow: a
// tag whose blocks have another size than the command named answers with
// records of its own size, which read as records of this one would be wrong.
std::optional<BlockRecord> parseBlock(Data data, int blockSize);
// `count` such records, and nothing after them.
std::optional<std::vector<BlockRecord>> parseBlocks(Data data, int blockSize, int count);

// The data a tag refusal carries: the tag's error code, when there is one.
std::optional<std::uint8_t> tagErrorCode(Data data);

} // namespace reader
