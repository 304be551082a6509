// Encoding one tag of a batch with an image: its blocks, then its AFI and
// DSFID, each verified by reading it back; then the locks asked for,
// verified by the tag's lock state.
//
// The tag is read first (ReadTag.h) and planned on like a restore
// (RestorePlan.h): only what differs is written, and a locked block that
// would have to change refuses the tag before anything is written to it.
// The writes of a step go out one after another; a write whose answer is
// lost may have worked, and the step's read-back tells: what it lacks is
// written again, at most kReadRetries times. So a slix tag of 28 blocks
// takes one Read Multiple to be read, one write per block, and one Read
// Multiple to be verified.
//
// Every command names the tag's UID, so a tag that has left answers nothing
// (0x0E) and the encoding ends there, with what it did so far.
#pragma once

#include "tagops/EngineFailure.h"
#include "tagops/Journal.h"
#include "tagops/TagImage.h"

#include "reader/ReaderClient.h"
#include "reader/Uid.h"

#include <optional>
#include <string>
#include <vector>

namespace tagops {

// What every tag of a batch receives.
struct EncodeOrder {
    TagImage image;              // sound (imageFault); its UID is not used
    std::vector<int> lockBlocks; // in block order, each once
    bool lockAfi = false;
    bool lockDsfid = false;
};

// What an encoding did to the tag: all of it, or up to where it stopped.
struct EncodeReport {
    // The blocks, AFI and DSFID written: the tag acknowledged the write, or
    // a read-back found the value.
    TagItems written;
    // The locks that this encoding set, acknowledged or read back.
    TagItems locksSet;
    // Items whose command went out but whose effect is not known: the
    // encoding stopped before a read-back told. "block 5", "the AFI", "the
    // lock of block 3", "the lock of the DSFID", in the order they went out.
    std::vector<std::string> unverified;

    bool operator==(const EncodeReport&) const = default;
};

struct EncodeOutcome {
    EncodeReport report;
    // Nothing: the tag holds the image's blocks, AFI and DSFID, and every
    // lock asked for. Otherwise where the encoding stopped (TagGone: the tag
    // has left).
    std::optional<EngineFailure> failure;
    // The exchanges with the reader that it took, repeats included.
    long long exchanges = 0;

    bool ok() const { return !failure; }
};

// Encodes the tag `uid` with `order`.
EncodeOutcome encodeTag(reader::ReaderClient& client, const reader::Uid& uid,
                        const EncodeOrder& order);

} // namespace tagops
