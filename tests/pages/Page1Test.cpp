// The "Setting" page on the real dialog layer against the scripted reader
// library: opening and identifying, closing, and the configuration commands.
#include "pages/Cpage1.h"
#include "platform/dialogs/App.h"
#include "reader/Answer.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/AnswerTexts.h"
#include "tests/support/NamedCases.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/ScriptedReader.h"
#include "tests/support/SettingPageFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using support::PrintTo;

using namespace ids::setting;

constexpr int kHandle = 7;
const QString kRangeMessage = "Enter an integer between 3 and 255.";

ScriptedReader& lib()
{
    return ScriptedReader::instance();
}

// What a reader tells about itself; the answer text puts the address at
// characters 2-3, the version at 6-9, the type at 14-15, the protocol at
// 18-19 and the scan time at 20-21.
struct ReaderInfo {
    std::string address = "00";
    std::string minor = "0C";
    std::string type = "48";
    std::string protocol = "08";
    std::string scanTime = "1E";
};

std::string readerInformation(const ReaderInfo& info = {})
{
    // Length, address, status, major, minor, hardware revision, 00, type, 00,
    // protocol, scan time, CRC (the page checks no CRC).
    return "0C" + info.address + "00" + "01" + info.minor + "02" + "00" + info.type + "00" +
           info.protocol + info.scanTime + "52B8";
}

// The calls of an "Open" that reaches the identification; `renderedMinor`
// is the byte given to HexTo2Str, -1 when the version needs none.
std::vector<ReaderCall> identificationCalls(int port, int renderedMinor)
{
    std::vector<ReaderCall> calls{{"OpenCom", {port}}, {"GetReaderInformation", {255}}};
    if (renderedMinor >= 0)
        calls.push_back({"HexTo2Str", {renderedMinor, 1}});
    return calls;
}

class Page1Test : public SettingPageFixture {
protected:
    void SetUp() override
    {
        lib().reset();
        lib().setOpenComResult(kHandle);
        SettingPageFixture::SetUp();
    }
    void TearDown() override { lib().reset(); }

    // "Open" on the default port with a reader that answers `info`; the
    // calls are forgotten afterwards.
    void openOn(const ReaderInfo& info = {})
    {
        lib().queueAnswer(readerInformation(info));
        click(m_page, kOpenCloseButton);
        ASSERT_EQ(textOf(m_page, kOpenCloseButton), "Close");
        lib().reset();
        lib().setOpenComResult(kHandle);
    }

    // The page's own messages: no caption of their own and one OK button.
    void expectPageMessages(const QStringList& texts) const
    {
        EXPECT_EQ(m_ui.messageTexts(), texts);
        for (const ShownMessage& message : m_ui.messages()) {
            EXPECT_EQ(message.caption, applicationTitle());
            EXPECT_EQ(message.type, MB_OK);
        }
    }
};

TEST_F(Page1Test, StartsClosedWithTheDefaultSettings)
{
    EXPECT_EQ(itemsOf(m_page, kPortList), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5",
                                                       "COM6", "COM7", "COM8", "COM9"}));
    EXPECT_EQ(selectionOf(m_page, kPortList), 3);
    EXPECT_EQ(textOf(m_page, kPortList), "COM4");
    EXPECT_EQ(textOf(m_page, kNewAddressBox), "FF");
    EXPECT_EQ(textOf(m_page, kScanTimeBox), "30");
    EXPECT_FALSE(isChecked(m_page, kSelectRadio));
    EXPECT_TRUE(isChecked(m_page, kAddressRadio));
    EXPECT_FALSE(isChecked(m_page, kNonAddrRadio));
    expectClosedPage();
    EXPECT_TRUE(lib().calls().empty());
    EXPECT_TRUE(m_ui.messages().empty());
}

TEST_F(Page1Test, InitialisationForgetsAPortHandle)
{
    g_hPort = 5;
    Cpage1 page;
    PageHarness harness(page);
    EXPECT_EQ(g_hPort, -1);
}

