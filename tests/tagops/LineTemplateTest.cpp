// A production line's template: the file people write, read strictly, each
// fault one line naming the file and the field; and the placeholders of its
// texts, expanded for a record and a tag.
#include "Fixtures.h"

#include "tagops/ImageFile.h"
#include "tagops/LineTemplate.h"
#include "tagops/Placeholders.h"

#include "tests/support/NamedCases.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using support::PrintTo;
using tagops::FieldTemplate;
using tagops::LineTemplate;
using tagops::LineTemplateText;
using tagops::NdefRecordTemplate;

const std::string kExample = R"({"image": "base.json",
 "ndef": [{"uri": "https://example.com/i/{id}"}, {"text": "Lot {lot}", "lang": "en"}],
 "fields": [{"value": "{serial}", "first_block": 10, "blocks": 2, "as": "ascii", "pad": "00"}],
 "lock_blocks": "0-3", "lock_afi": false, "lock_dsfid": false,
 "key": "id"})";

TEST(LineTemplate, ReadsEveryKeyOfTheExample)
{
    const auto parsed = tagops::parseLineTemplate(kExample, "line.json");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    LineTemplateText expected;
    expected.imagePath = "base.json";
    LineTemplate& lineTemplate = expected.lineTemplate;
    lineTemplate.ndef = {{NdefRecordTemplate::Kind::Uri, "https://example.com/i/{id}", "", ""},
                         {NdefRecordTemplate::Kind::Text, "Lot {lot}", "en", ""}};
    lineTemplate.fields = {{"{serial}", 10, 2, FieldTemplate::As::Ascii, 0x00}};
    lineTemplate.lockBlocks = {0, 1, 2, 3};
    lineTemplate.key = "id";
    EXPECT_EQ(*parsed, expected);
}

TEST(LineTemplate, TakesEachKindAndLeavesOutWhatIsOptional)
{
    const auto parsed = tagops::parseLineTemplate(
        R"({"ndef": [{"mime": "text/plain", "value": "{{x}} {n:06}"}],
            "fields": [{"value": "{n}", "first_block": 0, "blocks": 1, "as": "number"},
                       {"value": "{uid}", "first_block": 1, "blocks": 2, "as": "hex", "pad": "ff"},
                       {"value": "é", "first_block": 255, "blocks": 1, "as": "utf8"}],
            "lock_blocks": "", "lock_afi": true, "lock_dsfid": true})",
        "line.json");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    LineTemplateText expected;
    LineTemplate& lineTemplate = expected.lineTemplate;
    lineTemplate.ndef = {{NdefRecordTemplate::Kind::Mime, "{{x}} {n:06}", "", "text/plain"}};
    lineTemplate.fields = {{"{n}", 0, 1, FieldTemplate::As::Number, 0x00},
                           {"{uid}", 1, 2, FieldTemplate::As::Hex, 0xFF},
                           {"é", 255, 1, FieldTemplate::As::Utf8, 0x00}};
    lineTemplate.lockAfi = true;
    lineTemplate.lockDsfid = true;
    EXPECT_EQ(*parsed, expected);

    const auto empty = tagops::parseLineTemplate("{}", "line.json");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, LineTemplateText{});
}

struct TemplateFault {
    const char* name;
    std::string text;
    std::string message;
};

class TemplateFaults : public testing::TestWithParam<TemplateFault> {};

TEST_P(TemplateFaults, NamesTheFileAndTheField)
{
    const auto parsed = tagops::parseLineTemplate(GetParam().text, "line.json");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, GetParam().message);
}

// A template of one field of "{serial}" in blocks 10 and 11, with `members`.
std::string fieldWith(const std::string& members)
{
    return R"({"fields": [{"value": "{serial}", "first_block": 10, "blocks": 2, )" + members +
           "}]}";
}

std::string uriOf(const std::string& uri)
{
    return R"({"ndef": [{"uri": ")" + uri + R"("}]})";
}

