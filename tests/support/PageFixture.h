// The fixture of tests of one page: message boxes and dialogs scripted, the
// shared reader state as the program starts with it, and the page shown in a
// sheet of its own. A test that scripts the reader library resets it before
// this SetUp runs, so that the page's initialisation meets a clean script.
#pragma once

#include "shared/ReaderState.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <gtest/gtest.h>

#include <memory>

template <class Page> class PageFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ResetReaderState();
        m_harness = std::make_unique<PageHarness>(m_page);
    }

    ScriptedModalUi m_ui;
    Page m_page;
    std::unique_ptr<PageHarness> m_harness;
};
