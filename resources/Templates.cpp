#include "resources/Templates.h"

namespace resources {

namespace {

using enum dlg::ControlKind;
using dlg::kNoId;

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
        {1001, Label, "Port:", 15, 11, 26, 8, kPlain},
        {1000, ComboBox, "", 44, 9, 32, 100, kSortedCombo},
        {1002, PushButton, "Open", 85, 9, 37, 12, kButton},
        {1024, Label, "type:", 9, 34, 20, 8, kPlain},
        {1006, Edit, "", 31, 32, 39, 12, kEdit},
        {1005, Label, "Version:", 74, 34, 25, 9, kPlain},
        {1007, Edit, "", 102, 32, 29, 12, kEdit},
        {1010, Label, "protocol:", 7, 48, 31, 11, kPlain},
        {1011, Edit, "", 38, 47, 39, 12, kEdit},
        {1008, Label, "Addr:", 81, 48, 19, 9, kPlain},
        {1009, Edit, "", 100, 47, 32, 12, kEdit},
        {1012, Label, "Change Addr:", 6, 65, 54, 10, kPlain},
        {1027, Edit, "", 61, 63, 22, 12, kEdit},
        {1014, PushButton, "Write Addr", 89, 63, 43, 12, kButton},
        {1015, Label, "Max Time:", 7, 82, 37, 9, kPlain},
        {1061, Edit, "", 45, 80, 19, 12, kEdit},
        {kNoId, Label, "*100ms", 65, 82, 26, 9, kPlain},
        {1017, PushButton, "Write Time", 91, 79, 41, 13, kButton},
        {1028, RadioButton, "Select", 9, 106, 36, 10, kFirstRadio},
        {1029, RadioButton, "Address", 44, 106, 39, 10, kButton},
        {1030, RadioButton, "Non-Addr", 82, 107, 45, 10, kButton},
        {1022, PushButton, "Open RF", 15, 119, 43, 13, kButton},
        {1023, PushButton, "Close RF", 79, 119, 42, 13, kButton},
        {1025, GroupBox, "Static", 4, 96, 131, 41, kPlain},
        {1003, GroupBox, "Setting Port", 3, 0, 132, 24, kPlain},
        {1004, GroupBox, "Reader", 4, 24, 131, 72, kPlain},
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
        {1038, GroupBox, "One Tag", 2, 2, 133, 26, kPlain},
        {1031, PushButton, "Inventory", 12, 11, 54, 12, kButton},
        {1032, PushButton, "New Inventory", 74, 11, 52, 12, kButton},
        {1039, GroupBox, "Multiple Tag", 2, 27, 133, 41, kPlain},
        {1033, PushButton, "Inventory", 12, 36, 54, 12, kButton},
        {1034, PushButton, "Inventory(AFI)", 74, 36, 52, 12, kButton},
        {1035, PushButton, "Scan", 12, 51, 54, 13, kButton},
        {1036, PushButton, "Scan(AFI)", 74, 52, 52, 12, kButton},
        {1006, Edit, "", 2, 71, 133, 66,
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
        {1039, GroupBox, "Card Select", 3, 3, 132, 44, kPlain},
        {1000, ComboBox, "", 6, 12, 79, 103, kSortedCombo},
        {1031, PushButton, "Card Info", 88, 10, 43, 14, kButton},
        {1006, Edit, "", 6, 25, 125, 20,
         dlg::kMultiLine | dlg::kDigitsOnly | dlg::kBorder | dlg::kTabStop},
        {1048, GroupBox, "Data Operate", 3, 47, 132, 93, kPlain},
        {1040, Label, "Tag Type", 7, 56, 37, 9, kPlain},
        {1043, ComboBox, "", 45, 53, 26, 59, kCombo},
        {1041, Label, "Max Block", 73, 54, 32, 8, kPlain},
        {1044, ComboBox, "", 105, 53, 25, 52, kCombo},
        {1042, Label, "BlockSize", 8, 69, 37, 8, kPlain},
        {1026, ComboBox, "", 45, 67, 26, 75, kCombo},
        {1049, Label, "Block", 74, 67, 29, 11, kPlain},
        {1045, ComboBox, "", 106, 67, 24, 60, kCombo},
        {1032, PushButton, "Read", 8, 82, 44, 12, kButton},
        {1007, Edit, "", 55, 81, 75, 12, kEdit},
        {1033, PushButton, "Write", 8, 96, 43, 12, kButton},
        {1008, Edit, "", 56, 96, 74, 12, kEdit},
        {1050, Label, "From Block", 8, 113, 35, 8, kPlain},
        {1046, ComboBox, "", 43, 111, 27, 62, kCombo},
        {1051, Label, "To Block", 74, 113, 28, 10, kPlain},
        {1047, ComboBox, "", 105, 111, 25, 52, kCombo},
        {1022, PushButton, "Read Multiple ", 39, 125, 61, 13, kButton},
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
        {1039, GroupBox, "AFI/DSFID(HEX)", 2, 0, 134, 68, kPlain},
        {1048, Label, "AFI (HEX)", 9, 10, 93, 9, kPlain},
        {1006, Edit, "", 105, 8, 25, 12, kEdit},
        {1031, PushButton, "Write AFI", 19, 22, 36, 12, kButton},
        {1032, PushButton, "Lock AFI", 81, 22, 40, 13, kButton},
        {1052, Label, "DSFID (HEX)", 9, 38, 91, 8, kPlain},
        {1007, Edit, "", 104, 38, 26, 12, kEdit},
        {1033, PushButton, "Write DSFID", 19, 52, 44, 12, kButton},
        {1022, PushButton, "Lock DSFID", 81, 52, 42, 12, kButton},
        {1053, GroupBox, "General Output State", 2, 68, 134, 42, kPlain},
        {1054, Label, "Output2", 10, 79, 28, 12, kPlain},
        {1000, ComboBox, "", 38, 77, 29, 39, kSortedCombo},
        {1055, Label, "Output1", 70, 79, 27, 10, kPlain},
        {1043, ComboBox, "", 98, 77, 29, 40, kSortedCombo},
        {1023, PushButton, "Set", 10, 94, 34, 12, kButton},
        {1034, PushButton, "Get", 53, 94, 36, 12, kButton},
        {1009, Edit, "", 98, 93, 32, 12, kEdit},
        {1056, GroupBox, "Get ANF Status", 2, 110, 134, 31, kPlain},
        {1057, Label, "Get ANF Status", 8, 123, 52, 8, kPlain},
        {1044, ComboBox, "", 62, 122, 24, 31, kSortedCombo},
        {1035, PushButton, "Get", 89, 121, 41, 13, kButton},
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
        {1006, Edit, "", 0, 0, 140, 154, dlg::kMultiLine | dlg::kBorder | dlg::kTabStop},
    },
};

} // namespace resources
