// What a record gives a tag: the NDEF message's bytes and each field's
// bytes, every refusal naming what and why; the records checked before any
// tag is touched; and the image a tag should hold, blank or formatted.
#include "Fixtures.h"
#include "NdefBytes.h"

#include "tagops/LineTemplate.h"

#include "tests/support/NamedCases.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tagops {
// A refusal as people read it, in a failure's message.
void PrintTo(const RecordRefusal& refusal, std::ostream* out)
{
    *out << refusalLine(refusal) << " (column " << refusal.column << ")";
}
} // namespace tagops

namespace {

using ndef_bytes::Ascii;
using ndef_bytes::Hex;
using protocol::Bytes;
using support::PrintTo;
using tagops::LineRecord;
using tagops::LineTemplate;
using tagops::RecordContent;
using tagops::RecordRefusal;
using tagops::TagImage;

// 32 blocks of 8 bytes: room for the example's message before block 10.
constexpr int kBlockSize = 8;
constexpr int kBlockCount = 32;

const std::string kExample = R"({
 "ndef": [{"uri": "https://example.com/i/{id}"}, {"text": "Lot {lot}", "lang": "en"}],
 "fields": [{"value": "{serial}", "first_block": 10, "blocks": 2, "as": "ascii", "pad": "00"}],
 "key": "id"})";

LineTemplate templateOf(const std::string& text)
{
    const auto parsed = tagops::parseLineTemplate(text, "line.json");
    EXPECT_TRUE(parsed.has_value()) << parsed.error().message;
    return parsed ? parsed->lineTemplate : LineTemplate{};
}

const reader::Uid kUid = *reader::parseUid("E004015012345678");

LineRecord recordOf(long long number, std::map<std::string, std::string> values)
{
    return {number, values.count("id") ? values.at("id") : std::to_string(number),
            std::move(values)};
}

// The example's message for A-1 of lot 7: a URI record, "https://" as its
// prefix code 04, then a text record in English.
const Bytes kExampleMessage = ndef_bytes::bytes(Hex{"91 01 12 55 04"}, Ascii{"example.com/i/A-1"},
                                                Hex{"51 01 08 54 02"}, Ascii{"enLot 7"});

Bytes serialBytes(std::string_view serial)
{
    return ndef_bytes::padded(ndef_bytes::bytes(Ascii{serial}), 16);
}

