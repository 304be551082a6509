/*
 * Checks the dialog templates and the application icon as plain data, without opening a window.
 * Two tests compare captions, sizes and control kinds with tables written out here, so a changed
 * resource needs a changed row. Three more walk kAllDialogs and apply a rule to every control:
 * unique numbers, a place inside the dialog, and the right Tab behaviour. The last one parses the
 * icon's XPM text in the order header, colours, rows, each step relying on the counts before it.
 */
#include "resources/Templates.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using dlg::ControlKind;

// The rule tests see only the dialogs listed here, so a new template must be added. The size must
// match the list: a larger one would leave null pointers that the loops dereference.
const std::array<const dlg::DialogTemplate*, 6> kAllDialogs = {
    &resources::kHostDialog, &resources::kSettingPage, &resources::kNumberPage,
    &resources::kReadPage,   &resources::kOthersPage,  &resources::kDisplayNumberDialog,
};

TEST(Templates, DialogsCarryTheirNumberCaptionSizeAndFont)
{
    struct Expected {
        const dlg::DialogTemplate* dialog;
        int id;
        std::string caption;
        int cx, cy, fontPoints;
    };
    const Expected cases[] = {
        {&resources::kHostDialog, 102, "Ondrik", 130, 90, 8},
        {&resources::kSettingPage, 103, "Setting", 137, 158, 8},
        {&resources::kNumberPage, 104, "Number", 149, 174, 8},
        {&resources::kReadPage, 105, "Read", 139, 194, 8},
        {&resources::kOthersPage, 106, "Others", 153, 150, 8},
        {&resources::kDisplayNumberDialog, 129, "DisplayNumber", 183, 154, 10},
    };
    for (const Expected& e : cases) {
        // The checks below do not name the dialog, so the trace adds its number to any failure
        // message.
        SCOPED_TRACE(e.id);
        EXPECT_EQ(e.dialog->id, e.id);
        EXPECT_EQ(e.dialog->caption, e.caption);
        EXPECT_EQ(e.dialog->cx, e.cx);
        EXPECT_EQ(e.dialog->cy, e.cy);
        // Turned into a string so that the characters are compared, whatever character type the
        // template holds.
        EXPECT_EQ(std::string(e.dialog->fontFace), "System");
        EXPECT_EQ(e.dialog->fontPoints, e.fontPoints);
    }
    EXPECT_EQ(std::string(resources::kApplicationTitle), "Ondrik");
    // The host dialog is an empty frame, so the tests that walk controls have nothing to check in
    // it.
    EXPECT_TRUE(resources::kHostDialog.controls.empty());
}

// Handlers compare some of these captions and users read all of them.
TEST(Templates, ButtonsCarryTheirCaptions)
{
    // A row needs both dialog and number, because numbers repeat between pages: 1031 is
    // "Inventory" on the number page, "Card Info" on the read page and "Write AFI" on the others
    // page.
    struct Expected {
        const dlg::DialogTemplate* dialog;
        int id;
        ControlKind kind;
        std::string caption;
    };
    // Captions must match exactly, including the space at the end of "Read Multiple ".
    const Expected cases[] = {
        {&resources::kSettingPage, 1002, ControlKind::PushButton, "Open"},
        {&resources::kSettingPage, 1014, ControlKind::PushButton, "Write Addr"},
        {&resources::kSettingPage, 1017, ControlKind::PushButton, "Write Time"},
        {&resources::kSettingPage, 1022, ControlKind::PushButton, "Open RF"},
        {&resources::kSettingPage, 1023, ControlKind::PushButton, "Close RF"},
        {&resources::kSettingPage, 1028, ControlKind::RadioButton, "Select"},
        {&resources::kSettingPage, 1029, ControlKind::RadioButton, "Address"},
        {&resources::kSettingPage, 1030, ControlKind::RadioButton, "Non-Addr"},
        {&resources::kNumberPage, 1031, ControlKind::PushButton, "Inventory"},
        {&resources::kNumberPage, 1032, ControlKind::PushButton, "New Inventory"},
        {&resources::kNumberPage, 1033, ControlKind::PushButton, "Inventory"},
        {&resources::kNumberPage, 1034, ControlKind::PushButton, "Inventory(AFI)"},
        {&resources::kNumberPage, 1035, ControlKind::PushButton, "Scan"},
        {&resources::kNumberPage, 1036, ControlKind::PushButton, "Scan(AFI)"},
        {&resources::kReadPage, 1031, ControlKind::PushButton, "Card Info"},
        {&resources::kReadPage, 1032, ControlKind::PushButton, "Read"},
        {&resources::kReadPage, 1033, ControlKind::PushButton, "Write"},
        {&resources::kReadPage, 1022, ControlKind::PushButton, "Read Multiple "},
        {&resources::kOthersPage, 1031, ControlKind::PushButton, "Write AFI"},
        {&resources::kOthersPage, 1032, ControlKind::PushButton, "Lock AFI"},
        {&resources::kOthersPage, 1033, ControlKind::PushButton, "Write DSFID"},
        {&resources::kOthersPage, 1022, ControlKind::PushButton, "Lock DSFID"},
        {&resources::kOthersPage, 1023, ControlKind::PushButton, "Set"},
        {&resources::kOthersPage, 1034, ControlKind::PushButton, "Get"},
        {&resources::kOthersPage, 1035, ControlKind::PushButton, "Get"},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(testing::Message() << e.dialog->caption << " " << e.id);
        const dlg::ControlTemplate* control = e.dialog->control(e.id);
        // An ASSERT, because the control is dereferenced next. A missing control therefore ends
        // the test, and the rows after it are not checked.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind, e.kind);
        EXPECT_EQ(control->caption, e.caption);
    }
}

