// The pages target's input, read by the target and written by the seed
// generator: a sequence of user actions, and among them the answer of every
// library call that the actions lead to, in the order the calls happen.
#pragma once

#include "ByteStream.h"

#include "platform/dialogs/DialogTemplate.h"
#include "protocol/Frame.h"
#include "protocol/Protocol.h"
#include "tests/support/AnswerTexts.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace page_input {

enum class Action {
    Click,     // a button of the active page, by its index among them
    Type,      // a text typed into an edit or combo box, by index
    Paste,     // a text put into an edit or combo box at once
    Choose,    // an item of a combo box
    Tab,       // a tab chosen
    BoxAnswer, // the answer of the next message box
    PortOpens, // whether the next opening of a port succeeds
};
inline constexpr int kActionCount = 7;
inline constexpr int kMostActions = 64;
inline constexpr std::size_t kMostTextUnits = 24;

// The numbered controls of `dialog` of the given kinds, in template order: an
// action names one by its index among them.
inline std::vector<int> controlsOf(const dlg::DialogTemplate& dialog,
                                   std::initializer_list<dlg::ControlKind> kinds)
{
    std::vector<int> ids;
    for (const dlg::ControlTemplate& control : dialog.controls)
        if (control.id != dlg::kNoId &&
            std::find(kinds.begin(), kinds.end(), control.kind) != kinds.end())
            ids.push_back(control.id);
    return ids;
}
inline constexpr std::initializer_list<dlg::ControlKind> kClickable{dlg::ControlKind::PushButton,
                                                                    dlg::ControlKind::RadioButton};
inline constexpr std::initializer_list<dlg::ControlKind> kTypeable{dlg::ControlKind::Edit,
                                                                   dlg::ControlKind::ComboBox};
inline constexpr std::initializer_list<dlg::ControlKind> kCombo{dlg::ControlKind::ComboBox};

inline std::uint8_t indexOf(const dlg::DialogTemplate& dialog,
                            std::initializer_list<dlg::ControlKind> kinds, int id)
{
    const std::vector<int> ids = controlsOf(dialog, kinds);
    return static_cast<std::uint8_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

// Texts travel as UTF-16 code units, low byte first: any character, lone
// surrogates included.
inline QString readText(fuzz::ByteReader& in)
{
    const std::size_t units = static_cast<std::size_t>(in.inRange(0, kMostTextUnits));
    QString text;
    for (std::size_t i = 0; i < units && !in.empty(); ++i) {
        const std::uint8_t low = in.byte();
        text.append(QChar(static_cast<char16_t>(in.byte() << 8 | low)));
    }
    return text;
}

inline void writeText(fuzz::ByteWriter& out, const QString& text)
{
    out.inRange(0, kMostTextUnits, static_cast<int>(text.size()));
    for (QChar unit : text)
        out.byte(static_cast<std::uint8_t>(unit.unicode() & 0xFF))
            .byte(static_cast<std::uint8_t>(unit.unicode() >> 8));
}

// An answer is a frame as the library writes it (status from this table, or
// any byte after its last entry) or any text that fits the buffer.
inline constexpr std::array<std::uint8_t, 7> kStatuses{0x00, 0x0E, 0x1E, 0x0F, 0x2E, 0x3E, 0x4E};
inline constexpr std::uint8_t kAnyText = 3;
inline constexpr std::uint8_t kOwnAddress = 1;

inline std::size_t mostData(std::size_t size)
{
    return std::min<std::size_t>((size - 1) / 2 - 5, protocol::kMaxData);
}

inline std::string readAnswer(fuzz::ByteReader& in, std::uint8_t callAddress, std::size_t size)
{
    if (in.empty())
        return support::answerText(callAddress, protocol::status::kNoAnswer);
    if (in.byte() % 4 == kAnyText)
        return in.sizedText(size - 1);
    const std::uint8_t choice = in.byte() % 8;
    const std::uint8_t status = choice < kStatuses.size() ? kStatuses[choice] : in.byte();
    const std::uint8_t address = in.byte() == kOwnAddress ? callAddress : in.byte();
    return support::answerText(address, status, in.sizedBytes(mostData(size)));
}

// A frame answer from the call's own address, or from `address`.
inline void writeFrameAnswer(fuzz::ByteWriter& out, std::uint8_t status,
                             const protocol::Bytes& data, std::size_t size, int address = -1)
{
    out.byte(0);
    const auto* known = std::find(kStatuses.begin(), kStatuses.end(), status);
    if (known != kStatuses.end())
        out.byte(static_cast<std::uint8_t>(known - kStatuses.begin()));
    else
        out.byte(7).byte(status);
    if (address < 0)
        out.byte(kOwnAddress);
    else
        out.byte(0).byte(static_cast<std::uint8_t>(address));
    out.sizedBytes(mostData(size), data);
}

inline void writeTextAnswer(fuzz::ByteWriter& out, const std::string& text, std::size_t size)
{
    out.byte(kAnyText).sizedText(size - 1, text);
}

} // namespace page_input