TEST(RecordContent, GivesTheMessageAndTheFieldsBytes)
{
    const auto content = tagops::recordContent(
        templateOf(kExample), recordOf(1, {{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-0001"}}),
        kUid, kBlockSize, kBlockCount);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_EQ(content->ndefMessage, kExampleMessage);
    EXPECT_EQ(content->fields, (std::vector<RecordContent::Field>{{10, serialBytes("SN-0001")}}));
}

TEST(RecordContent, WithoutNdefRecordsGivesNoMessage)
{
    const auto content = tagops::recordContent(
        templateOf(
            R"({"fields": [{"value": "{uid}", "first_block": 0, "blocks": 1, "as": "hex"}]})"),
        recordOf(3, {}), kUid, kBlockSize, kBlockCount);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_FALSE(content->ndefMessage.has_value());
    EXPECT_EQ(content->fields,
              (std::vector<RecordContent::Field>{{0, *protocol::parseHex("E004015012345678")}}));
}

TEST(RecordContent, NumbersACountersRecords)
{
    const LineTemplate lineTemplate = templateOf(
        R"({"ndef": [{"uri": "https://example.com/s/{n:06}"}],
            "fields": [{"value": "{n}", "first_block": 20, "blocks": 1, "as": "number"}]})");
    const auto content = tagops::recordContent(lineTemplate, tagops::counterRecord({1000, 10}, 3),
                                               kUid, kBlockSize, kBlockCount);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_EQ(content->ndefMessage,
              ndef_bytes::bytes(Hex{"D1 01 15 55 04"}, Ascii{"example.com/s/001030"}));
    EXPECT_EQ(content->fields, (std::vector<RecordContent::Field>{
                                   {20, ndef_bytes::bytes(Hex{"00 00 00 00 00 00 04 06"})}}));
}

TEST(RecordContent, RefusesAMemoryOfNoTag)
{
    const auto content = tagops::recordContent(
        templateOf(kExample), recordOf(1, {{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-1"}}), kUid,
        6, 28);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error(),
              (RecordRefusal{1, "a memory of 28 blocks of 6 bytes is no tag's", 0}));
}

struct FieldCase {
    const char* name;
    const char* as;
    std::string value;
    int blocks;
    const char* pad;
    std::string bytes; // hex, the whole range
};

class FieldKinds : public testing::TestWithParam<FieldCase> {};

// Each kind in a range of 4-byte blocks from block 2.
TEST_P(FieldKinds, FillTheirRange)
{
    const FieldCase& given = GetParam();
    const LineTemplate lineTemplate =
        templateOf(std::string(R"({"fields": [{"value": "{v}", "first_block": 2, "blocks": )") +
                   std::to_string(given.blocks) + R"(, "as": ")" + given.as + R"(", "pad": ")" +
                   given.pad + R"("}]})");
    const auto content =
        tagops::recordContent(lineTemplate, recordOf(1, {{"v", given.value}}), kUid, 4, 28);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_EQ(content->fields,
              (std::vector<RecordContent::Field>{{2, *protocol::parseHex(given.bytes)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldKinds,
    testing::Values(FieldCase{"Ascii", "ascii", "AB", 1, "00", "41420000"},
                    FieldCase{"AsciiPaddedWithBlanks", "ascii", "AB", 2, "20", "4142202020202020"},
                    FieldCase{"AsciiEmpty", "ascii", "", 1, "FF", "FFFFFFFF"},
                    FieldCase{"AsciiWholeRange", "ascii", "ABCD", 1, "00", "41424344"},
                    FieldCase{"Utf8", "utf8", "é€", 2, "00", "C3A9E282AC000000"},
                    FieldCase{"Hex", "hex", "0a0B", 1, "00", "0A0B0000"},
                    FieldCase{"HexEmpty", "hex", "", 1, "00", "00000000"},
                    FieldCase{"Number", "number", "258", 1, "00", "00000102"},
                    FieldCase{"NumberPaddedBeforeIt", "number", "258", 1, "FF", "FFFF0102"},
                    FieldCase{"NumberZero", "number", "0", 1, "00", "00000000"},
                    FieldCase{"NumberLeadingZeros", "number", "0007", 1, "00", "00000007"},
                    FieldCase{"NumberFillingItsRange", "number", "4294967295", 1, "00", "FFFFFFFF"},
                    FieldCase{"NumberOfManyBytes", "number", "18446744073709551616", 3, "00",
                              "000000010000000000000000"}),
    support::CaseName());

struct ContentFault {
    const char* name;
    std::string lineTemplate;
    std::map<std::string, std::string> values;
    std::string message;
};

class ContentFaults : public testing::TestWithParam<ContentFault> {};

// Each refusal, for record 7 on 32 blocks of 8 bytes.
TEST_P(ContentFaults, NameWhatAndWhy)
{
    const auto content =
        tagops::recordContent(templateOf(GetParam().lineTemplate), recordOf(7, GetParam().values),
                              kUid, kBlockSize, kBlockCount);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error(), (RecordRefusal{7, GetParam().message, 0}));
}

std::string fieldOf(const char* as, int first = 10, int blocks = 2)
{
    return R"({"fields": [{"value": "{serial}", "first_block": )" + std::to_string(first) +
           R"(, "blocks": )" + std::to_string(blocks) + R"(, "as": ")" + as + R"("}]})";
}

const std::map<std::string, std::string> kA1{{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-1"}};

std::map<std::string, std::string> withSerial(std::string serial)
{
    std::map<std::string, std::string> values = kA1;
    values["serial"] = std::move(serial);
    return values;
}

INSTANTIATE_TEST_SUITE_P(
    Content, ContentFaults,
    testing::Values(
        ContentFault{"ValueLongerThanItsRange", kExample, withSerial("SERIAL-0000000001"),
                     "\"serial\" is 17 bytes, blocks 10 to 11 hold 16"},
        ContentFault{"ValueLongerThanItsBlock", fieldOf("utf8", 3, 1), withSerial("größe-XL"),
                     "\"serial\" is 10 bytes, block 3 holds 8"},
        ContentFault{"NotAscii", fieldOf("ascii"), withSerial("Nº1"),
                     "\"serial\": character 2 is not ASCII"},
        ContentFault{"NotUtf8", fieldOf("utf8"), withSerial("a\xC3"),
                     "\"serial\" is not UTF-8 text"},
        ContentFault{"HexOddCount", fieldOf("hex"), withSerial("ABC"),
                     "\"serial\": 3 hex digits, expected an even count"},
        ContentFault{"HexNotADigit", fieldOf("hex"), withSerial("A-"),
                     "\"serial\": character 2 is not a hex digit"},
        ContentFault{"NumberEmpty", fieldOf("number"), withSerial(""),
                     "\"serial\" is empty, expected a decimal number"},
        ContentFault{"NumberNotDecimal", fieldOf("number"), withSerial("12a"),
                     "\"serial\": character 3 is not a decimal digit"},
        ContentFault{"NumberSigned", fieldOf("number"), withSerial("-1"),
                     "\"serial\": character 1 is not a decimal digit"},
        ContentFault{"NumberTooLarge", fieldOf("number", 3, 1), withSerial("18446744073709551616"),
                     "\"serial\": 18446744073709551616 does not fit in block 3 (8 bytes)"},
        ContentFault{"NumberOfThousandsOfDigits", fieldOf("number", 3, 1),
                     withSerial(std::string(5000, '9')),
                     "\"serial\": " + std::string(40, '9') +
                         "... does not fit in block 3 (8 bytes)"},
        ContentFault{"FieldPastTheMemory", fieldOf("ascii", 31, 2), kA1,
                     "\"serial\": blocks 31 to 32 go past the memory's last block, 31"},
        ContentFault{
            "FieldNamedByItsPlace",
            R"({"fields": [{"value": "SN-{serial}", "first_block": 40, "blocks": 1, "as": "ascii"}]})",
            kA1, "fields[0]: block 40 goes past the memory's last block, 31"},
        ContentFault{"ColumnTheRecordLacks",
                     kExample,
                     {{"id", "A-1"}, {"serial", "SN-1"}},
                     "ndef[1].text: no column \"lot\""},
        ContentFault{"FieldColumnTheRecordLacks",
                     fieldOf("ascii"),
                     {{"id", "A-1"}},
                     "fields[0].value: no column \"serial\""},
        ContentFault{"NdefLargerThanTheArea",
                     kExample,
                     {{"id", std::string(240, 'x')}, {"lot", "7"}, {"serial", "SN-1"}},
                     "NDEF: the message of 271 bytes takes 275 with its TLV; the area has 252 "
                     "bytes free from byte 4"},
        ContentFault{
            "NdefReachingAField",
            R"({"ndef": [{"uri": "https://example.com/i/{id}"}, {"text": "Lot {lot}", "lang": "en"}],
                         "fields": [{"value": "{serial}", "first_block": 5, "blocks": 2, "as": "ascii"}]})",
            kA1,
            "the NDEF message takes blocks 0 to 5 with its container, TLV and "
            "terminator; \"serial\" is in blocks 5 to 6"},
        ContentFault{"NdefOverAFieldInBlockZero",
                     R"({"ndef": [{"uri": "x"}],
                         "fields": [{"value": "{serial}", "first_block": 0, "blocks": 1, "as": "ascii"}]})",
                     kA1,
                     "the NDEF message takes blocks 0 to 1 with its container, TLV and "
                     "terminator; \"serial\" is in block 0"}),
    support::CaseName());

TEST(RecordContent, LetsAFieldStartRightAfterTheTerminator)
{
    // The example's message runs from byte 4 to its terminator at byte 40,
    // in block 5; block 6 is free.
    const LineTemplate lineTemplate = templateOf(
        R"({"ndef": [{"uri": "https://example.com/i/{id}"}, {"text": "Lot {lot}", "lang": "en"}],
            "fields": [{"value": "{serial}", "first_block": 6, "blocks": 1, "as": "ascii"}]})");
    const auto content =
        tagops::recordContent(lineTemplate, recordOf(1, kA1), kUid, kBlockSize, kBlockCount);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_EQ(content->ndefMessage, kExampleMessage);
}