// Which port "Open" asks for, and what a port that does not open leaves.
struct PortCase {
    const char* name;
    std::function<void(Cpage1&)> choosePort;
    int port;
};

class Page1PortTest : public Page1Test, public testing::WithParamInterface<PortCase> {};

TEST_P(Page1PortTest, PortThatDoesNotOpenLeavesThePageAsItWas)
{
    GetParam().choosePort(m_page);
    for (const int box : {kTypeBox, kVersionBox, kProtocolBox, kAddressBox})
        setTextOf(m_page, box, "typed");
    lib().setOpenComResult(-1);
    lib().setOpenComFailure("/dev/ttyUSB0: busy (open in another program)");

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(lib().calls(), (std::vector<ReaderCall>{{"OpenCom", {GetParam().port}}}));
    // The library's reason stands under the page's own text.
    expectPageMessages({"Failed When Open Port !\n/dev/ttyUSB0: busy (open in another program)"});
    EXPECT_EQ(g_hPort, -1);
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Open");
    EXPECT_EQ(readerBoxes(), QStringList({"typed", "typed", "typed", "typed"}));
    EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, false));
}

TEST_P(Page1PortTest, OpensTheChosenPort)
{
    GetParam().choosePort(m_page);
    lib().queueAnswer(readerInformation());

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(lib().calls().front(), (ReaderCall{"OpenCom", {GetParam().port}}));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Page1PortTest,
    testing::Values(PortCase{"Default", [](Cpage1&) {}, 4},
                    PortCase{"First", [](Cpage1& page) { choose(page, kPortList, 0); }, 1},
                    PortCase{"Last", [](Cpage1& page) { choose(page, kPortList, 8); }, 9},
                    // Typing into the edit field leaves no entry selected.
                    PortCase{"NoEntrySelected",
                             [](Cpage1& page) { typeInto(page, kPortList, "5"); }, 0}),
    support::CaseName());

// A reader that identifies itself, and what the page shows of it.
struct IdentityCase {
    const char* name;
    ReaderInfo info;
    int renderedMinor; // the byte HexTo2Str renders, -1 for none
    QString version;
    QString address;
    QString scanTime;
    int readerAddr;
};

class Page1IdentityTest : public Page1Test, public testing::WithParamInterface<IdentityCase> {};

TEST_P(Page1IdentityTest, OpenShowsTheReaderAndRecordsItsAddress)
{
    const IdentityCase& c = GetParam();
    lib().queueAnswer(readerInformation(c.info));

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(lib().calls(), identificationCalls(4, c.renderedMinor));
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(readerBoxes(), QStringList({"Velmar", c.version, "ISO/IEC 15693", c.address}));
    EXPECT_EQ(textOf(m_page, kScanTimeBox), c.scanTime);
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Close");
    EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, true));
    EXPECT_EQ(g_hPort, kHandle);
    EXPECT_EQ(g_readerAddr, c.readerAddr);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, Page1IdentityTest,
    testing::Values(
        IdentityCase{"Version12", {.address = "00", .minor = "0C"}, 0x12, "01.12", "00", "30", 0},
        IdentityCase{"Version05", {.address = "7F", .minor = "05"}, 0x05, "01.05", "7F", "30", 127},
        IdentityCase{"Version99", {.minor = "63"}, 0x99, "01.99", "00", "30", 0},
        // A minor version of 100 or more is written out in full.
        IdentityCase{"Version100", {.minor = "64"}, -1, "01.100", "00", "30", 0},
        IdentityCase{"Version255", {.minor = "FF"}, -1, "01.255", "00", "30", 0},
        IdentityCase{"AddressFF", {.address = "FF"}, 0x12, "01.12", "FF", "30", -1},
        IdentityCase{"Address80", {.address = "80"}, 0x12, "01.12", "80", "30", -128},
        IdentityCase{"ScanTimeC8", {.scanTime = "C8"}, 0x12, "01.12", "00", "200", 0},
        // Shown as the reader reports it, though no valid entry.
        IdentityCase{"ScanTime02", {.scanTime = "02"}, 0x12, "01.12", "00", "2", 0}),
    support::CaseName());