INSTANTIATE_TEST_SUITE_P(
    Template, TemplateFaults,
    testing::Values(
        TemplateFault{"NotJson", "{\"ndef\": [}",
                      "line.json: not valid JSON: line 1, column 11: syntax error while parsing "
                      "value - unexpected '}'; expected '[', '{', or a literal"},
        TemplateFault{"KeyTwice", R"({"key": "a", "key": "b"})", "line.json: key: appears twice"},
        TemplateFault{"NotAnObject", "[]", "line.json: expected a JSON object"},
        TemplateFault{"UnknownKey", R"({"key": "id", "colour": "red"})",
                      "line.json: colour: unknown field"},
        TemplateFault{"ImageNotText", R"({"image": 3})", "line.json: image: expected a text"},
        TemplateFault{"ImageEmpty", R"({"image": ""})",
                      "line.json: image: expected the path of an image file"},
        TemplateFault{"NdefNotList", R"({"ndef": {"uri": "x"}})",
                      "line.json: ndef: expected a list of records"},
        TemplateFault{"MoreNdefRecordsThanATagHolds",
                      [] {
                          std::string text = R"({"ndef": [{"uri": ""})";
                          for (int i = 1; i < 513; ++i)
                              text += R"(, {"uri": ""})";
                          return text + "]}";
                      }(),
                      "line.json: ndef: 513 records, more than any tag holds (512)"},
        TemplateFault{"NdefRecordNotObject", R"({"ndef": ["x"]})",
                      "line.json: ndef[0]: expected an object"},
        TemplateFault{"NdefTwoKinds", R"({"ndef": [{"uri": "x", "text": "y", "lang": "en"}]})",
                      "line.json: ndef[0]: expected one of uri, text (with lang) or mime (with "
                      "value)"},
        TemplateFault{"NdefNoKind", R"({"ndef": [{"uri": "x"}, {"lang": "en"}]})",
                      "line.json: ndef[1]: expected one of uri, text (with lang) or mime (with "
                      "value)"},
        TemplateFault{"NdefForeignMember", R"({"ndef": [{"uri": "x", "lang": "en"}]})",
                      "line.json: ndef[0].lang: unknown field"},
        TemplateFault{"UriNotText", R"({"ndef": [{"uri": 7}]})",
                      "line.json: ndef[0].uri: expected a text"},
        TemplateFault{"TextWithoutLang", R"({"ndef": [{"text": "Lot {lot}"}]})",
                      "line.json: ndef[0].lang: missing"},
        TemplateFault{"LangEmpty", R"({"ndef": [{"text": "x", "lang": ""}]})",
                      "line.json: ndef[0].lang: \"\", expected 1 to 63 printable ASCII characters"},
        TemplateFault{"MimeWithoutValue", R"({"ndef": [{"mime": "text/plain"}]})",
                      "line.json: ndef[0].value: missing"},
        TemplateFault{"MimeTypeEmpty", R"({"ndef": [{"mime": "", "value": "x"}]})",
                      "line.json: ndef[0].mime: expected a media type of 1 to 255 bytes"},
        TemplateFault{"FieldsNotList", R"({"fields": 1})",
                      "line.json: fields: expected a list of fields"},
        TemplateFault{"FieldWithoutValue", R"({"fields": [{"first_block": 1}]})",
                      "line.json: fields[0].value: missing"},
        TemplateFault{"FieldWithoutAs",
                      R"({"fields": [{"value": "x", "first_block": 1, "blocks": 1}]})",
                      "line.json: fields[0].as: missing"},
        TemplateFault{"FieldForeignMember", fieldWith(R"("as": "ascii", "lang": "en")"),
                      "line.json: fields[0].lang: unknown field"},
        TemplateFault{
            "FirstBlockNotNumber",
            R"({"fields": [{"value": "x", "first_block": "10", "blocks": 1, "as": "hex"}]})",
            "line.json: fields[0].first_block: expected a whole number"},
        TemplateFault{
            "FirstBlockPastLast",
            R"({"fields": [{"value": "x", "first_block": 256, "blocks": 1, "as": "hex"}]})",
            "line.json: fields[0].first_block: 256 is out of range (0 to 255)"},
        TemplateFault{
            "FirstBlockNegative",
            R"({"fields": [{"value": "x", "first_block": -1, "blocks": 1, "as": "hex"}]})",
            "line.json: fields[0].first_block: -1 is out of range (0 to 255)"},
        TemplateFault{"NoBlocks",
                      R"({"fields": [{"value": "x", "first_block": 1, "blocks": 0, "as": "hex"}]})",
                      "line.json: fields[0].blocks: 0 is out of range (1 to 256)"},
        TemplateFault{
            "RangePastBlock255",
            R"({"fields": [{"value": "x", "first_block": 250, "blocks": 7, "as": "hex"}]})",
            "line.json: fields[0].blocks: 7 blocks from block 250 go past block 255"},
        TemplateFault{"AsUnknown", fieldWith(R"("as": "base64")"),
                      "line.json: fields[0].as: \"base64\", expected ascii, utf8, hex or number"},
        TemplateFault{"AsNotText", fieldWith(R"("as": 1)"),
                      "line.json: fields[0].as: expected a text"},
        TemplateFault{"PadOneDigit", fieldWith(R"("as": "ascii", "pad": "0")"),
                      "line.json: fields[0].pad: 1 hex digit, expected 2"},
        TemplateFault{"PadNotHex", fieldWith(R"("as": "ascii", "pad": "0G")"),
                      "line.json: fields[0].pad: character 2 is not a hex digit"},
        TemplateFault{"PadTwoBytes", fieldWith(R"("as": "ascii", "pad": "0000")"),
                      "line.json: fields[0].pad: 4 hex digits, expected 2"},
        TemplateFault{"PadNumber", fieldWith(R"("as": "ascii", "pad": 0)"),
                      "line.json: fields[0].pad: expected a text of 2 hex digits"},
        TemplateFault{"FieldsOverlap",
                      R"({"fields": [{"value": "a", "first_block": 10, "blocks": 2, "as": "ascii"},
                           {"value": "b", "first_block": 11, "blocks": 2, "as": "ascii"}]})",
                      "line.json: fields[1]: blocks 11 to 12 overlap fields[0]'s blocks 10 to 11"},
        TemplateFault{"LockBlocksBackwards", R"({"lock_blocks": "3-1"})",
                      "line.json: lock_blocks: '3-1': a range must go upwards"},
        TemplateFault{"LockBlocksPast255", R"({"lock_blocks": "0-3,256"})",
                      "line.json: lock_blocks: '256': blocks go from 0 to 255"},
        TemplateFault{"LockBlocksNotText", R"({"lock_blocks": [0, 1]})",
                      "line.json: lock_blocks: expected a text"},
        TemplateFault{"LockAfiNotFlag", R"({"lock_afi": "yes"})",
                      "line.json: lock_afi: expected true or false"},
        TemplateFault{"LockDsfidNotFlag", R"({"lock_dsfid": 1})",
                      "line.json: lock_dsfid: expected true or false"},
        TemplateFault{"KeyEmpty", R"({"key": ""})",
                      "line.json: key: expected the name of a column"},
        TemplateFault{"KeyNotText", R"({"key": 1})", "line.json: key: expected a text"},
        // The placeholders of each text that takes them.
        TemplateFault{"BraceNotClosed", uriOf("https://example.com/i/{id"),
                      "line.json: ndef[0].uri: the { at character 23 is not closed (a brace of "
                      "the text is written {{)"},
        TemplateFault{"BraceInsidePlaceholder", uriOf("{a{b}"),
                      "line.json: ndef[0].uri: the { at character 1 is not closed (a brace of the "
                      "text is written {{)"},
        TemplateFault{"BraceClosingNothing", R"({"ndef": [{"text": "Größe}", "lang": "de"}]})",
                      "line.json: ndef[0].text: the } at character 6 closes no placeholder (a "
                      "brace of the text is written }})"},
        TemplateFault{"EmptyPlaceholder", R"({"ndef": [{"mime": "a/b", "value": "x{}"}]})",
                      "line.json: ndef[0].value: the placeholder {} at character 2 names nothing"},
        TemplateFault{
            "WidthWithoutZero",
            R"({"fields": [{"value": "SN{n:6}", "first_block": 1, "blocks": 1, "as": "ascii"}]})",
            "line.json: fields[0].value: {n:6} at character 3: a width is written "
            "{n:0W}, W from 1 to 32"},
        TemplateFault{"WidthTooLarge", uriOf("{n:033}"),
                      "line.json: ndef[0].uri: {n:033} at character 1: a width is written {n:0W}, "
                      "W from 1 to 32"},
        TemplateFault{"WidthZero", uriOf("{n:00}"),
                      "line.json: ndef[0].uri: {n:00} at character 1: a width is written {n:0W}, "
                      "W from 1 to 32"},
        TemplateFault{"WidthOfAColumn", uriOf("{lot:06}"),
                      "line.json: ndef[0].uri: {lot:06} at character 1: only {n} takes a width, "
                      "as {n:06}"},
        TemplateFault{"WidthOfTheUid", uriOf("x{uid:16}"),
                      "line.json: ndef[0].uri: {uid:16} at character 2: only {n} takes a width, "
                      "as {n:06}"},
        TemplateFault{"TooLarge", std::string(tagops::kMaxLineTemplateSize + 1, ' '),
                      "line.json: larger than any template (more than 1048576 bytes)"}),
    support::CaseName());

