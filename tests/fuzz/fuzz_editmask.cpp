// Lays arbitrary text over each mask of the program's masked fields and checks
// that the field's positions, text and display always keep the mask's shape,
// and that a field's own text lays over to the same text again.
#include "FuzzSupport.h"

#include "platform/EditMask.h"

#include <array>

using namespace km5;

namespace {

const std::array<const char16_t *, 6> Masks = {
    u" Rz 999;1;_", u"_9/9_;1;_", u"_9999_;1;_", u"_99,99_;1;_", u"_9,99_;1;_", u"!9999;1;_",
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Positions or text of the field: literals in place, digit positions hold a
// digit or the empty mark.
void checkShape(const EditMask &mask, const QString &s, QChar empty) {
    FUZZ_CHECK(s.size() == mask.length());
    for (int i = 0; i < mask.length(); ++i) {
        if (mask.isLiteral(i))
            FUZZ_CHECK(s[i] == mask.literalAt(i));
        else
            FUZZ_CHECK(isDigit(s[i]) || s[i] == empty);
    }
}

void checkMask(const EditMask &mask, const QString &text, bool ownMask) {
    const QString positions = mask.layOver(text);
    checkShape(mask, positions, u' ');
    const QString fieldText = mask.fieldText(positions);
    checkShape(mask, fieldText, u' ');
    checkShape(mask, mask.display(positions), mask.blankChar());
    // The same digits, only regrouped.
    FUZZ_CHECK(fieldText.count(u' ') == positions.count(u' '));
    if (ownMask) {
        // A text the field itself produced comes back unchanged.
        FUZZ_CHECK(mask.fieldText(mask.layOver(fieldText)) == fieldText);
        FUZZ_CHECK(mask.layOver(positions) == positions || mask.leadingBlanks());
    }
    for (int pos = -1; pos <= mask.length() + 1; ++pos) {
        const int next = mask.nextEditable(pos);
        const int previous = mask.previousEditable(pos);
        FUZZ_CHECK(next >= 0 && next <= mask.length());
        FUZZ_CHECK(previous >= -1 && previous < mask.length());
        FUZZ_CHECK(next == mask.length() || !mask.isLiteral(next));
        FUZZ_CHECK(previous == -1 || !mask.isLiteral(previous));
        FUZZ_CHECK(!mask.accepts(pos, u'5') || !mask.isLiteral(pos));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned which = input.ConsumeIntegralInRange<unsigned>(0, Masks.size());
    const bool utf16 = input.ConsumeBool();
    if (which < Masks.size()) {
        const QString text = fuzz::textFrom(input.ConsumeRemainingBytesAsString(), utf16);
        checkMask(EditMask(QStringView(Masks[which])), text, true);
    } else {
        // A mask of any shape must not break the text model either; only the
        // shape checks apply, since blanks or digits among its literals can
        // make a text ambiguous.
        const QString maskText = fuzz::textFrom(input.ConsumeRandomLengthString(64), utf16);
        const QString text = fuzz::textFrom(input.ConsumeRemainingBytesAsString(), utf16);
        checkMask(EditMask(maskText), text, false);
    }
    return 0;
}
