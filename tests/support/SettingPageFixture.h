// The fixture of tests of the "Setting" page, with what they look at: the
// reader boxes, the configuration buttons and the page with no port open.
#pragma once

#include "pages/Cpage1.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/PageFixture.h"
#include "tests/support/PageHarness.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

class SettingPageFixture : public PageFixture<Cpage1> {
protected:
    // Type, version, protocol and address boxes, in this order.
    QStringList readerBoxes() const
    {
        using namespace ids::setting;
        return {textOf(m_page, kTypeBox), textOf(m_page, kVersionBox), textOf(m_page, kProtocolBox),
                textOf(m_page, kAddressBox)};
    }

    // Open RF, Close RF, Write Addr and Write Time: enabled or not.
    std::vector<bool> configurationButtonStates() const
    {
        using namespace ids::setting;
        std::vector<bool> states;
        for (const int button : {kOpenRfButton, kCloseRfButton, kWriteAddrButton, kWriteTimeButton})
            states.push_back(isEnabled(m_page, button));
        return states;
    }

    void expectClosedPage() const
    {
        EXPECT_EQ(textOf(m_page, ids::setting::kOpenCloseButton), "Open");
        EXPECT_EQ(readerBoxes(), QStringList({"", "", "", ""}));
        EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, false));
        EXPECT_EQ(g_hPort, -1);
    }
};