// A reader that fails its identification.
struct FailureCase {
    const char* name;
    std::string answer;
    int renderedMinor;
    QString message;
};

class Page1FailureTest : public Page1Test, public testing::WithParamInterface<FailureCase> {};

TEST_P(Page1FailureTest, FailedIdentificationClosesThePortAgain)
{
    const FailureCase& c = GetParam();
    for (const int box : {kTypeBox, kVersionBox, kProtocolBox, kAddressBox})
        setTextOf(m_page, box, "typed");
    setTextOf(m_page, kNewAddressBox, "12");
    setTextOf(m_page, kScanTimeBox, "50");
    m_ui.whileShown = [this, &c](const ShownMessage&) {
        // Emptied and shown before the message; the port closes after it.
        EXPECT_EQ(readerBoxes(), QStringList({"", "", "", ""}));
        EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, false));
        EXPECT_EQ(lib().calls(), identificationCalls(4, c.renderedMinor));
        EXPECT_EQ(g_hPort, kHandle);
    };
    lib().queueAnswer(c.answer);

    click(m_page, kOpenCloseButton);

    std::vector<ReaderCall> expected = identificationCalls(4, c.renderedMinor);
    expected.push_back({"CloseCom", {}});
    EXPECT_EQ(lib().calls(), expected);
    expectPageMessages({c.message});
    expectClosedPage();
    EXPECT_EQ(g_readerAddr, 255);
    EXPECT_EQ(textOf(m_page, kNewAddressBox), "12");
    EXPECT_EQ(textOf(m_page, kScanTimeBox), "50");

    // A further "Open" opens the port anew.
    m_ui.whileShown = nullptr;
    lib().reset();
    lib().setOpenComResult(kHandle);
    lib().queueAnswer(readerInformation());
    click(m_page, kOpenCloseButton);
    EXPECT_EQ(lib().calls(), identificationCalls(4, 0x12));
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Close");
    EXPECT_EQ(g_hPort, kHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, Page1FailureTest,
    testing::Values(FailureCase{"AnotherType", readerInformation({.type = "47"}), 0x12,
                                "Please Open Right Port"},
                    FailureCase{"AnotherProtocol", readerInformation({.protocol = "09"}), 0x12,
                                "Please Select Right Port"},
                    // The library's own frame for a reader that gave no answer.
                    FailureCase{"SilentReader", "04FF2EEE6D", -1, "Please Open Right Port"},
                    // No version is rendered from what is no reader information.
                    FailureCase{"EmptyAnswer", "", -1, "Please Open Right Port"},
                    // Type and protocol in place, but the text ends inside the scan time.
                    FailureCase{"AnswerEndsBeforeTheScanTime", readerInformation().substr(0, 21),
                                -1, "Please Open Right Port"}),
    support::CaseName());

TEST_F(Page1Test, CloseClosesThePortAndKeepsTheReaderAddress)
{
    openOn({.address = "FF"});
    setTextOf(m_page, kNewAddressBox, "12");

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(lib().calls(), (std::vector<ReaderCall>{{"CloseCom", {}}}));
    EXPECT_TRUE(m_ui.messages().empty());
    expectClosedPage();
    EXPECT_EQ(g_readerAddr, -1);
    EXPECT_EQ(textOf(m_page, kNewAddressBox), "12");
    EXPECT_EQ(textOf(m_page, kScanTimeBox), "30");
}

TEST_F(Page1Test, OnlyTheExactCaptionOpenOpens)
{
    // Any other caption closes: the port if one is open, else nothing.
    for (const QString caption : {"open", "OPEN", "Open ", " Open", "Opened", ""}) {
        SCOPED_TRACE(caption.toStdString());
        m_page.GetDlgItem(kOpenCloseButton)->SetWindowText(caption);
        click(m_page, kOpenCloseButton);
        EXPECT_TRUE(lib().calls().empty());
        expectClosedPage();

        openOn();
        m_page.GetDlgItem(kOpenCloseButton)->SetWindowText(caption);
        click(m_page, kOpenCloseButton);
        EXPECT_EQ(lib().calls(), (std::vector<ReaderCall>{{"CloseCom", {}}}));
        expectClosedPage();
        lib().reset();
    }
    EXPECT_TRUE(m_ui.messages().empty());
}

