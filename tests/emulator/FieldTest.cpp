// The field's own bound: a run makes at most Field::kMaxTags tags, and the
// tags it has made can always come back.
#include "emulator/Field.h"
#include "emulator/Catalog.h"

#include <gtest/gtest.h>

namespace {

using emulator::Field;

TEST(Field, MakesNoMoreTagsThanARunHolds)
{
    const emulator::TagProfile& slix = *emulator::catalogModel("slix");
    constexpr std::uint64_t kFirst = 0xE004'0000'0000'0000;
    Field field;
    for (std::uint64_t uid = kFirst; uid < kFirst + Field::kMaxTags; ++uid)
        ASSERT_EQ(field.place(slix, uid), Field::Placing::Placed);
    EXPECT_EQ(field.place(slix, kFirst + Field::kMaxTags), Field::Placing::TooManyTags);
    field.clear();
    EXPECT_EQ(field.place(slix, kFirst + 7), Field::Placing::Placed);
    EXPECT_EQ(field.present().size(), 1u);
}

} // namespace
