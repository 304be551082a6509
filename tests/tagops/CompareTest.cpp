// Comparing an image with a tag: every kind of difference, as people and
// scripts read it.
#include "Fixtures.h"

#include "tagops/Compare.h"

#include "tests/support/NamedCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::smallImage;
using tagops::TagImage;

struct Difference {
    const char* name;
    std::function<void(TagImage& tag)> change;
    std::vector<std::string> lines;
};
using support::PrintTo;

class Compare : public testing::TestWithParam<Difference> {};

TEST_P(Compare, ListsEachDifference)
{
    TagImage tag = smallImage();
    GetParam().change(tag);
    const tagops::Comparison comparison = tagops::compare(smallImage(), tag);
    EXPECT_EQ(tagops::differenceLines(comparison), GetParam().lines);
    EXPECT_EQ(comparison.equal(), GetParam().lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, Compare,
    testing::Values(
        Difference{"Equal", [](TagImage&) {}, {}},
        Difference{"Data",
                   [](TagImage& tag) { tag.blocks[2].data[3] = 0xFF; },
                   {"block 2: data: image 08090A0B, tag 08090AFF"}},
        Difference{"Lock",
                   [](TagImage& tag) { tag.blocks[1].locked = false; },
                   {"block 1: lock: image locked, tag unlocked"}},
        Difference{"DataAndLock",
                   [](TagImage& tag) {
                       tag.blocks[3] = {{0, 0, 0, 0}, true};
                       tag.blocks[0].data[0] = 0x10;
                   },
                   {"block 0: data: image 00010203, tag 10010203",
                    "block 3: data: image 0C0D0E0F, tag 00000000",
                    "block 3: lock: image unlocked, tag locked"}},
        Difference{"Afi", [](TagImage& tag) { tag.afi = 0x90; }, {"afi: image 07, tag 90"}},
        Difference{
            "NoDsfid", [](TagImage& tag) { tag.dsfid.reset(); }, {"dsfid: image 00, tag none"}},
        Difference{"Identity",
                   [](TagImage& tag) {
                       tag.uid = *reader::parseUid("E007000012345678");
                       tag.icReference = 0xC4;
                   },
                   {"uid: image E004015012345678, tag E007000012345678",
                    "ic_reference: image 01, tag C4"}},
        Difference{"BlockSize",
                   [](TagImage& tag) { tag = fixtures::patternImage(8, 0, 4); },
                   {"block_size: image 4, tag 8",
                    "block 0: data: image 00010203, tag 0001020304050607",
                    "block 1: data: image 04050607, tag 08090A0B0C0D0E0F",
                    "block 1: lock: image locked, tag unlocked",
                    "block 2: data: image 08090A0B, tag 1011121314151617",
                    "block 2: lock: image unlocked, tag locked",
                    "block 3: data: image 0C0D0E0F, tag 18191A1B1C1D1E1F"}},
        // A whole tag against the image of blocks 0 to 3: the blocks both
        // hold are equal.
        Difference{"MoreBlocks",
                   [](TagImage& tag) {
                       tag = fixtures::patternImage(4, 0, 28);
                       tag.blocks[1].locked = true;
                       tag.blocks[2].locked = false;
                   },
                   {"block_count: image 4, tag 28"}},
        // Blocks are compared by their numbers.
        Difference{"OtherRange",
                   [](TagImage& tag) { tag.firstBlock = 2; },
                   {"first_block: image 0, tag 2", "block 2: data: image 08090A0B, tag 00010203",
                    "block 3: data: image 0C0D0E0F, tag 04050607",
                    "block 3: lock: image unlocked, tag locked"}}),
    support::CaseName());

TEST(CompareForScripts, GivesOnlyWhatDiffers)
{
    TagImage tag = smallImage();
    tag.afi.reset();
    tag.blockSize = 8;
    tag.blocks[1].locked = false;
    tag.blocks[3].data = {0x0C, 0x0D, 0x0E, 0x0E};
    EXPECT_EQ(tagops::comparisonJson(tagops::compare(smallImage(), tag)).dump(),
              R"({"afi":{"image":"07","tag":null},"block_size":{"image":4,"tag":8},)"
              R"("blocks":[{"block":1,"locked":{"image":true,"tag":false}},)"
              R"({"block":3,"data":{"image":"0C0D0E0F","tag":"0C0D0E0E"}}],"equal":false})");
    EXPECT_EQ(tagops::comparisonJson(tagops::compare(tag, tag)).dump(),
              R"({"blocks":[],"equal":true})");
}

} // namespace
