// Encoding one tag of a batch with an image: its blocks, then its AFI and
// DSFID, each verified by reading it back; then the locks asked for,
// verified by the tag's lock state.
//
// The tag is read first and planned on like a restore (ImageOnTag.h): only
// what differs is written, and a locked block that would have to change
// refuses the tag before anything is written to it. The plan goes to the
// change engine (ChangeEngine.h) in groups: the blocks go out one after
// another and are verified together; a write whose answer is lost may have
// worked, and the group's read-back tells: what it lacks is written again,
// at most kReadRetries times. So a slix tag of 28 blocks takes one Read
// Multiple to be read, one write per block, and one Read Multiple to be
// verified.
//
// Every command names the tag's UID, so a tag that has left answers nothing
// (0x0E) and the encoding ends there, with what it did so far.
#pragma once

#include "tagops/Change.h"
#include "tagops/EngineControl.h"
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
    ItemSet written;
    // The locks that this encoding set, acknowledged or read back.
    ItemSet locksSet;
    // The changes that went out without a usable answer, whose effect is not
    // known: the encoding stopped before a read-back told. In the order they
    // went out.
    std::vector<Change> unverified;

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

// Encodes the tag `uid` with `order`, reporting to `control` and stopping
// between two exchanges at its request.
EncodeOutcome encodeTag(reader::ReaderClient& client, const reader::Uid& uid,
                        const EncodeOrder& order, const EngineControl& control = {});
// The same, planned on `onTag`, the tag as read just now, which is not read
// again: for an order whose image was made from that read (a line's record
// on the tag). Its exchanges are the encoding's, the read's not among them.
EncodeOutcome encodeReadTag(reader::ReaderClient& client, const reader::Uid& uid,
                            const TagImage& onTag, const EncodeOrder& order,
                            const EngineControl& control = {});

} // namespace tagops
