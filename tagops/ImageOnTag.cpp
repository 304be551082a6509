#include "tagops/ImageOnTag.h"

#include "tagops/ReadTag.h"

#include "reader/TagModel.h"

#include <string>

namespace tagops {
namespace {

using protocol::unexpected;

// Why `image` cannot be `done` whatever the tag holds; nothing when it is
// sound.
std::optional<ImageRefused> unsoundImage(const TagImage& image, std::string_view done)
{
    if (std::optional<std::string> fault = imageFault(image))
        return ImageRefused{{EngineFailure::Kind::Refused,
                             "the image cannot be " + std::string(done) + ": " + *fault,
                             std::nullopt},
                            std::nullopt};
    return std::nullopt;
}

// The plan of the sound `image` on the tag as read.
protocol::Expected<ImageOnTag, ImageRefused> planOn(const reader::Uid& uid, const TagImage& image,
                                                    TagImage tag, const RestoreOptions& options)
{
    protocol::Expected<RestorePlan, RestoreRefusal> plan = planRestore(image, tag, options);
    if (!plan)
        return unexpected(ImageRefused{
            {EngineFailure::Kind::Refused, plan.error().message, std::nullopt}, plan.error()});
    // The read has found the tag's type, or it would have refused the tag.
    Target target{uid, *reader::tagTypeOf(uid.manufacturerCode()), tag.blockSize};
    return ImageOnTag{std::move(target), std::move(tag), std::move(*plan)};
}

} // namespace

protocol::Expected<ImageOnTag, ImageRefused>
planImageOnTag(reader::ReaderClient& client, const reader::Uid& uid, const TagImage& image,
               const RestoreOptions& options, std::string_view done, const EngineControl& control)
{
    if (std::optional<ImageRefused> refused = unsoundImage(image, done))
        return unexpected(std::move(*refused));
    TagReading tag = readTag(client, uid, control);
    if (!tag.image)
        return unexpected(ImageRefused{std::move(tag.image).error(), std::nullopt});
    return planOn(uid, image, std::move(*tag.image), options);
}

protocol::Expected<ImageOnTag, ImageRefused> planImageOnRead(const reader::Uid& uid,
                                                             const TagImage& image, TagImage tag,
                                                             const RestoreOptions& options,
                                                             std::string_view done)
{
    if (std::optional<ImageRefused> refused = unsoundImage(image, done))
        return unexpected(std::move(*refused));
    return planOn(uid, image, std::move(tag), options);
}

std::vector<Change> changesOf(const RestorePlan& plan, const TagImage& image)
{
    std::vector<Change> changes;
    for (int number : plan.write)
        changes.push_back(Change::blockData(number, image.block(number).data));
    if (plan.afi)
        changes.push_back(Change::afi(*plan.afi));
    if (plan.dsfid)
        changes.push_back(Change::dsfid(*plan.dsfid));
    return changes;
}

} // namespace tagops