// A base image of 32 blocks of 8 bytes whose memory starts with `head`.
TagImage baseImage(const Bytes& head)
{
    TagImage image = fixtures::patternImage(kBlockSize, 0, kBlockCount);
    for (std::size_t i = 0; i < head.size(); ++i)
        image.blocks[i / kBlockSize].data[i % kBlockSize] = head[i];
    return image;
}

TEST(RecordContent, ChecksTheMessageAgainstTheBaseImagesContainer)
{
    LineTemplate lineTemplate = templateOf(kExample);
    const std::pair<Bytes, std::string> containers[] = {
        // An area of 4 units of 8 bytes.
        {ndef_bytes::bytes(Hex{"E1 40 04 00 03 00 FE"}),
         "NDEF: the message of 34 bytes takes 36 with its TLV; the area has 32 bytes free from "
         "byte 4"},
        {ndef_bytes::bytes(Hex{"E1 43 20 00 03 00 FE"}),
         "NDEF: the capability container's write access is 3 (byte 1 holds 43): the NDEF is "
         "not open for writing"},
    };
    for (const auto& [head, message] : containers) {
        lineTemplate.image = baseImage(head);
        const auto content =
            tagops::recordContent(lineTemplate, recordOf(2, kA1), kUid, kBlockSize, kBlockCount);
        ASSERT_FALSE(content.has_value()) << message;
        EXPECT_EQ(content.error(), (RecordRefusal{2, message, 0}));
    }
    // Without a container of its own, the base image's memory gets the one a
    // format writes.
    lineTemplate.image = baseImage({});
    EXPECT_TRUE(
        tagops::recordContent(lineTemplate, recordOf(2, kA1), kUid, kBlockSize, kBlockCount));
}

