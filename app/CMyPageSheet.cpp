#include "app/CMyPageSheet.h"

#include "platform/dialogs/App.h"

CMyPageSheet::CMyPageSheet() : CPropertySheet(QString(), nullptr)
{
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
    AddPage(&m_page4);
}

CMyPageSheet::~CMyPageSheet()
{
    PostQuitMessage(0);
}
