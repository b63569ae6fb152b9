// Runs the settings commands on a real settings file that starts with
// arbitrary bytes: New passport (the count's next number), Approve template,
// the passport-number dialog's OK, the files-path dialog's OK, loading the
// template, a change by hand and making the file read-only or writable again.
// After every command: a command that failed left the file's bytes as they
// were; one that succeeded left a file the reader takes, changed only the
// keys it writes, kept every other line byte for byte and never took the
// new-passport count back.
//
// Input, read by FuzzedDataProvider: the last two bytes give the length of
// the settings file's bytes at the start; the commands' numbers come from the
// end, the texts they store from the bytes after the file (a backslash is
// written twice, a backslash and another character end a text).
#include "FuzzFiles.h"
#include "FuzzSupport.h"

#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"

#include <QTemporaryDir>

#include <functional>

using namespace km5;
using namespace km5::fuzz;

namespace {

// ---------------------------------------------------------------- checks

struct WrittenKey {
    const char *section;
    const char *key;
};

bool isLineOf(const QByteArray &line, const std::optional<QByteArray> &section,
              const std::vector<WrittenKey> &written) {
    const auto key = keyOf(line);
    if (!key || !section)
        return false;
    for (const WrittenKey &w : written)
        if (sameName(*section, w.section) && sameName(*key, w.key))
            return true;
    return false;
}

// Every line of before other than the written keys' lines is in after, in
// its order and byte for byte; what after holds besides is only written keys'
// lines and their sections' header lines: the lines it replaced, and at most
// a header and a key line per key.
void checkOnlyKeysChanged(const QByteArray &before, const QByteArray &after,
                          const std::vector<WrittenKey> &written) {
    const std::vector<QByteArray> a = linesOf(after);
    std::vector<bool> matched(a.size(), false);
    std::size_t at = 0;
    std::size_t skipped = 0;
    std::optional<QByteArray> section;
    for (const QByteArray &line : linesOf(before)) {
        if (const auto name = sectionOf(line))
            section = name;
        if (isLineOf(line, section, written)) {
            ++skipped;
            continue;
        }
        while (at < a.size() && a[at] != line)
            ++at;
        FUZZ_CHECK(at < a.size());
        matched[at++] = true;
    }
    std::size_t added = 0;
    section.reset();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (const auto name = sectionOf(a[i]))
            section = name;
        if (matched[i])
            continue;
        ++added;
        bool writtenSection = false;
        for (const WrittenKey &w : written)
            writtenSection = writtenSection || (section && sameName(*section, w.section));
        FUZZ_CHECK(isLineOf(a[i], section, written) || (sectionOf(a[i]) && writtenSection));
    }
    FUZZ_CHECK(added <= skipped + 2 * written.size());
}

// Approve template rewrites Header, CommonData and Sign at the end of the
// file; every other line stays in front, byte for byte and in its order.
void checkTemplateStored(const QByteArray &before, const QByteArray &after) {
    FUZZ_CHECK(after.startsWith(joinedLines(linesOutsidePassport(before))));
}

std::optional<int> readCount() {
    try {
        return readNewPassportCount();
    } catch (const PlatformError &) {
        return std::nullopt; // a count outside 16 bits stops every command that reads it
    }
}

// What reading gives back for a stored text that fits a short string.
QString storedForm(const QString &text) {
    return trimmedBlanks(fromCp1251(toCp1251(controlsBlanked(text))));
}

// ---------------------------------------------------------------- the run

struct Workspace {
    QTemporaryDir dir;
    QString settings;
    Workspace() {
        AppServices::setExeName(dir.filePath(QStringLiteral("km5")));
        settings = settingsFileName();
    }
};