// The lines of every refusal checkRecords gives.
std::vector<std::string> checkLines(const LineTemplate& lineTemplate, const std::string& csv)
{
    const auto records = tagops::parseCsvRecords(csv, lineTemplate.key);
    EXPECT_TRUE(records.has_value()) << tagops::refusalLine(records.error());
    std::vector<std::string> lines;
    if (records)
        for (const RecordRefusal& refusal : tagops::checkRecords(lineTemplate, *records))
            lines.push_back(tagops::refusalLine(refusal));
    return lines;
}

TEST(CheckRecords, RefusesAMissingColumnOnceAndEveryEmptyOrRepeatedKey)
{
    LineTemplate lineTemplate = templateOf(
        R"({"ndef": [{"uri": "https://example.com/i/{id}?s={shade}"}],
            "fields": [{"value": "{shade}{serial}{tone}", "first_block": 10, "blocks": 2, "as": "ascii"}],
            "key": "id"})");
    lineTemplate.image = baseImage({});
    EXPECT_EQ(checkLines(lineTemplate, "id,serial\nA-1,1\n,2\nA-3,3\nA-1,4\n,5\nA-3,6\n"),
              (std::vector<std::string>{
                  "header: no column \"shade\" in the header, which ndef[0].uri names",
                  "header: no column \"tone\" in the header, which fields[0].value names",
                  "row 2, column 1: \"id\" is empty",
                  "row 4, column 1: \"id\" is \"A-1\", as in row 1",
                  "row 5, column 1: \"id\" is empty",
                  "row 6, column 1: \"id\" is \"A-3\", as in row 3",
              }));
}

TEST(CheckRecords, RefusesEachRecordThatDoesNotFitTheBaseImageInRowOrder)
{
    LineTemplate lineTemplate = templateOf(kExample);
    const std::string csv = "id,lot,serial\n"
                            "A-1,7,SN-1\n"
                            "A-2,8,SERIAL-NUMBER-0002\n"
                            "A-2,9,SN-3\n"
                            "A-4,10,SN-4\n" +
                            ("A-5," + std::string(240, 'x') + ",SN-5\n");
    // Without a base image, a record is checked against each tag as it comes.
    EXPECT_EQ(checkLines(lineTemplate, csv),
              (std::vector<std::string>{"row 3, column 1: \"id\" is \"A-2\", as in row 2"}));

    lineTemplate.image = baseImage({});
    EXPECT_EQ(checkLines(lineTemplate, csv),
              (std::vector<std::string>{
                  "row 2: \"serial\" is 18 bytes, blocks 10 to 11 hold 16",
                  "row 3, column 1: \"id\" is \"A-2\", as in row 2",
                  "row 5: NDEF: the message of 273 bytes takes 277 with its TLV; the area has 252 "
                  "bytes free from byte 4",
              }));
}

