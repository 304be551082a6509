#include "resources/Templates.h"

#include "resources/ControlIds.h"

namespace resources {

namespace {

using enum dlg::ControlKind;
using dlg::kNoId;
using namespace ids;

constexpr unsigned kPlain = 0;              // labels and group boxes: not reached with the Tab key
constexpr unsigned kButton = dlg::kTabStop; // push buttons and the later radio buttons of a group
constexpr unsigned kFirstRadio = dlg::kTabStop | dlg::kGroupStart;
constexpr unsigned kEdit = dlg::kBorder | dlg::kAutoHScroll | dlg::kTabStop;
constexpr unsigned kCombo = dlg::kDropDownEdit | dlg::kVScroll | dlg::kTabStop;
constexpr unsigned kSortedCombo = kCombo | dlg::kSorted;

constexpr const char* kSystemFont = "System";

} // namespace

const char* const kApplicationTitle = "Ondrik";

const dlg::DialogTemplate kHostDialog = {102, kApplicationTitle, 130, 90, kSystemFont, 8, {}};

const dlg::DialogTemplate kSettingPage = {
    103,
    "Setting",
    137,
    158,
    kSystemFont,
    8,
    {
        {setting::kPortLabel, Label, "Port:", 15, 11, 26, 8, kPlain},
        {setting::kPortList, ComboBox, "", 44, 9, 32, 100, kSortedCombo},
        {setting::kOpenCloseButton, PushButton, "Open", 85, 9, 37, 12, kButton},
        {setting::kTypeLabel, Label, "type:", 9, 34, 20, 8, kPlain},
        {setting::kTypeBox, Edit, "", 31, 32, 39, 12, kEdit},
        {setting::kVersionLabel, Label, "Version:", 74, 34, 25, 9, kPlain},
        {setting::kVersionBox, Edit, "", 102, 32, 29, 12, kEdit},
        {setting::kProtocolLabel, Label, "protocol:", 7, 48, 31, 11, kPlain},
        {setting::kProtocolBox, Edit, "", 38, 47, 39, 12, kEdit},
        {setting::kAddressLabel, Label, "Addr:", 81, 48, 19, 9, kPlain},
        {setting::kAddressBox, Edit, "", 100, 47, 32, 12, kEdit},
        {setting::kNewAddressLabel, Label, "Change Addr:", 6, 65, 54, 10, kPlain},
        {setting::kNewAddressBox, Edit, "", 61, 63, 22, 12, kEdit},
        {setting::kWriteAddrButton, PushButton, "Write Addr", 89, 63, 43, 12, kButton},
        {setting::kScanTimeLabel, Label, "Max Time:", 7, 82, 37, 9, kPlain},
        {setting::kScanTimeBox, Edit, "", 45, 80, 19, 12, kEdit},
        {kNoId, Label, "*100ms", 65, 82, 26, 9, kPlain},
        {setting::kWriteTimeButton, PushButton, "Write Time", 91, 79, 41, 13, kButton},
        {setting::kSelectRadio, RadioButton, "Select", 9, 106, 36, 10, kFirstRadio},
        {setting::kAddressRadio, RadioButton, "Address", 44, 106, 39, 10, kButton},
        {setting::kNonAddrRadio, RadioButton, "Non-Addr", 82, 107, 45, 10, kButton},
        {setting::kOpenRfButton, PushButton, "Open RF", 15, 119, 43, 13, kButton},
        {setting::kCloseRfButton, PushButton, "Close RF", 79, 119, 42, 13, kButton},
        {setting::kAddressingGroup, GroupBox, "Static", 4, 96, 131, 41, kPlain},
        {setting::kPortGroup, GroupBox, "Setting Port", 3, 0, 132, 24, kPlain},
        {setting::kReaderGroup, GroupBox, "Reader", 4, 24, 131, 72, kPlain},
    },
};

const dlg::DialogTemplate kNumberPage = {
    104,
    "Number",
    149,
    174,
    kSystemFont,
    8,
    {
        {number::kOneTagGroup, GroupBox, "One Tag", 2, 2, 133, 26, kPlain},
        {number::kInventoryButton, PushButton, "Inventory", 12, 11, 54, 12, kButton},
        {number::kNewInventoryButton, PushButton, "New Inventory", 74, 11, 52, 12, kButton},
        {number::kMultipleTagGroup, GroupBox, "Multiple Tag", 2, 27, 133, 41, kPlain},
        {number::kMultipleInventoryButton, PushButton, "Inventory", 12, 36, 54, 12, kButton},
        {number::kMultipleAfiInventoryButton, PushButton, "Inventory(AFI)", 74, 36, 52, 12,
         kButton},
        {number::kScanButton, PushButton, "Scan", 12, 51, 54, 13, kButton},
        {number::kAfiScanButton, PushButton, "Scan(AFI)", 74, 52, 52, 12, kButton},
        {number::kResultBox, Edit, "", 2, 71, 133, 66,
         dlg::kMultiLine | dlg::kBorder | dlg::kVScroll | dlg::kDigitsOnly | dlg::kTabStop},
    },
};

const dlg::DialogTemplate kReadPage = {
    105,
    "Read",
    139,
    194,
    kSystemFont,
    8,
    {
        {read::kCardSelectGroup, GroupBox, "Card Select", 3, 3, 132, 44, kPlain},
        {read::kUidBox, ComboBox, "", 6, 12, 79, 103, kSortedCombo},
        {read::kCardInfoButton, PushButton, "Card Info", 88, 10, 43, 14, kButton},
        {read::kCardInfoBox, Edit, "", 6, 25, 125, 20,
         dlg::kMultiLine | dlg::kDigitsOnly | dlg::kBorder | dlg::kTabStop},
        {read::kDataGroup, GroupBox, "Data Operate", 3, 47, 132, 93, kPlain},
        {read::kTagTypeLabel, Label, "Tag Type", 7, 56, 37, 9, kPlain},
        {read::kTagTypeBox, ComboBox, "", 45, 53, 26, 59, kCombo},
        {read::kMaxBlockLabel, Label, "Max Block", 73, 54, 32, 8, kPlain},
        {read::kMaxBlockBox, ComboBox, "", 105, 53, 25, 52, kCombo},
        {read::kBlockSizeLabel, Label, "BlockSize", 8, 69, 37, 8, kPlain},
        {read::kBlockSizeBox, ComboBox, "", 45, 67, 26, 75, kCombo},
        {read::kBlockLabel, Label, "Block", 74, 67, 29, 11, kPlain},
        {read::kBlockBox, ComboBox, "", 106, 67, 24, 60, kCombo},
        {read::kReadButton, PushButton, "Read", 8, 82, 44, 12, kButton},
        {read::kReadResultBox, Edit, "", 55, 81, 75, 12, kEdit},
        {read::kWriteButton, PushButton, "Write", 8, 96, 43, 12, kButton},
        {read::kWriteDataBox, Edit, "", 56, 96, 74, 12, kEdit},
        {read::kFromBlockLabel, Label, "From Block", 8, 113, 35, 8, kPlain},
        {read::kFromBlockBox, ComboBox, "", 43, 111, 27, 62, kCombo},
        {read::kToBlockLabel, Label, "To Block", 74, 113, 28, 10, kPlain},
        {read::kToBlockBox, ComboBox, "", 105, 111, 25, 52, kCombo},
        {read::kReadMultipleButton, PushButton, "Read Multiple ", 39, 125, 61, 13, kButton},
    },
};

const dlg::DialogTemplate kOthersPage = {
    106,
    "Others",
    153,
    150,
    kSystemFont,
    8,
    {
        {others::kAfiDsfidGroup, GroupBox, "AFI/DSFID(HEX)", 2, 0, 134, 68, kPlain},
        {others::kAfiLabel, Label, "AFI (HEX)", 9, 10, 93, 9, kPlain},
        {others::kAfiBox, Edit, "", 105, 8, 25, 12, kEdit},
        {others::kWriteAfiButton, PushButton, "Write AFI", 19, 22, 36, 12, kButton},
        {others::kLockAfiButton, PushButton, "Lock AFI", 81, 22, 40, 13, kButton},
        {others::kDsfidLabel, Label, "DSFID (HEX)", 9, 38, 91, 8, kPlain},
        {others::kDsfidBox, Edit, "", 104, 38, 26, 12, kEdit},
        {others::kWriteDsfidButton, PushButton, "Write DSFID", 19, 52, 44, 12, kButton},
        {others::kLockDsfidButton, PushButton, "Lock DSFID", 81, 52, 42, 12, kButton},
        {others::kOutputGroup, GroupBox, "General Output State", 2, 68, 134, 42, kPlain},
        {others::kOutput2Label, Label, "Output2", 10, 79, 28, 12, kPlain},
        {others::kOutput2List, ComboBox, "", 38, 77, 29, 39, kSortedCombo},
        {others::kOutput1Label, Label, "Output1", 70, 79, 27, 10, kPlain},
        {others::kOutput1List, ComboBox, "", 98, 77, 29, 40, kSortedCombo},
        {others::kSetOutputButton, PushButton, "Set", 10, 94, 34, 12, kButton},
        {others::kGetOutputButton, PushButton, "Get", 53, 94, 36, 12, kButton},
        {others::kOutputStateBox, Edit, "", 98, 93, 32, 12, kEdit},
        {others::kAnfGroup, GroupBox, "Get ANF Status", 2, 110, 134, 31, kPlain},
        {others::kAnfLabel, Label, "Get ANF Status", 8, 123, 52, 8, kPlain},
        {others::kAnfList, ComboBox, "", 62, 122, 24, 31, kSortedCombo},
        {others::kGetAnfButton, PushButton, "Get", 89, 121, 41, 13, kButton},
    },
};

const dlg::DialogTemplate kDisplayNumberDialog = {
    129,
    "DisplayNumber",
    183,
    154,
    kSystemFont,
    10,
    {
        {listing::kListBox, Edit, "", 0, 0, 140, 154,
         dlg::kMultiLine | dlg::kBorder | dlg::kTabStop | dlg::kReadOnly},
    },
};

} // namespace resources
