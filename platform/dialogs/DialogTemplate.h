// Dialog templates as data: every control with its number, kind, caption,
// position and size in dialog units, and styles.
#pragma once

#include <initializer_list>
#include <vector>

namespace dlg {

// The number of a control that nothing addresses (a plain label).
inline constexpr int kNoId = -1;

enum class ControlKind { Label, GroupBox, Edit, ComboBox, PushButton, RadioButton };

// Control styles; combine with |.
enum Style : unsigned {
    kTabStop = 1u << 0,
    kGroupStart = 1u << 1, // first control of a group (radio buttons)
    kBorder = 1u << 2,
    kVScroll = 1u << 3,
    kMultiLine = 1u << 4,    // edit box
    kAutoHScroll = 1u << 5,  // edit box scrolls its text horizontally
    kDigitsOnly = 1u << 6,   // edit box: the user can type digits only
    kDropDownEdit = 1u << 7, // combo box: drop-down list with an edit field
    kDropDownList = 1u << 8, // combo box: drop-down list, no edit field
    kSorted = 1u << 9,       // combo box: items kept in sorted order
    kDisabled = 1u << 10,
    kReadOnly = 1u << 11, // edit box: its text can be selected and copied, not changed
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* caption;
    int x, y, cx, cy; // dialog units
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy; // dialog units
    const char* fontFace;
    int fontPoints;
    std::vector<ControlTemplate> controls;

    const ControlTemplate* control(int controlId) const
    {
        for (const ControlTemplate& c : controls)
            if (c.id == controlId)
                return &c;
        return nullptr;
    }
};

// An icon as data: an XPM image.
struct IconResource {
    int id;
    const char* const* xpm;
};

} // namespace dlg
