#include "app/SheetSize.h"

#include "platform/readerlib/PortNames.h"
#include "platform/readerlib/ProgramSetup.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

#include <utility>

namespace app {

namespace {

const QString kSizeKey = QLatin1String(readerlib::kWindowGroup) + QStringLiteral("/size");

QSettings settingsFile()
{
    return QSettings(QString::fromStdString(readerlib::settingsFilePath()), QSettings::IniFormat);
}

// Writes the watched window's size after each resize, but for its first
// showing at the size the settings file holds already (`kept`).
class SizeKeeper : public QObject {
public:
    SizeKeeper(QObject* parent, QSize kept) : QObject(parent), m_kept(kept) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize)
            return false;
        const QSize size = static_cast<QWidget*>(watched)->size();
        if (size != std::exchange(m_kept, QSize()))
            settingsFile().setValue(kSizeKey, size);
        return false;
    }

private:
    QSize m_kept; // until the first resize
};

} // namespace

QSize keptSheetSize()
{
    return settingsFile().value(kSizeKey).toSize();
}

void keepSizeOf(QWidget* window, QSize kept)
{
    window->installEventFilter(new SizeKeeper(window, kept));
}

} // namespace app
