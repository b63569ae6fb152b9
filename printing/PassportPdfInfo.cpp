#include "printing/PassportPdfInfo.h"

#include "document/FieldCatalogue.h"

#include <string_view>

namespace km5 {

namespace {

// A number as typed, without the number sign its field shows and the
// underscores of the blank form line it starts as ("№ _______" is no number).
QString withoutNumberSign(QString text) {
    text = text.trimmed();
    if (text.startsWith(QChar(0x2116)))
        text.remove(0, 1);
    text = text.trimmed();
    while (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

PdfDocumentInfo passportDocumentInfo(const PassportFields &fields) {
    // A control character a stored value keeps (a pasted tab or line break)
    // has no place in XML: the metadata shows a blank for it, in the document
    // information too, so that both say the same.
    const auto text = [&](std::string_view name) {
        QString value = fields.elementText(element(name));
        for (QChar &c : value)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        return value.trimmed();
    };
    PdfDocumentInfo info;
    info.title = QStringLiteral("ПАСПОРТ КМ-5 № ") + withoutNumberSign(text("NumberProtocolEdit"));
    info.author = text("PoveritelFirmEdit");
    info.subject = text("OwnerFirmEdit");
    info.keywords = withoutNumberSign(text("KM_5NumberEdit"));
    info.creator = QStringLiteral("km5 " KM5_VERSION);
    info.created = QDateTime::currentDateTimeUtc();
    return info;
}

} // namespace km5