void setReadOnly(const QString &name, bool readOnly) {
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(
        name, readOnly ? readable : readable | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

QString consumeText(FuzzedDataProvider &input, std::size_t maxLength) {
    const bool utf16 = input.ConsumeBool();
    return fuzz::textFrom(input.ConsumeRandomLengthString(maxLength), utf16);
}

enum Command {
    NewPassport,
    ApproveTemplate,
    DialogNumber,
    FilesPath,
    LoadTemplate,
    HandEdit,
    ReadOnly,
    CommandCount
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Workspace workspace;
    const QString &name = workspace.settings;
    FuzzedDataProvider input(data, size);

    setReadOnly(name, false);
    QFile::remove(name);
    const std::size_t length = input.ConsumeIntegral<std::uint16_t>();
    const std::string start = input.ConsumeBytesAsString(length);
    if (!start.empty() || input.ConsumeBool())
        writeFileBytes(name, QByteArray(start.data(), qsizetype(start.size())));

    PlainPassport fields; // the main window's fields, across the commands
    const std::vector<const ElementSpec *> stored = storedFields();
    for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
        const auto command = Command(input.ConsumeIntegralInRange<int>(0, CommandCount - 1));
        const std::optional<QByteArray> before = fileBytes(name);
        const std::optional<int> countBefore = readCount();

        std::function<void()> run;
        int number = 0;
        bool dialogWrote = false;
        QString path;
        switch (command) {
        case NewPassport:
            run = [&] { number = reserveNewPassportNumber(); };
            break;
        case ApproveTemplate:
            for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
                const ElementSpec *field =
                    stored[input.ConsumeIntegralInRange<std::size_t>(0, stored.size() - 1)];
                fields.setElementText(*field, consumeText(input, 300));
            }
            run = [&] { storeTemplate(fields); };
            break;
        case DialogNumber:
            // The user agreed to the count read before (when lower): a count
            // moved on since then is not taken back.
            number = input.ConsumeIntegralInRange<int>(0, 9999);
            run = [&] {
                int held = 0;
                dialogWrote = setNewPassportCount(number, countBefore, &held);
            };
            break;
        case FilesPath:
            path = consumeText(input, 300);
            run = [&] { writeFilePath(path); };
            break;
        case LoadTemplate: {
            const PlainPassport was = fields;
            loadTemplate(fields);
            FUZZ_CHECK(fileBytes(name) == before);
            if (!IniFile(name).isReadable())
                FUZZ_CHECK(fields.changeCount() == was.changeCount());
            continue;
        }
        case HandEdit: {
            const std::string bytes = input.ConsumeRandomLengthString(600);
            writeFileBytes(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
            continue;
        }
        case ReadOnly:
            setReadOnly(name, input.ConsumeBool());
            continue;
        case CommandCount:
            break;
        }

        bool failed = false;
        try {
            run();
        } catch (const PlatformError &) {
            failed = true;
        }
        const std::optional<QByteArray> after = fileBytes(name);
        if (failed) {
            FUZZ_CHECK(after == before);
            continue;
        }
        // What the writer leaves, its reader takes whole.
        FUZZ_CHECK(after && IniFile(name).isReadable());
        const QByteArray was = textAsRead(withoutPadding(before.value_or(QByteArray())));
        const std::optional<int> countAfter = readCount();
        switch (command) {
        case NewPassport:
            checkOnlyKeysChanged(was, *after, {{"Header", "Number"}, {"Setting", "Number"}});
            FUZZ_CHECK(countBefore && countAfter == *countBefore + 1 && countAfter == number);
            FUZZ_CHECK(readSettingNumber() == number);
            break;
        case ApproveTemplate: {
            checkTemplateStored(was, *after);
            // The count's text is stored again, so the count stays as it was.
            const QString countText = IniDocument::fromBytes(was).readString(
                QStringLiteral("Header"), QStringLiteral("Number"), QStringLiteral("0"));
            FUZZ_CHECK(IniFile(name).ReadString(QStringLiteral("Header"), QStringLiteral("Number"),
                                                QString()) == storedForm(countText));
            if (!holdsControl(countText) && trimmedBlanks(countText) == countText)
                FUZZ_CHECK(countAfter == countBefore);
            break;
        }
        case DialogNumber:
            // The one command that may set the count lower, on purpose.
            if (!dialogWrote) {
                FUZZ_CHECK(after == before);
                break;
            }
            checkOnlyKeysChanged(was, *after, {{"Header", "Number"}, {"Setting", "Number"}});
            FUZZ_CHECK(countAfter == number && readSettingNumber() == number);
            break;
        case FilesPath:
            checkOnlyKeysChanged(was, *after, {{"Setting", "FilePath"}});
            FUZZ_CHECK(countAfter == countBefore);
            if (path.size() <= ShortStringMax)
                FUZZ_CHECK(readFilePath() == storedForm(path));
            break;
        default:
            break;
        }
    }
    return 0;
}