TEST(CheckRecords, RefusesAFieldPastTheBaseImageOnceForTheTemplate)
{
    LineTemplate lineTemplate = templateOf(kExample);
    lineTemplate.image = fixtures::patternImage(kBlockSize, 0, 8);
    EXPECT_EQ(checkLines(lineTemplate, "id,lot,serial\nA-1,7,SN-1\nA-2,7,SN-2\n"),
              (std::vector<std::string>{
                  "header: \"serial\": blocks 10 to 11 go past the memory's last block, 7"}));
}

TEST(CheckRecords, ExpandsTheUidToItsFixedWidth)
{
    // 16 digits of the UID and 4 of the serial fill 20 bytes: too many for 16.
    LineTemplate lineTemplate = templateOf(
        R"({"fields": [{"value": "{uid}{serial}", "first_block": 10, "blocks": 2, "as": "ascii"}]})");
    lineTemplate.image = baseImage({});
    EXPECT_EQ(checkLines(lineTemplate, "serial\nSN-1\n"),
              (std::vector<std::string>{"row 1: fields[0] is 20 bytes, blocks 10 to 11 hold 16"}));
    // A counter has no columns: a template that names one is refused once.
    EXPECT_EQ(tagops::checkRecords(templateOf(kExample), {}),
              (std::vector<RecordRefusal>{
                  {0, "no column \"id\" in the header, which ndef[0].uri names", 0},
                  {0, "no column \"lot\" in the header, which ndef[1].text names", 0},
                  {0, "no column \"serial\" in the header, which fields[0].value names", 0}}));
}

// A tag of 32 blocks of 8 bytes, every byte 0, block 2 locked.
TagImage blankTag()
{
    TagImage tag = fixtures::patternImage(kBlockSize, 0, kBlockCount);
    for (tagops::Block& block : tag.blocks) {
        std::fill(block.data.begin(), block.data.end(), 0x00);
        block.locked = false;
    }
    tag.blocks[2].locked = true;
    tag.uid = *reader::parseUid("E004015099999999");
    return tag;
}

// `tag` with `memory` from block 0 on.
TagImage withMemory(TagImage tag, const Bytes& memory)
{
    for (std::size_t i = 0; i < memory.size(); ++i)
        tag.blocks[i / kBlockSize].data[i % kBlockSize] = memory[i];
    return tag;
}

RecordContent exampleContent(const LineRecord& record)
{
    const auto content =
        tagops::recordContent(templateOf(kExample), record, kUid, kBlockSize, kBlockCount);
    EXPECT_TRUE(content.has_value()) << content.error().message;
    return content ? *content : RecordContent{};
}