TEST_F(Page1Test, OpenClosesAPortStillRecordedBeforeOpening)
{
    g_hPort = 3;
    lib().queueAnswer(readerInformation());

    click(m_page, kOpenCloseButton);

    std::vector<ReaderCall> expected{{"CloseCom", {}}};
    for (const ReaderCall& call : identificationCalls(4, 0x12))
        expected.push_back(call);
    EXPECT_EQ(lib().calls(), expected);
    EXPECT_EQ(g_hPort, kHandle);
}

// The configuration commands address the reader named by the address box;
// once Write Addr has moved the reader, they follow it to its new address.
struct AddressCase {
    const char* name;
    QString address;
    QString newAddress;
    int addressByte;
    int newAddressByte;
    QString newAddressShown; // as an identification shows it
};

class Page1AddressTest : public Page1Test, public testing::WithParamInterface<AddressCase> {};

TEST_P(Page1AddressTest, CommandsTakeTheAddressFromTheBoxesFirstTwoCharacters)
{
    const AddressCase& c = GetParam();
    openOn({.address = "05"});
    setTextOf(m_page, kAddressBox, c.address);
    setTextOf(m_page, kNewAddressBox, c.newAddress);
    for (int i = 0; i < 5; ++i)
        lib().queueAnswer(support::successText(0x05));

    for (const int button :
         {kOpenRfButton, kCloseRfButton, kWriteTimeButton, kWriteAddrButton, kOpenRfButton})
        click(m_page, button);

    EXPECT_EQ(lib().calls(),
              (std::vector<ReaderCall>{{"OpenRF", {c.addressByte}},
                                       {"CloseRF", {c.addressByte}},
                                       {"WriteInventoryScanTime", {c.addressByte, 30}},
                                       {"WriteCom_adr", {c.addressByte, c.newAddressByte}},
                                       {"OpenRF", {c.newAddressByte}}}));
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(textOf(m_page, kAddressBox), c.newAddressShown);
    EXPECT_EQ(g_readerAddr, c.newAddressByte);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Page1AddressTest,
    testing::Values(AddressCase{"FF", "FF", "FF", -1, -1, "FF"},
                    AddressCase{"OnlyTwoCharactersCount", "1234", "1234", 0x12, 0x12, "12"},
                    AddressCase{"LowerCase", "0a", "7e", 0x0A, 0x7E, "7E"},
                    AddressCase{"Signed", "80", "81", -128, -127, "81"},
                    AddressCase{"JunkAfterTheFirstTwo", "12zz", "7e!", 0x12, 0x7E, "7E"}),
    support::CaseName());

// An address box whose first two characters are not hexadecimal digits
// stops every command that takes its byte, before anything is sent.
struct AddressRefusalCase {
    const char* name;
    QString address;
    QString newAddress;
};

class Page1AddressRefusalTest : public Page1Test,
                                public testing::WithParamInterface<AddressRefusalCase> {};

