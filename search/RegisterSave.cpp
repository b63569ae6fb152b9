#include "search/RegisterSave.h"

#include "platform/BatchProgress.h"
#include "platform/MessageDlg.h"
#include "platform/SaveFileDialog.h"
#include "search/RegisterCsv.h"

#include <QFileDialog>

namespace km5 {

namespace {

// How often the progress looks at the reading.
constexpr int ProgressTickMs = 100;

} // namespace

void RegisterSave::run(const QString &folder, const QStringList &names) {
    if (!m_dialog) {
        m_dialog = newSaveFileDialog(m_window, QStringLiteral("Сохранить таблицу"),
                                     QStringLiteral("CsvDialog"), QStringLiteral("*.csv"));
        m_dialog->setDirectory(folder);
        m_dialog->selectFile(QStringLiteral("Реестр паспортов.csv"));
    }
    const QString path = chooseSavePath(*m_dialog, QStringLiteral(".csv"), m_window);
    if (path.isEmpty())
        return;
    QStringList unread;
    if (!saveTo(folder, names, path, &unread))
        return;
    // A file gone or spoilt since the table was read keeps its row, with
    // empty fields: the user is told which rows those are.
    QString text = QStringLiteral("Таблица сохранена в файле ") + path + QStringLiteral(".");
    if (!unread.isEmpty())
        text += QStringLiteral("\nНе прочитаны файлы (их поля в таблице пусты):\n") +
                unread.join(QLatin1Char('\n'));
    MessageDlg(text, unread.isEmpty() ? MessageKind::Information : MessageKind::Error, m_window);
}

bool RegisterSave::saveTo(const QString &folder, const QStringList &names, const QString &path,
                          QStringList *unread) {
    BatchProgress progress(m_window, m_window->windowTitle(), QStringLiteral("Чтение паспортов: "),
                           int(names.size()));
    // The passports are read as many at once as the table reads them; this
    // thread keeps the progress shown and its Cancel answered meanwhile.
    RegisterReading reading(folder, names);
    reading.start();
    while (!reading.isDone()) {
        if (!progress.step(int(reading.readCount()))) {
            reading.cancel();
            reading.waitForDone();
            return false;
        }
        reading.waitForDone(ProgressTickMs);
    }
    writeCsvFile(path, registerCsvBytes(reading, unread));
    return true;
}

} // namespace km5
