// The control numbers of the dialog templates, one namespace per dialog. The
// templates, the pages and the tests name controls by these.
#pragma once

namespace ids {

// The "Setting" page (103).
namespace setting {
constexpr int kPortList = 1000;
constexpr int kPortLabel = 1001;
constexpr int kOpenCloseButton = 1002;
constexpr int kPortGroup = 1003;
constexpr int kReaderGroup = 1004;
constexpr int kVersionLabel = 1005;
constexpr int kTypeBox = 1006;
constexpr int kVersionBox = 1007;
constexpr int kAddressLabel = 1008;
constexpr int kAddressBox = 1009;
constexpr int kProtocolLabel = 1010;
constexpr int kProtocolBox = 1011;
constexpr int kNewAddressLabel = 1012;
constexpr int kWriteAddrButton = 1014;
constexpr int kScanTimeLabel = 1015;
constexpr int kWriteTimeButton = 1017;
constexpr int kOpenRfButton = 1022;
constexpr int kCloseRfButton = 1023;
constexpr int kTypeLabel = 1024;
constexpr int kAddressingGroup = 1025;
constexpr int kNewAddressBox = 1027;
// The addressing mode radio group, in its order.
constexpr int kSelectRadio = 1028;
constexpr int kAddressRadio = 1029;
constexpr int kNonAddrRadio = 1030;
constexpr int kScanTimeBox = 1061;
} // namespace setting

// The "Number" page (104).
namespace number {
constexpr int kResultBox = 1006;
constexpr int kInventoryButton = 1031;
constexpr int kNewInventoryButton = 1032;
// "Multiple Tag": Inventory, Inventory(AFI), Scan, Scan(AFI).
constexpr int kMultipleInventoryButton = 1033;
constexpr int kMultipleAfiInventoryButton = 1034;
constexpr int kScanButton = 1035;
constexpr int kAfiScanButton = 1036;
constexpr int kOneTagGroup = 1038;
constexpr int kMultipleTagGroup = 1039;
} // namespace number

// The "Read" page (105).
namespace read {
constexpr int kUidBox = 1000;
constexpr int kCardInfoBox = 1006;
constexpr int kReadResultBox = 1007;
constexpr int kWriteDataBox = 1008;
constexpr int kReadMultipleButton = 1022;
constexpr int kBlockSizeBox = 1026;
constexpr int kCardInfoButton = 1031;
constexpr int kReadButton = 1032;
constexpr int kWriteButton = 1033;
constexpr int kCardSelectGroup = 1039;
constexpr int kTagTypeLabel = 1040;
constexpr int kMaxBlockLabel = 1041;
constexpr int kBlockSizeLabel = 1042;
constexpr int kTagTypeBox = 1043;
constexpr int kMaxBlockBox = 1044;
constexpr int kBlockBox = 1045;
constexpr int kFromBlockBox = 1046;
constexpr int kToBlockBox = 1047;
constexpr int kDataGroup = 1048;
constexpr int kBlockLabel = 1049;
constexpr int kFromBlockLabel = 1050;
constexpr int kToBlockLabel = 1051;
} // namespace read

// The "Others" page (106).
namespace others {
constexpr int kOutput2List = 1000;
constexpr int kAfiBox = 1006;
constexpr int kDsfidBox = 1007;
constexpr int kOutputStateBox = 1009;
constexpr int kLockDsfidButton = 1022;
constexpr int kSetOutputButton = 1023;
constexpr int kWriteAfiButton = 1031;
constexpr int kLockAfiButton = 1032;
constexpr int kWriteDsfidButton = 1033;
constexpr int kGetOutputButton = 1034;
constexpr int kGetAnfButton = 1035;
constexpr int kAfiDsfidGroup = 1039;
constexpr int kOutput1List = 1043;
constexpr int kAnfList = 1044;
constexpr int kAfiLabel = 1048;
constexpr int kDsfidLabel = 1052;
constexpr int kOutputGroup = 1053;
constexpr int kOutput2Label = 1054;
constexpr int kOutput1Label = 1055;
constexpr int kAnfGroup = 1056;
constexpr int kAnfLabel = 1057;
} // namespace others

// The block listing window (129).
namespace listing {
constexpr int kListBox = 1006;
} // namespace listing

} // namespace ids
