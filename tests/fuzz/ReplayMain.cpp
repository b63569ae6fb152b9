// The main() of a fuzz target built as an ordinary test: it hands the target
// every file of the folders given (its seed corpus, in which the inputs of
// past findings are kept), one after the other, as libFuzzer hands it an
// input, and fails when a check of the target aborts or when a folder holds
// no file at all (a wrong path would otherwise pass). Files are read when the
// test runs, so a seed added to a folder is replayed without a new build.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString folder = QFile::decodeName(argv[i]);
        QStringList inputs;
        if (QFileInfo(folder).isFile()) {
            inputs << folder;
        } else {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                inputs << it.next();
        }
        if (inputs.isEmpty()) {
            std::fprintf(stderr, "%s: no input to replay\n", argv[i]);
            return 1;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const QString &input : inputs) {
            QFile file(input);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: cannot be read\n", qPrintable(input));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            // Named first, so that a failing check shows which input broke it.
            std::printf("%s (%lld bytes)\n", qPrintable(input),
                        static_cast<long long>(bytes.size()));
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}