// Pages address their controls by number, so a number must name one control only.
TEST(Templates, ControlNumbersAreUniqueWithinADialog)
{
    for (const dlg::DialogTemplate* dialog : kAllDialogs) {
        std::set<int> seen;
        for (const dlg::ControlTemplate& c : dialog->controls) {
            // kNoId marks controls without a number of their own, so it may occur many times in
            // one dialog.
            if (c.id != dlg::kNoId) {
                // insert reports false in second when the number is already in the set, which is
                // how a repeat shows.
                EXPECT_TRUE(seen.insert(c.id).second)
                    << "number " << c.id << " repeats in " << dialog->caption;
            }
        }
    }
}

// A combo box's height includes its drop-down list, which opens as a pop-up and may reach
// past the dialog; its closed field, one line high like the edit boxes, must fit.
TEST(Templates, ControlsLieInsideTheirDialog)
{
    // In dialog units, like the template sizes it is compared with.
    constexpr int kComboFieldHeight = 12;
    std::vector<std::pair<int, int>> overhangingLists;
    for (const dlg::DialogTemplate* dialog : kAllDialogs) {
        for (const dlg::ControlTemplate& c : dialog->controls) {
            // The height is a parameter so that a combo box can be tried twice, first with its
            // list and then with its closed field alone. Touching the edge is allowed: in a dialog
            // 150 high, a control at y 138 with height 12 ends at 150 and fits. Empty controls
            // fail.
            const auto fits = [&](int height) {
                return c.x >= 0 && c.y >= 0 && c.cx > 0 && height > 0 && c.x + c.cx <= dialog->cx &&
                       c.y + height <= dialog->cy;
            };
            if (fits(c.cy))
                continue;
            // Only the height is relaxed here, so a combo box that reaches past the side, or whose
            // closed field does not fit, is still a failure.
            if (c.kind == ControlKind::ComboBox && fits(kComboFieldHeight))
                overhangingLists.emplace_back(dialog->id, c.id);
            else
                ADD_FAILURE() << c.id << " lies outside " << dialog->caption;
        }
    }
    // The "Get ANF Status" combo box sits near the bottom of the page; its list reaches 3
    // units below it.
    const std::vector<std::pair<int, int>> expected = {{106, 1044}};
    // The whole list is compared, so a new overhang fails, and so does the known one once it is
    // gone. The order is that of kAllDialogs and of the controls within each dialog.
    EXPECT_EQ(overhangingLists, expected);
}

// Keyboard users reach every control but the labels and group boxes with the Tab key.
TEST(Templates, OnlyLabelsAndGroupBoxesAreSkippedByTab)
{
    for (const dlg::DialogTemplate* dialog : kAllDialogs) {
        for (const dlg::ControlTemplate& c : dialog->controls) {
            const bool passive = c.kind == ControlKind::Label || c.kind == ControlKind::GroupBox;
            // Checked both ways: an active control without the tab stop fails, and so does a label
            // or group box that has it.
            EXPECT_EQ((c.style & dlg::kTabStop) != 0, !passive)
                << c.id << " in " << dialog->caption;
        }
    }
}

// The window system shows this image: its header, colour table and rows must agree.
TEST(Templates, AppIconIsAWellFormedXpm)
{
    EXPECT_EQ(resources::kAppIcon.id, 128);
    const char* const* xpm = resources::kAppIcon.xpm;
    ASSERT_NE(xpm, nullptr);
    int width = 0, height = 0, colours = 0, charsPerPixel = 0;
    // The first string of an XPM holds these four numbers. They are asserted because they drive
    // the loops and indexes below.
    ASSERT_EQ(std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &charsPerPixel), 4);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    // One character per pixel lets the key be read as xpm[i][0] and makes a row's length equal to
    // its width.
    ASSERT_EQ(charsPerPixel, 1);
    ASSERT_GT(colours, 1);

    std::set<char> keys;
    // The colour lines follow the header at 1 to colours. Two lines with the same key would leave
    // that pixel's colour ambiguous.
    for (int i = 1; i <= colours; ++i)
        EXPECT_TRUE(keys.insert(xpm[i][0]).second) << "colour key repeats: " << xpm[i];
    // Pixel rows start after the header and the colours: with 3 colours, row 0 is xpm[4].
    for (int row = 0; row < height; ++row) {
        const std::string pixels = xpm[1 + colours + row];
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width)) << "row " << row;
        for (char pixel : pixels)
            EXPECT_TRUE(keys.contains(pixel)) << "row " << row << " uses '" << pixel << "'";
    }
}

} // namespace