struct Expansion {
    const char* name;
    std::string text;
    std::string expanded;
};

class Placeholders : public testing::TestWithParam<Expansion> {};

// Each kind of placeholder, for the record {id: A-1, lot: 7, größe: XL}
// numbered 42 and the tag E004015012345678.
TEST_P(Placeholders, ExpandForTheRecordAndTheTag)
{
    const std::map<std::string, std::string> columns{{"id", "A-1"}, {"lot", "7"}, {"größe", "XL"}};
    const reader::Uid uid = *reader::parseUid("E004015012345678");
    const auto expanded = tagops::expandPlaceholders(GetParam().text, {columns, uid, 42});
    ASSERT_TRUE(expanded.has_value()) << expanded.error().message;
    EXPECT_EQ(*expanded, GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Placeholders,
    testing::Values(Expansion{"Column", "https://example.com/i/{id}", "https://example.com/i/A-1"},
                    Expansion{"ColumnOfUtf8Name", "{größe}", "XL"},
                    Expansion{"Uid", "{uid}", "E004015012345678"},
                    Expansion{"Number", "#{n}", "#42"},
                    Expansion{"NumberZeroPadded", "{n:06}", "000042"},
                    Expansion{"NumberWiderThanItsWidth", "{n:01}", "42"},
                    Expansion{"NumberWidest", "{n:032}", std::string(30, '0') + "42"},
                    Expansion{"Braces", "{{id}} }}{n}{{", "{id} }42{"},
                    Expansion{"Several", "{lot}/{id}/{lot}-{n:03}", "7/A-1/7-042"},
                    Expansion{"NoPlaceholder", "plain text", "plain text"},
                    Expansion{"Empty", "", ""}),
    support::CaseName());

TEST(Placeholders, NumbersOfACounterAndAColumnNoRecordHas)
{
    const std::map<std::string, std::string> none;
    const reader::Uid uid = *reader::parseUid("E004015012345678");
    EXPECT_EQ(*tagops::expandPlaceholders("{n:06}", {none, uid, -42}), "-00042");
    EXPECT_EQ(*tagops::expandPlaceholders("{n}", {none, uid, 9223372036854775807LL}),
              "9223372036854775807");
    const auto missing = tagops::expandPlaceholders("Lot {lot}", {none, uid, 1});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "no column \"lot\"");
}

