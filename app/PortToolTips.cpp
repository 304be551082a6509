#include "app/PortToolTips.h"

#include "platform/dialogs/Dialog.h"
#include "platform/readerlib/PortNames.h"
#include "resources/Templates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

constexpr int kPortList = 1000;

QComboBox* portList(const CPropertySheet& sheet)
{
    for (int index = 0; index < sheet.GetPageCount(); ++index) {
        const CPropertyPage* page = sheet.GetPage(index);
        if (page->dialogTemplate().id != resources::kSettingPage.id)
            continue;
        const CWnd* control = page->GetDlgItem(kPortList);
        return control ? qobject_cast<QComboBox*>(control->widget()) : nullptr;
    }
    return nullptr;
}

// The device of an item "COM<n>", empty for any other text.
QString deviceOf(const QString& item, const readerlib::PortMap& ports)
{
    static const QRegularExpression name(QStringLiteral("^COM([0-9])$"));
    const QRegularExpressionMatch match = name.match(item);
    if (!match.hasMatch())
        return {};
    const std::optional<std::string> device = ports.devicePath(match.captured(1).toInt());
    return device ? QString::fromStdString(*device) : QString();
}

} // namespace

void showPortDevices(const CPropertySheet& sheet, const readerlib::PortMap& ports)
{
    QComboBox* list = portList(sheet);
    if (!list)
        return;
    for (int item = 0; item < list->count(); ++item)
        list->setItemData(item, deviceOf(list->itemText(item), ports), Qt::ToolTipRole);
    const auto showSelected = [list] {
        list->setToolTip(list->currentIndex() < 0
                             ? QString()
                             : list->itemData(list->currentIndex(), Qt::ToolTipRole).toString());
    };
    showSelected();
    QObject::connect(list, &QComboBox::currentIndexChanged, list, showSelected);
    // Typing into the edit field deselects the item without a signal of the
    // list; this runs after the dialog layer's own handler of the typing.
    if (list->lineEdit())
        QObject::connect(list->lineEdit(), &QLineEdit::textEdited, list, showSelected);
}