TEST_P(Page1AddressRefusalTest, CommandsSendNothingForAnAddressThatIsNotTwoHexDigits)
{
    const AddressRefusalCase& c = GetParam();
    openOn({.address = "05"});
    setTextOf(m_page, kAddressBox, c.address);
    setTextOf(m_page, kNewAddressBox, c.newAddress);
    const bool addressRefused = c.address != "05";
    if (!addressRefused)
        for (int i = 0; i < 3; ++i)
            lib().queueAnswer(support::successText(0x05));

    for (const int button : {kOpenRfButton, kCloseRfButton, kWriteAddrButton, kWriteTimeButton})
        click(m_page, button);

    const QString refusal = "Please input the address in two hex digits!";
    expectPageMessages(QStringList(addressRefused ? 4 : 1, refusal));
    const std::vector<ReaderCall> sent{
        {"OpenRF", {5}}, {"CloseRF", {5}}, {"WriteInventoryScanTime", {5, 30}}};
    EXPECT_EQ(lib().calls(), addressRefused ? std::vector<ReaderCall>{} : sent);
    EXPECT_EQ(textOf(m_page, kAddressBox), c.address);
    EXPECT_EQ(textOf(m_page, kNewAddressBox), c.newAddress);
    EXPECT_EQ(g_readerAddr, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Page1AddressRefusalTest,
    testing::Values(AddressRefusalCase{"EmptyAddress", "", "12"},
                    AddressRefusalCase{"OneCharacterAddress", "7", "12"},
                    AddressRefusalCase{"AddressWithoutHighDigit", "G5", "12"},
                    AddressRefusalCase{"AddressWithoutLowDigit", "3\u00e9", "12"},
                    AddressRefusalCase{"AddressWithBlank", " 5", "12"},
                    AddressRefusalCase{"EmptyNewAddress", "05", ""},
                    AddressRefusalCase{"OneCharacterNewAddress", "05", "7"},
                    AddressRefusalCase{"NewAddressWithoutHighDigit", "05", "Z1"},
                    AddressRefusalCase{"NewAddressWithoutLowDigit", "05", "4-"}),
    support::CaseName());

TEST_F(Page1Test, WriteAddrMovesTheAddressBoxAndTheSharedAddressToTheNewAddress)
{
    openOn({.address = "05"});
    setTextOf(m_page, kNewAddressBox, "1a");
    lib().queueAnswer(support::successText(0x05));
    lib().queueAnswer(support::successText(0x1A));

    click(m_page, kWriteAddrButton);
    click(m_page, kOpenRfButton);

    EXPECT_EQ(lib().calls(),
              (std::vector<ReaderCall>{{"WriteCom_adr", {5, 0x1A}}, {"OpenRF", {0x1A}}}));
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(textOf(m_page, kAddressBox), "1A");
    EXPECT_EQ(textOf(m_page, kNewAddressBox), "1a");
    EXPECT_EQ(g_readerAddr, 0x1A);
}

// What each configuration command shows for each answer of the reader at
// address 05: nothing on success, a refusal of any kind as the refusal, and
// no usable answer as the reader's fault.
struct ConfigurationAnswerCase {
    const char* name;
    std::string answer;
    QStringList messages;
};

class Page1ConfigurationAnswerTest : public Page1Test,
                                     public testing::WithParamInterface<ConfigurationAnswerCase> {};

TEST_P(Page1ConfigurationAnswerTest, EachCommandSaysWhenItFailed)
{
    const ConfigurationAnswerCase& c = GetParam();
    openOn({.address = "05"});
    setTextOf(m_page, kNewAddressBox, "12");
    // Write Addr last: only its success moves the reader's address.
    for (const int button : {kOpenRfButton, kCloseRfButton, kWriteTimeButton, kWriteAddrButton}) {
        SCOPED_TRACE(button);
        m_ui.clear();
        lib().reset();
        lib().queueAnswer(c.answer);

        click(m_page, button);

        expectPageMessages(c.messages);
        EXPECT_EQ(lib().calls().size(), 1u);
        const bool moved = button == kWriteAddrButton && c.messages.isEmpty();
        EXPECT_EQ(textOf(m_page, kAddressBox), moved ? "12" : "05");
        EXPECT_EQ(g_readerAddr, moved ? 0x12 : 5);
        EXPECT_EQ(g_hPort, kHandle);
        EXPECT_TRUE(isEnabled(m_page, button));
    }
}

using namespace reader::status;
const QStringList kOperateFailed{"Operate failed!"};
const QStringList kNoValidAnswer{"No valid answer from the reader!"};

INSTANTIATE_TEST_SUITE_P(
    Answers, Page1ConfigurationAnswerTest,
    testing::Values(
        ConfigurationAnswerCase{"Success", support::successText(0x05), {}},
        ConfigurationAnswerCase{"NoTag", support::answerText(0x05, kNoTag), kOperateFailed},
        ConfigurationAnswerCase{"Refused", support::answerText(0x05, kTagError, {0x0F}),
                                kOperateFailed},
        ConfigurationAnswerCase{"Locked", support::answerText(0x05, kLocked, {0x12}),
                                kOperateFailed},
        ConfigurationAnswerCase{"NotAccepted", support::answerText(0x05, kRejected),
                                kOperateFailed},
        ConfigurationAnswerCase{"Silent", support::answerText(0x05, kNoAnswer), kNoValidAnswer},
        ConfigurationAnswerCase{"Damaged", support::answerText(0x05, kDamaged), kNoValidAnswer}),
    support::CaseName());

// A Max Time outside 3 to 255 (here as the reader reported it) is reported
// by the dialog layer at each transfer; the handler then goes on, except
// "Write Time", which would send that value.
struct InvalidScanTimeCase {
    const char* name;
    int button;
    int rangeMessages;
    std::vector<ReaderCall> calls;
};

class Page1InvalidScanTimeTest : public Page1Test,
                                 public testing::WithParamInterface<InvalidScanTimeCase> {};

TEST_P(Page1InvalidScanTimeTest, LayerReportsTheRangeAndTheHandlerGoesOn)
{
    const InvalidScanTimeCase& c = GetParam();
    openOn({.address = "FF", .scanTime = "02"});
    std::vector<std::size_t> callsWhileShown;
    m_ui.whileShown = [&callsWhileShown](const ShownMessage&) {
        callsWhileShown.push_back(lib().calls().size());
    };
    for (const ReaderCall& call : c.calls)
        if (call.name != "CloseCom")
            lib().queueAnswer(support::successText(0x00));

    click(m_page, c.button);

    EXPECT_EQ(m_ui.messageTexts(), QStringList(c.rangeMessages, kRangeMessage));
    EXPECT_EQ(callsWhileShown, std::vector<std::size_t>(c.rangeMessages, 0));
    EXPECT_EQ(lib().calls(), c.calls);
    EXPECT_EQ(textOf(m_page, kScanTimeBox), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Page1InvalidScanTimeTest,
    testing::Values(InvalidScanTimeCase{"OpenRf", kOpenRfButton, 2, {{"OpenRF", {-1}}}},
                    InvalidScanTimeCase{"CloseRf", kCloseRfButton, 2, {{"CloseRF", {-1}}}},
                    InvalidScanTimeCase{
                        "WriteAddr", kWriteAddrButton, 1, {{"WriteCom_adr", {-1, -1}}}},
                    // The scan time just called invalid is not sent.
                    InvalidScanTimeCase{"WriteTime", kWriteTimeButton, 1, {}},
                    InvalidScanTimeCase{"AddressingMode", kNonAddrRadio, 1, {}},
                    InvalidScanTimeCase{"Close", kOpenCloseButton, 1, {{"CloseCom", {}}}}),
    support::CaseName());

TEST_F(Page1Test, RfCommandsRefuseWithoutAnOpenPort)
{
    // The buttons are disabled while no port is open; their handlers still
    // check on their own.
    for (const int button : {kOpenRfButton, kCloseRfButton}) {
        m_page.GetDlgItem(button)->EnableWindow(true);
        click(m_page, button);
    }

    expectPageMessages({"Please Open Port!", "Please Open Port!"});
    EXPECT_TRUE(lib().calls().empty());
}

TEST_F(Page1Test, AddressingModeChangesOnlyTheSelection)
{
    openOn();
    const QStringList boxes = readerBoxes();
    struct Choice {
        int button;
        int mode;
    };
    for (const Choice choice :
         {Choice{kSelectRadio, 0}, Choice{kNonAddrRadio, 2}, Choice{kAddressRadio, 1}}) {
        click(m_page, choice.button);

        EXPECT_EQ(m_page.m_addressMode, choice.mode);
        for (const int button : {kSelectRadio, kAddressRadio, kNonAddrRadio})
            EXPECT_EQ(isChecked(m_page, button), button == choice.button) << button;
    }
    EXPECT_TRUE(lib().calls().empty());
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(readerBoxes(), boxes);
    EXPECT_EQ(g_hPort, kHandle);
}

} // namespace
