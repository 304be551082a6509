// The fixture of the "Memory" page's tests: the page offscreen on the
// emulator's core over the in-process transport, a port open on it, and
// scripted message boxes, with what the tests read and click.
#pragma once

#include "views/MemoryPage.h"

#include "protocol/Frame.h"
#include "reader/Velmar_dll.h"
#include "shared/ReaderState.h"
#include "tagops/AnyImageFile.h"
#include "tagops/ImageFile.h"
#include "tests/support/CoreTransport.h"
#include "tests/support/ScriptedModalUi.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace memory_page_tests {

inline constexpr int kPort = 1;

// The core as the program's transport, whose device can go away.
class GoingTransport : public support::CoreTransport {
public:
    std::atomic<bool> gone{false};

    readerlib::IoResult write(std::span<const std::uint8_t> bytes) override
    {
        return gone ? readerlib::IoResult::Gone : CoreTransport::write(bytes);
    }
};

// A frame as "code data" in hex, for messages people read.
inline std::string frameText(const protocol::Frame& frame)
{
    std::ostringstream text;
    text << std::hex << std::uppercase;
    text.width(2);
    text.fill('0');
    text << int(frame.code) << ' ';
    for (std::uint8_t byte : frame.data) {
        text.width(2);
        text << int(byte);
    }
    return text.str();
}

// The words of the emulator's show line: key -> value.
inline std::map<std::string, std::string> showWords(const std::string& line)
{
    std::map<std::string, std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        if (const auto equals = word.find('='); equals != std::string::npos)
            words[word.substr(0, equals)] = word.substr(equals + 1);
    return words;
}

class MemoryPageTest : public testing::Test {
protected:
    MemoryPageTest()
        : m_transport(new GoingTransport),
          m_context(std::unique_ptr<readerlib::Transport>(m_transport),
                    readerlib::PortMap::standard(), {})
    {
        ResetReaderState();
        EXPECT_NE(OpenCom(kPort), -1);
        m_page = std::make_unique<views::MemoryPage>(m_context);
        m_page->resize(640, 480);
        m_page->show();
    }
    ~MemoryPageTest() override
    {
        m_page.reset();
        ResetReaderState();
    }

    // Places the emulator's tag `name`; returns its UID.
    std::string place(const std::string& name)
    {
        const std::string ack = m_transport->control("tag " + name);
        EXPECT_EQ(ack.rfind("ok tag " + name + " ", 0), 0u) << ack;
        return ack.substr(ack.rfind(' ') + 1);
    }
    std::map<std::string, std::string> show(const std::string& uid)
    {
        return showWords(m_transport->control("show " + uid));
    }

    QPushButton* button(const QString& text) const
    {
        for (QPushButton* found : m_page->findChildren<QPushButton*>())
            if (found->text() == text)
                return found;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    QLabel* label(const QString& name) const
    {
        for (QLabel* found : m_page->findChildren<QLabel*>())
            if (found->accessibleName() == name)
                return found;
        ADD_FAILURE() << "no label " << name.toStdString();
        return nullptr;
    }
    std::string status() const { return label("Status")->text().toStdString(); }
    QTableView* grid() const { return m_page->findChild<QTableView*>(); }
    QAbstractItemModel* model() const { return grid()->model(); }
    QComboBox* tags() const { return m_page->findChild<QComboBox*>(); }
    QString cell(int row, int column) const
    {
        return model()->data(model()->index(row, column)).toString();
    }
    bool edit(int row, int byte, const QString& text)
    {
        return model()->setData(model()->index(row, 1 + byte), text, Qt::EditRole);
    }

    // Clicks `text` and waits for the work it started to end, as long as it
    // takes: the test's own time limit bounds it.
    void clickAndWait(const QString& text)
    {
        button(text)->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));
    }
    // The frames the core has received from the `from`th on.
    std::vector<std::string> framesFrom(std::size_t from) const
    {
        std::vector<std::string> frames;
        for (std::size_t i = from; i < m_transport->commands().size(); ++i)
            frames.push_back(frameText(m_transport->commands()[i]));
        return frames;
    }

    // A tag image file of the tag shown, saved by the page, then changed by
    // `change`; its name.
    QString savedFile(const std::function<void(tagops::TagImage&)>& change)
    {
        const QString name = m_folder.filePath(QStringLiteral("tag.json"));
        m_ui.queueSaveName(name);
        button("Save…")->click();
        auto read = tagops::readAnyImageFile(name.toStdString());
        EXPECT_TRUE(read);
        tagops::TagImage image = read->imported.image;
        change(image);
        EXPECT_FALSE(
            tagops::writeFormatFile(name.toStdString(), image, tagops::ImageFormat::Ondrik));
        return name;
    }

    QTemporaryDir m_folder;
    GoingTransport* m_transport; // owned by the context's session
    ProgramContext m_context;
    ScriptedModalUi m_ui;
    std::unique_ptr<views::MemoryPage> m_page;
};

} // namespace memory_page_tests
