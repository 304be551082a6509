// The NDEF records as the Memory page lists them: each kind of record as a
// row of its kind, language and value, and which cells can be edited.
#include "views/NdefRecordsModel.h"

#include "tagops/NdefMessage.h"
#include "tagops/NdefRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using protocol::Bytes;
using tagops::Record;
using tagops::Tnf;
using views::NdefRecordsModel;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct RecordCase {
    const char* name;
    Record record;
    std::vector<std::string> row; // kind, language, value
    std::vector<bool> editable;   // kind, language, value
};

class NdefRecordsModelShows : public testing::TestWithParam<RecordCase> {};

TEST_P(NdefRecordsModelShows, EachRecordAsItsKindLanguageAndValue)
{
    const RecordCase& shown = GetParam();
    NdefRecordsModel model;
    model.setEditable(true);
    model.show({shown.record});

    std::vector<std::string> row;
    std::vector<bool> editable;
    for (int column = 0; column < model.columnCount(); ++column) {
        row.push_back(model.index(0, column).data().toString().toStdString());
        editable.push_back(model.flags(model.index(0, column)).testFlag(Qt::ItemIsEditable));
    }
    EXPECT_EQ(row, shown.row);
    EXPECT_EQ(editable, shown.editable);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NdefRecordsModelShows,
    testing::Values(
        RecordCase{"Uri",
                   *tagops::uriRecord("https://example.org/"),
                   {"URI", "", "https://example.org/"},
                   {false, false, true}},
        RecordCase{"Text",
                   *tagops::textRecord("de-CH", "Grüezi"),
                   {"Text", "de-CH", "Grüezi"},
                   {false, true, true}},
        RecordCase{
            "Utf16Text",
            Record{Tnf::WellKnown, bytesOf("T"), {}, {0x82, 'e', 'n', 0x00, 'H', 0x00, 'i'}, {}},
            {"Text", "en", "Hi"},
            {false, true, true}},
        RecordCase{"Mime",
                   *tagops::mimeRecord("text/plain", bytesOf("hello world!")),
                   {"MIME", "", "text/plain, 12 bytes"},
                   {false, false, false}},
        RecordCase{"External",
                   Record{Tnf::External, bytesOf("example.com:kind"), {}, {0x01}, {}},
                   {"External", "", "example.com:kind, 1 byte"},
                   {false, false, false}},
        RecordCase{"AbsoluteUri",
                   Record{Tnf::AbsoluteUri, bytesOf("urn:x"), {}, {}, {}},
                   {"Absolute URI", "", "urn:x, 0 bytes"},
                   {false, false, false}},
        RecordCase{"SmartPoster",
                   Record{Tnf::WellKnown,
                          bytesOf("Sp"),
                          {},
                          tagops::encodeMessage({*tagops::uriRecord("https://a.b")}),
                          {}},
                   {"Smart Poster", "", "8 bytes"},
                   {false, false, false}},
        RecordCase{"OtherWellKnown",
                   Record{Tnf::WellKnown, bytesOf("Sig"), {}, {0x20, 0x00}, {}},
                   {"Well-known", "", "Sig, 2 bytes"},
                   {false, false, false}},
        RecordCase{"TypeNotText",
                   Record{Tnf::Mime, {0x01, 0xFF}, {}, {}, {}},
                   {"MIME", "", "0x01FF, 0 bytes"},
                   {false, false, false}},
        RecordCase{"Empty", Record{}, {"Empty", "", ""}, {false, false, false}},
        RecordCase{"Unknown",
                   Record{Tnf::Unknown, {}, {}, {1, 2, 3}, {}},
                   {"TNF 5", "", "3 bytes"},
                   {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NdefRecordsModel, NothingCanBeEditedWhileTheModelIsNotEditable)
{
    NdefRecordsModel model;
    model.show({*tagops::uriRecord("https://example.org/")});

    EXPECT_FALSE(
        model.flags(model.index(0, NdefRecordsModel::ValueColumn)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, NdefRecordsModel::ValueColumn),
                               QStringLiteral("https://other.org/"), Qt::EditRole));
    EXPECT_FALSE(model.edited());
}

TEST(NdefRecordsModel, AnEditedTextRecordKeepsItsId)
{
    NdefRecordsModel model;
    model.setEditable(true);
    Record text = *tagops::textRecord("en", "old");
    text.id = {0x49};
    model.show({text});

    ASSERT_TRUE(model.setData(model.index(0, NdefRecordsModel::ValueColumn), QStringLiteral("new"),
                              Qt::EditRole));

    Record expected = *tagops::textRecord("en", "new");
    expected.id = {0x49};
    EXPECT_EQ(model.records(), std::vector<Record>{expected});
}

} // namespace
