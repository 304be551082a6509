// The dialog templates of the host window, the four pages and the block listing window,
// the application's title and its icon.
#pragma once

#include "platform/dialogs/DialogTemplate.h"

namespace resources {

// The application's title: the host window's caption and the title of message boxes that
// have no caption of their own.
extern const char* const kApplicationTitle;

extern const dlg::DialogTemplate kHostDialog;          // 102: the host window, no controls
extern const dlg::DialogTemplate kSettingPage;         // 103: port, reader and configuration
extern const dlg::DialogTemplate kNumberPage;          // 104: tag inventory
extern const dlg::DialogTemplate kReadPage;            // 105: card information and blocks
extern const dlg::DialogTemplate kOthersPage;          // 106: AFI and DSFID
extern const dlg::DialogTemplate kDisplayNumberDialog; // 129: the block listing window

extern const dlg::IconResource kAppIcon; // 128

} // namespace resources