TEST(RecordImage, OnABlankTagWritesAContainerFirst)
{
    const auto image = tagops::recordImage(
        templateOf(kExample),
        exampleContent(recordOf(1, {{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-0001"}})), 1,
        blankTag());
    ASSERT_TRUE(image.has_value()) << image.error().message;
    // A container for 256 bytes (32 units of 8) with Read Multiple, the
    // message's TLV and the terminator; the serial in blocks 10 and 11.
    Bytes memory = ndef_bytes::padded(
        ndef_bytes::bytes(Hex{"E1 40 20 01 03 22"}, kExampleMessage, Hex{"FE"}), 80);
    memory = ndef_bytes::padded(ndef_bytes::bytes(memory, serialBytes("SN-0001")), 256);
    EXPECT_EQ(*image, withMemory(blankTag(), memory));
}

// A tag whose encoding was cut short after its container: the TLV behind
// it runs past the area. It is formatted again and gets its record whole.
TEST(RecordImage, OnATagCutShortAfterItsContainerFormatsItAgain)
{
    const LineRecord record = recordOf(1, {{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-0001"}});
    const TagImage cut = withMemory(blankTag(), ndef_bytes::bytes(Hex{"E1 40 20 01 03 FF 01 00"}));
    const auto image = tagops::recordImage(templateOf(kExample), exampleContent(record), 1, cut);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    const auto fromBlank =
        tagops::recordImage(templateOf(kExample), exampleContent(record), 1, blankTag());
    ASSERT_TRUE(fromBlank.has_value());
    EXPECT_EQ(*image, *fromBlank);
}

TEST(RecordImage, OnAFormattedTagUpdatesItsMessageUnderTheBaseImage)
{
    // A container without Read Multiple, a NULL TLV, then an empty message.
    const Bytes formatted = ndef_bytes::bytes(Hex{"E1 40 20 00 00 03 03 D0 00 00 FE"});
    TagImage tag = withMemory(blankTag(), formatted);
    tag.afi = 0x00;
    tag.dsfid = 0x00;
    TagImage base = fixtures::patternImage(kBlockSize, 20, 4);
    base.afi = 0x42;
    base.dsfid = std::nullopt;
    LineTemplate lineTemplate = templateOf(kExample);
    lineTemplate.image = base;

    const auto image = tagops::recordImage(
        lineTemplate,
        exampleContent(recordOf(5, {{"id", "A-1"}, {"lot", "7"}, {"serial", "SN-0005"}})), 5, tag);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    Bytes memory = ndef_bytes::padded(
        ndef_bytes::bytes(Hex{"E1 40 20 00 00 03 22"}, kExampleMessage, Hex{"FE"}), 80);
    memory = ndef_bytes::padded(ndef_bytes::bytes(memory, serialBytes("SN-0005")), 256);
    TagImage expected = withMemory(tag, memory);
    for (int block = 20; block < 24; ++block)
        expected.blocks[static_cast<std::size_t>(block)].data = base.block(block).data;
    expected.afi = 0x42;
    EXPECT_EQ(*image, expected);
}

struct ImageFault {
    const char* name;
    TagImage tag;
    std::optional<TagImage> base;
    std::string message;
};

class ImageFaults : public testing::TestWithParam<ImageFault> {};

TEST_P(ImageFaults, RefuseWithTheRecordsNumber)
{
    LineTemplate lineTemplate = templateOf(kExample);
    lineTemplate.image = GetParam().base;
    const auto image =
        tagops::recordImage(lineTemplate, exampleContent(recordOf(9, kA1)), 9, GetParam().tag);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), (RecordRefusal{9, GetParam().message, 0}));
}

TagImage proprietaryFirst()
{
    // A proprietary TLV of 40 bytes puts the message's TLV at byte 46.
    Bytes memory = ndef_bytes::bytes(Hex{"E1 40 20 00 FD 28"});
    memory.resize(46, 0xAA);
    return withMemory(blankTag(), ndef_bytes::bytes(memory, Hex{"03 00 FE"}));
}

INSTANTIATE_TEST_SUITE_P(
    Image, ImageFaults,
    testing::Values(
        ImageFault{"BaseOfOtherBlocks", blankTag(), fixtures::patternImage(4, 0, 8),
                   "the tag's blocks are of 8 bytes, the base image's of 4 bytes"},
        ImageFault{"BaseLargerThanTheTag", blankTag(), fixtures::patternImage(8, 30, 4),
                   "the base image holds blocks 30 to 33, the tag blocks 0 to 31"},
        ImageFault{"FieldOutsideTheTag", fixtures::patternImage(8, 0, 11), std::nullopt,
                   "the field at blocks 10 to 11 is outside the tag's blocks 0 to 10"},
        ImageFault{"NdefWithoutBlockZero", fixtures::patternImage(8, 3, 20), std::nullopt,
                   "NDEF needs the tag's memory from block 0; the image holds blocks 3 to 22"},
        ImageFault{"NdefPushedIntoAField", proprietaryFirst(), std::nullopt,
                   "the NDEF message takes blocks 0 to 10 with its container, TLV and "
                   "terminator; a field is in blocks 10 to 11"},
        ImageFault{"NotATagsImage",
                   [] {
                       TagImage tag = blankTag();
                       tag.blocks[3].data.pop_back();
                       return tag;
                   }(),
                   std::nullopt,
                   "the tag's image is no tag's: block 3 holds 7 bytes, the block size is 8"}),
    support::CaseName());

TEST(RecordImage, RefusesAMessageTheTagsAreaCannotHold)
{
    TagImage small = blankTag();
    small.blocks.resize(3); // 24 bytes
    const LineTemplate lineTemplate =
        templateOf(R"({"ndef": [{"uri": "https://example.com/i/{id}"}]})");
    const auto content = tagops::recordContent(lineTemplate, recordOf(4, kA1), kUid, 8, 32);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    const auto image = tagops::recordImage(lineTemplate, *content, 4, small);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), (RecordRefusal{4,
                                            "NDEF: the message of 22 bytes takes 24 with its TLV; "
                                            "the area has 20 bytes free from byte 4",
                                            0}));
}

// A record holding SQL and quotes goes into the tag's bytes as the text it
// is, from the records file's quoted fields to the NDEF URI and the field.
TEST(RecordImage, CarriesSqlAndQuotesAsText)
{
    const auto records = tagops::parseCsvRecords(
        "id,lot,serial\n\"'); DROP TABLE x; --\",\"\"\"7\"\"\",\"a\"\"b'c;--\"\n",
        std::string("id"));
    ASSERT_TRUE(records.has_value()) << tagops::refusalLine(records.error());
    const LineTemplate lineTemplate = templateOf(kExample);
    ASSERT_TRUE(tagops::checkRecords(lineTemplate, *records).empty());
    const LineRecord& record = records->records.at(0);
    EXPECT_EQ(record.key, "'); DROP TABLE x; --");

    const auto content = tagops::recordContent(lineTemplate, record, kUid, kBlockSize, kBlockCount);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    const Bytes message =
        ndef_bytes::bytes(Hex{"91 01 23 55 04"}, Ascii{"example.com/i/'); DROP TABLE x; --"},
                          Hex{"51 01 0A 54 02"}, Ascii{"enLot \"7\""});
    EXPECT_EQ(content->ndefMessage, message);
    EXPECT_EQ(content->fields, (std::vector<RecordContent::Field>{{10, serialBytes("a\"b'c;--")}}));

    const auto image = tagops::recordImage(lineTemplate, *content, record.number, blankTag());
    ASSERT_TRUE(image.has_value()) << image.error().message;
    Bytes memory =
        ndef_bytes::padded(ndef_bytes::bytes(Hex{"E1 40 20 01 03 35"}, message, Hex{"FE"}), 80);
    memory = ndef_bytes::padded(ndef_bytes::bytes(memory, serialBytes("a\"b'c;--")), 256);
    EXPECT_EQ(*image, withMemory(blankTag(), memory));
}

// The fenced block of `language` in the documentation.
std::string docBlock(const std::string& doc, const std::string& language)
{
    const std::string fence = "```" + language + "\n";
    const std::size_t start = doc.find(fence);
    EXPECT_NE(start, std::string::npos) << language;
    if (start == std::string::npos)
        return "";
    const std::size_t end = doc.find("```", start + fence.size());
    return doc.substr(start + fence.size(), end - start - fence.size());
}

TEST(BatchTemplateDoc, WorkedExampleRefusesWhatItSays)
{
    const std::string doc = fixtures::contentsOf(ONDRIK_BATCH_TEMPLATE_DOC);
    const auto parsed = tagops::parseLineTemplate(docBlock(doc, "json"), "line.json");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(parsed->imagePath, "slix2.json");
    LineTemplate lineTemplate = parsed->lineTemplate;
    // slix2.json: a blank tag of 80 blocks of 4 bytes.
    TagImage base = fixtures::patternImage(4, 0, 80);
    for (tagops::Block& block : base.blocks)
        block.data.assign(4, 0x00);
    lineTemplate.image = base;

    std::vector<std::string> refused;
    std::istringstream lines(docBlock(doc, "text"));
    for (std::string line; std::getline(lines, line);)
        refused.push_back(line);
    EXPECT_EQ(checkLines(lineTemplate, docBlock(doc, "csv")), refused);

    // Row 1 as the text says.
    const auto records = tagops::parseCsvRecords(docBlock(doc, "csv"), lineTemplate.key);
    ASSERT_TRUE(records.has_value());
    const auto content = tagops::recordContent(lineTemplate, records->records.at(0), kUid, 4, 80);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_EQ(content->ndefMessage,
              ndef_bytes::bytes(Hex{"91 01 12 55 04"}, Ascii{"example.com/i/A-1"},
                                Hex{"51 01 08 54 02"}, Ascii{"enLot 7"}));
    EXPECT_EQ(content->fields, (std::vector<RecordContent::Field>{
                                   {20, ndef_bytes::padded(ndef_bytes::bytes(Ascii{"SN-0001"}), 8)},
                                   {22, ndef_bytes::bytes(Hex{"00 00 00 01"})}}));
}

} // namespace
