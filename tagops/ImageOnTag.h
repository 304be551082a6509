// What an image asks of a tag as it is now, the first part of a restore and
// of an encoding: the image checked, the tag read (ReadTag.h) and planned on
// (RestorePlan.h), so that every refusal comes before any change.
#pragma once

#include "tagops/ChangeEngine.h"
#include "tagops/EngineControl.h"
#include "tagops/EngineFailure.h"
#include "tagops/RestorePlan.h"
#include "tagops/TagImage.h"

#include "protocol/Expected.h"
#include "reader/ReaderClient.h"
#include "reader/Uid.h"

#include <optional>
#include <string_view>

namespace tagops {

struct ImageOnTag {
    Target target; // the tag, of the type its maker names and the block size it has
    TagImage tag;  // as read
    RestorePlan plan;
};

// Why an image cannot go on the tag: the engine's failure, and the plan's
// refusal when it was the plan that refused (failure Refused).
struct ImageRefused {
    EngineFailure failure;
    std::optional<RestoreRefusal> refusal;
};

// The plan of `image` (which should be sound, imageFault) on the tag `uid`.
// `done` names what the image would be, for the refusal of an image that is
// not sound: "the image cannot be <done>: ...".
protocol::Expected<ImageOnTag, ImageRefused>
planImageOnTag(reader::ReaderClient& client, const reader::Uid& uid, const TagImage& image,
               const RestoreOptions& options, std::string_view done,
               const EngineControl& control = {});

// The plan of `image` on the tag `uid` as `tag` holds it, read just now: for
// an image made from that read, which is then the read the plan is made on.
protocol::Expected<ImageOnTag, ImageRefused> planImageOnRead(const reader::Uid& uid,
                                                             const TagImage& image, TagImage tag,
                                                             const RestoreOptions& options,
                                                             std::string_view done);

// The block changes of `plan`, from `image`, in block order; then the AFI's
// and the DSFID's.
std::vector<Change> changesOf(const RestorePlan& plan, const TagImage& image);

} // namespace tagops