TEST(Placeholders, NameTheColumnsOnceInOrder)
{
    EXPECT_EQ(tagops::placeholderColumns("{b}{uid}{a}{n:03}{b}{{c}}"),
              (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(tagops::placeholderColumns("{unclosed").empty());
}

class LineTemplateFile : public fixtures::ScratchFolder {};

TEST_F(LineTemplateFile, ReadsTheImageBesideTheTemplate)
{
    std::filesystem::create_directory(m_folder / "line");
    fixtures::writeText(m_folder / "line" / "base.json", tagops::imageText(fixtures::smallImage()));
    fixtures::writeText(m_folder / "line" / "line.json", kExample);

    const auto read = tagops::readLineTemplate(m_folder / "line" / "line.json");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->image, fixtures::smallImage());
    EXPECT_EQ(read->key, "id");
    EXPECT_EQ(read->fields.size(), 1u);
}

TEST_F(LineTemplateFile, NamesTheTemplateAndTheImageFile)
{
    const std::filesystem::path line = m_folder / "line.json";
    fixtures::writeText(line, kExample);
    const auto noImage = tagops::readLineTemplate(line);
    ASSERT_FALSE(noImage.has_value());
    EXPECT_EQ(noImage.error().message, line.string() +
                                           ": image: " + (m_folder / "base.json").string() +
                                           ": cannot open: No such file or directory");

    fixtures::writeText(m_folder / "base.json", "{}");
    const auto badImage = tagops::readLineTemplate(line);
    ASSERT_FALSE(badImage.has_value());
    EXPECT_EQ(badImage.error().message.rfind(
                  line.string() + ": image: " + (m_folder / "base.json").string() + ": ", 0),
              0u)
        << badImage.error().message;

    const auto noTemplate = tagops::readLineTemplate(m_folder / "none.json");
    ASSERT_FALSE(noTemplate.has_value());
    EXPECT_EQ(noTemplate.error().message,
              (m_folder / "none.json").string() + ": cannot open: No such file or directory");

    const auto folder = tagops::readLineTemplate(m_folder);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, m_folder.string() + ": is a folder, not a file");

    fixtures::writeText(line, R"({"fields": [{"value": "x"}]})");
    const auto fault = tagops::readLineTemplate(line);
    ASSERT_FALSE(fault.has_value());
    EXPECT_EQ(fault.error().message, line.string() + ": fields[0].first_block: missing");
}

} // namespace
