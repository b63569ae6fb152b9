/*
 * Checks the tables of form elements and panels against literal copies of what they must hold:
 * storage order and keys, drawing and tab order, geometry, masks, handlers and names. Nothing is
 * drawn or stored; each test reads the descriptors handed out by functions such as elements(),
 * panelChildren() and panel() and compares their members. A slot whose name ends in _data fills a
 * table of rows, and Qt Test then runs the slot of the same name without that ending once per row.
 * The tests share no state and may run in any order.
 */
#include "document/FieldCatalogue.h"
#include "platform/EditMask.h"

#include <QSet>
#include <QStringList>
#include <QTest>

using namespace km5;

namespace {

// Keeps the order of the list, so comparing the result checks order, missing entries and extra
// entries at once, and a failure reports names instead of addresses.
QStringList names(const std::vector<const ElementSpec *> &list) {
    QStringList out;
    for (const ElementSpec *e : list)
        out << e->qname();
    return out;
}

// Adjacent literals in a caller join into one string before they get here, so each piece but the
// last must end in a blank, or two names would fuse into one. Doubled blanks do no harm, because
// empty parts are dropped.
QStringList split(const char *list) {
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test finds the tests through the meta-object, which is why the class needs Q_OBJECT, the
// private slots section and the moc file included at the end. A test declared as an ordinary
// method would compile but not run.
class TestFieldCatalogue : public QObject {
    Q_OBJECT

private slots:
    void storedFieldsFollowTheFileLayout();
    void printerOrderOfEachPanel_data();
    void printerOrderOfEachPanel();
    void tabOrderInsideEachPanel_data();
    void tabOrderInsideEachPanel();
    void panelsStackInTheScrollArea();
    void masksMatchTheirTextsAtStart_data();
    void masksMatchTheirTextsAtStart();
    void changeAndClickHandlers();
    void elementsLieInsideTheirPanel();
    void selectedLooks_data();
    void selectedLooks();
    void accessibleNames();
    void lookupByName();
};

// The order, sections and keys of the passport file, letter for letter.
void TestFieldCatalogue::storedFieldsFollowTheFileLayout() {
    // Keys can't be derived from field names: Date belongs to HeaderDataEdit, Rz to RzMaskEdit,
    // and the key LenthEdit carries the ending that its neighbours Diametr and Height lack. A
    // changed key would make existing passports lose that value on loading.
    const struct {
        const char *section, *key, *field;
    } expected[] = {
        {"Header", "FirmName", "PoveritelFirmEdit"},
        {"Header", "Town", "TownEdit"},
        {"Header", "Date", "HeaderDataEdit"},
        {"Header", "Number", "NumberProtocolEdit"},
        {"Header", "OwnerFirm", "OwnerFirmEdit"},
        {"Header", "KM_5Number", "KM_5NumberEdit"},
        {"Header", "DateProduct", "DateProductEdit"},
        {"Header", "Ref1", "Ref1Edit"},
        {"Header", "Ref2", "Ref2Edit"},
        {"CommonData", "Diametr", "DiametrEdit"},
        {"CommonData", "LenthEdit", "LenthEdit"},
        {"CommonData", "Height", "HeightEdit"},
        {"CommonData", "Steel", "SteelEdit"},
        {"CommonData", "Rz", "RzMaskEdit"},
        {"CommonData", "CenterError", "CenterErrorMaskEdit"},
        {"CommonData", "Cl", "ClMaskEdit"},
        {"CommonData", "Ct", "CtMaskEdit"},
        {"CommonData", "TimeKM5", "TimeKM5MaskEdit"},
        {"CommonData", "MMError", "MMErrorMaskEdit"},
        {"Sign", "Poveritel", "PoveritelEdit"},
        {"Sign", "SertificatNumber", "SertificatNumberEdit"},
    };
    const auto fields = storedFields();
    // The sizes are compared first because the loop indexes the expected table with the same i. A
    // failed QCOMPARE returns from the test, so the loop can't run past the end of either list.
    QCOMPARE(fields.size(), std::size(expected));
    QSet<QString> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        const ElementSpec &f = *fields[i];
        QCOMPARE(f.name, expected[i].field);
        QCOMPARE(f.section, expected[i].section);
        QCOMPARE(f.key, expected[i].key);
        // The order number has to equal the position in the list, so the numbers run from 0 to 20
        // without a gap or a repeat.
        QCOMPARE(f.storeOrder, int(i));
        QVERIFY(f.kind == ElementKind::Edit || f.kind == ElementKind::MaskEdit);
        // Section and key are joined so that the same key in two sections would still count as two
        // entries. Lower case is used because a passport is loaded without regard to the case of
        // its names; two pairs that differ only in case would shrink the set below 21.
        keys.insert((QString::fromLatin1(f.section) + u'/' + QString::fromLatin1(f.key)).toLower());
    }
    QCOMPARE(keys.size(), 21); // unique even without regard to case

    // Everything else carries no storage at all; the footer date is the one
    // edit left out.
    int edits = 0;
    for (const ElementSpec &e : elements()) {
        if (e.kind == ElementKind::Edit || e.kind == ElementKind::MaskEdit)
            ++edits;
        if (e.storeOrder < 0) {
            QVERIFY2(!e.section && !e.key, e.name);
        }
    }
    // The 21 stored fields were shown above to be edits, so 22 edits leave exactly one without
    // storage, and the next check tells which one it is.
    QCOMPARE(edits, 22);
    QCOMPARE(element("FooterDataEdit").storeOrder, -1);
}

// The printer visits labels and the image first, then the edits, each in
// creation order; overlapping texts depend on it.
void TestFieldCatalogue::printerOrderOfEachPanel_data() {
    // The panel travels through the table as an int and is cast back to PanelId in the test.
    QTest::addColumn<int>("panel");
    QTest::addColumn<QStringList>("children");
    QTest::newRow("TitlePanel")
        << int(PanelId::Title)
        << split("NameDocumentLabel Label1 OwnerLabel NumberLabel Label2 Label12 Label25 "
                 "KM_5NumberEdit OwnerFirmEdit Ref1Edit Ref2Edit NumberProtocolEdit TownEdit "
                 "HeaderDataEdit DateProductEdit PoveritelFirmEdit");
    // Creation order is not numeric order: Label14 to Label23 come before Label3 to Label9. The
    // masked edits also precede the plain ones here, although the keyboard reaches the plain ones
    // first.
    QTest::newRow("TecnicalPanel")
        << int(PanelId::Tecnical)
        << split("Label14 Label15 Label16 Label17 Label18 Label19 Label20 Label21 Label22 "
                 "Label23 Label3 Label4 Label5 Label6 Label7 Label8 Label9 RzMaskEdit "
                 "CenterErrorMaskEdit ClMaskEdit CtMaskEdit TimeKM5MaskEdit MMErrorMaskEdit "
                 "DiametrEdit LenthEdit HeightEdit SteelEdit");
    QTest::newRow("ImagePanel") << int(PanelId::Image) << split("KM_4Image KM_5NumberLabel");
    QTest::newRow("SignPanel") << int(PanelId::Sign)
                               << split("Label11 Label10 Label13 Label24 Label27 PoveritelEdit "
                                        "FooterDataEdit SertificatNumberEdit");
    // This panel is not among printedPanels(). Its list begins with the six buttons and ends with
    // the two labels.
    QTest::newRow("Panel1") << int(PanelId::Toolbar)
                            << split("NewSpeedButton OpenSpeedButton SaveSpeedButton "
                                     "DeleteSpeedButton PrintSpeedButton HelpSpeedButton "
                                     "ItemLabel Label30");
}

void TestFieldCatalogue::printerOrderOfEachPanel() {
    QFETCH(int, panel);
    QFETCH(QStringList, children);
    QCOMPARE(names(panelChildren(PanelId(panel))), children);
}

void TestFieldCatalogue::tabOrderInsideEachPanel_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<QStringList>("tabOrder");
    QTest::newRow("TitlePanel") << int(PanelId::Title)
                                << split("PoveritelFirmEdit TownEdit HeaderDataEdit "
                                         "NumberProtocolEdit OwnerFirmEdit KM_5NumberEdit "
                                         "DateProductEdit Ref1Edit Ref2Edit");
    // After the centre mark it runs bottom to top through items 2.8 to 2.5.
    QTest::newRow("TecnicalPanel")
        << int(PanelId::Tecnical)
        << split("DiametrEdit LenthEdit HeightEdit SteelEdit RzMaskEdit CenterErrorMaskEdit "
                 "ClMaskEdit CtMaskEdit TimeKM5MaskEdit MMErrorMaskEdit");
    // Tab order and drawing order differ here: FooterDataEdit is drawn before SertificatNumberEdit
    // but is reached after it.
    QTest::newRow("SignPanel") << int(PanelId::Sign)
                               << split("PoveritelEdit SertificatNumberEdit FooterDataEdit");
    // Panels without an edit expect an empty list. The test then only demands that each child has
    // the tab order -1.
    QTest::newRow("ImagePanel") << int(PanelId::Image) << QStringList();
    QTest::newRow("Panel1") << int(PanelId::Toolbar) << QStringList();
}

void TestFieldCatalogue::tabOrderInsideEachPanel() {
    QFETCH(int, panel);
    QFETCH(QStringList, tabOrder);
    // Creates one empty string per expected place; an empty string marks a place that is still
    // free. For SignPanel the children arrive as PoveritelEdit, FooterDataEdit,
    // SertificatNumberEdit with the places 0, 2 and 1, and the filled list reads in tab order.
    QStringList byTab(tabOrder.size());
    for (const ElementSpec *e : panelChildren(PanelId(panel))) {
        const bool focusable = e->kind == ElementKind::Edit || e->kind == ElementKind::MaskEdit;
        if (!focusable) {
            QCOMPARE(e->tabOrder, -1);
            continue;
        }
        // The range has to be checked before byTab is indexed. It also rejects an edit that still
        // has the -1 of an element outside the tab order.
        QVERIFY2(e->tabOrder >= 0 && e->tabOrder < byTab.size(), e->name);
        QVERIFY2(byTab[e->tabOrder].isEmpty(), e->name); // no two share a place
        byTab[e->tabOrder] = e->qname();
    }
    // A place that no edit took is still empty, so this comparison finds gaps as well as wrong
    // neighbours.
    QCOMPARE(byTab, tabOrder);
}

void TestFieldCatalogue::panelsStackInTheScrollArea() {
    const auto panels = printedPanels();
    QStringList order;
    for (const PanelSpec &p : panels)
        order << QString::fromLatin1(p.name);
    QCOMPARE(order, split("TitlePanel TecnicalPanel ImagePanel SignPanel"));

    // Free pixels between one panel and the next, from top to bottom. With the heights 233, 199,
    // 294 and 63 checked below, the stack takes 789 + 6 = 795 pixels from the top of the first
    // panel to the bottom of the last.
    const int gaps[] = {1, 1, 4};
    for (size_t i = 0; i < panels.size(); ++i) {
        QCOMPARE(panels[i].left, 0);
        QCOMPARE(panels[i].width, 617);
        // The first panel has no predecessor, and i - 1 would wrap around for it, since i is
        // unsigned.
        if (i > 0)
            QCOMPARE(panels[i].top - (panels[i - 1].top + panels[i - 1].height), gaps[i - 1]);
        // Compares addresses, not contents: panel() must return the very entry that
        // printedPanels() shows. This also means that printedPanels() has to give a view of the
        // table; a copied list would fail here.
        QCOMPARE(&panel(panels[i].id), &panels[i]);
    }
    // The scrolled content ends exactly where the last panel ends, so a change to a height or a
    // gap must be carried over to ContentHeight.
    QCOMPARE(panels.back().top + panels.back().height, layout::ContentHeight);
    QCOMPARE(panel(PanelId::Title).height, 233);
    QCOMPARE(panel(PanelId::Tecnical).height, 199);
    QCOMPARE(panel(PanelId::Image).height, 294);
    QCOMPARE(panel(PanelId::Sign).height, 63);
    // Keyboard: title, technical data, signature, drawing.
    QCOMPARE(panel(PanelId::Title).tabOrder, 0);
    QCOMPARE(panel(PanelId::Tecnical).tabOrder, 1);
    QCOMPARE(panel(PanelId::Sign).tabOrder, 2);
    QCOMPARE(panel(PanelId::Image).tabOrder, 3);

    const PanelSpec &bar = toolbarPanel();
    QCOMPARE(bar.name, "Panel1");
    QCOMPARE(bar.width, layout::ToolbarWidth);
    QCOMPARE(bar.height, layout::ToolbarHeight);
    // Again an identity check: both ways to the tool bar must lead to the same object.
    QCOMPARE(&panel(PanelId::Toolbar), &bar);
    // The scroll area and the tool bar fill the window's width.
    QCOMPARE(layout::ScrollBoxWidth, bar.width);
}

// Positions counts the characters of the mask before its first semicolon: " Rz 999" has 7 and
// "_99,99_" has 7. The text at start has the same length, blanks included; " Rz 5  " fills the two
// unused digit places with blanks.
void TestFieldCatalogue::masksMatchTheirTextsAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("positions");
    QTest::addColumn<QString>("text");
    QTest::newRow("Rz") << "RzMaskEdit"
                        << " Rz 999;1;_" << 7 << " Rz 5  ";
    // The mask has a slash where the text shows a dot. The two strings therefore must not be
    // expected to agree in their literal characters, only in their length of 5.
    QTest::newRow("CenterError") << "CenterErrorMaskEdit"
                                 << "_9/9_;1;_" << 5 << "_0.2_";
    QTest::newRow("Cl") << "ClMaskEdit"
                        << "_9999_;1;_" << 6 << "_5920_";
    QTest::newRow("Ct") << "CtMaskEdit"
                        << "_9999_;1;_" << 6 << "_3260_";
    QTest::newRow("TimeKM5") << "TimeKM5MaskEdit"
                             << "_99,99_;1;_" << 7 << "_33,70_";
    QTest::newRow("MMError") << "MMErrorMaskEdit"
                             << "_9,99_;1;_" << 6 << "_0,10_";
}

void TestFieldCatalogue::masksMatchTheirTextsAtStart() {
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(int, positions);
    QFETCH(QString, text);
    const ElementSpec &e = element(name.toStdString());
    QVERIFY(e.kind == ElementKind::MaskEdit);
    QCOMPARE(QString::fromLatin1(e.mask), mask);
    QCOMPARE(e.textAtStart(), text);
    // For a masked edit the limit is the number of mask positions, so a new mask needs a new limit
    // too.
    QCOMPARE(e.limit, positions);
    QCOMPARE(e.width, 65);
    QCOMPARE(e.height, 16);
    QVERIFY(e.background == ColorRole::White);
    const EditMask model(mask);
    // Parses the mask with the same class the program uses, so the number in the table is checked
    // against the parser and not only against the literal above.
    QCOMPARE(model.length(), positions);
    // The text at start is one the field itself could hold.
    QCOMPARE(model.layOver(text), text);
}

// Goes through the whole catalogue, not a list of chosen names, so an element that gains a handler
// by mistake is noticed as well.
void TestFieldCatalogue::changeAndClickHandlers() {
    for (const ElementSpec &e : elements()) {
        const QString name = e.qname();
        const bool date = name == u"HeaderDataEdit" || name == u"FooterDataEdit";
        QCOMPARE(e.todayOnDoubleClick, date);
        // The two dates are picked by name before the rule for plain edits, because that rule asks
        // for a different handler. Masked edits, labels, buttons and the image fall through to the
        // last branch and must have none.
        if (name == u"HeaderDataEdit")
            QVERIFY(e.onChange == ChangeHandler::HeaderDataEditChange);
        else if (name == u"FooterDataEdit")
            QVERIFY(e.onChange == ChangeHandler::FooterDataEditChange);
        else if (e.kind == ElementKind::Edit)
            QVERIFY2(e.onChange == ChangeHandler::KM_5NumberEditChange, e.name);
        else
            QVERIFY2(e.onChange == ChangeHandler::None, e.name);
        // A hint may be a null pointer or an empty string: QByteArray turns both into an empty
        // array. The clicks and hints of the buttons are left to the table below.
        if (e.kind != ElementKind::SpeedButton)
            QVERIFY2(e.onClick == ClickHandler::None && QByteArray(e.hint).isEmpty(), e.name);
    }
    // Each button's click handler and hint. HelpSpeedButton has a hint but no handler.
    const struct {
        const char *name;
        ClickHandler click;
        const char *hint;
    } buttons[] = {
        {"NewSpeedButton", ClickHandler::NewClick, "Новый паспорт"},
        {"OpenSpeedButton", ClickHandler::OpenClick, "Открыть"},
        {"SaveSpeedButton", ClickHandler::WriteClick, "Сохранить"},
        {"DeleteSpeedButton", ClickHandler::DeleteClick, "Уничтожить"},
        {"PrintSpeedButton", ClickHandler::PrintClick, "Печать"},
        {"HelpSpeedButton", ClickHandler::None, "Помощь"},
    };
    for (const auto &b : buttons) {
        const ElementSpec &e = element(b.name);
        QVERIFY(e.kind == ElementKind::SpeedButton);
        QVERIFY(e.onClick == b.click);
        // The hints hold Cyrillic text in UTF-8, so both sides are decoded before the comparison
        // and a failure prints readable text.
        QCOMPARE(QString::fromUtf8(e.hint), QString::fromUtf8(b.hint));
    }
}

// A mistyped coordinate shows up as an element hanging over its panel's edge.
void TestFieldCatalogue::elementsLieInsideTheirPanel() {
    for (const ElementSpec &e : elements()) {
        const PanelSpec &p = panel(e.panel);
        QVERIFY2(e.left >= 0 && e.top >= 0, e.name);
        // Left plus width is the first column outside the element, so equality is allowed: an
        // element may touch the edge of its panel. Label25 ends at 592 + 16 = 608 of 617, and
        // KM_4Image ends at row 4 + 282 = 286 of 294.
        QVERIFY2(e.left + e.width <= p.width, e.name);
        QVERIFY2(e.top + e.height <= p.height, e.name);
    }
}

// Samples the catalogue instead of copying it whole, and each row is named after the trait it
// stands for. Geometry is left, top, width, height within the panel. Labels, the image and the
// button have the limit 0, and enum values pass through the table as ints.
void TestFieldCatalogue::selectedLooks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("fontColor");
    QTest::addColumn<bool>("inherited");
    QTest::addColumn<int>("background");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("centred");
    const int black = int(ColorRole::Black), none = int(ColorRole::Default);
    QTest::newRow("heading") << "NameDocumentLabel" << QRect(263, 49, 74, 18) << 15 << true << black
                             << false << none << "ПАСПОРТ" << 0 << false;
    QTest::newRow("centred label")
        << "Label1" << QRect(160, 71, 333, 18) << 15 << true << black << false << none
        << "стандартного образца КМ-5 по ГОСТ 14782-86" << 0 << true;
    // An inherited font still has its members filled in: height 14, not bold, black. The picture
    // and button rows below expect the same three values.
    QTest::newRow("inherited font") << "Label25" << QRect(592, 8, 16, 16) << 14 << false << black
                                    << true << none << "<<" << 0 << false;
    QTest::newRow("trailing blank kept")
        << "Label11" << QRect(22, 11, 108, 15) << 12 << false << black << false << none
        << "Паспорт составил: " << 0 << false;
    QTest::newRow("grey label") << "Label30" << QRect(499, 5, 137, 15) << 12 << false
                                << int(ColorRole::Grey) << false << none << "ESC - сброс программы"
                                << 0 << false;
    QTest::newRow("number label") << "KM_5NumberLabel" << QRect(278, 153, 64, 15) << 12 << false
                                  << black << false << int(ColorRole::White) << "№ _______" << 0
                                  << true;
    QTest::newRow("issuer") << "PoveritelFirmEdit" << QRect(23, 8, 226, 16) << 13 << true << black
                            << false << int(ColorRole::White) << "Квадрион" << 100 << false;
    // The limit of 10 does not bind the program itself: the passport tests assign this field a
    // longer text and get it back whole.
    QTest::newRow("passport number")
        << "NumberProtocolEdit" << QRect(351, 50, 98, 16) << 15 << true << black << false
        << int(ColorRole::Menu) << "№ 0000" << 10 << false;
    QTest::newRow("two leading blanks")
        << "HeaderDataEdit" << QRect(439, 8, 146, 16) << 12 << false << black << false
        << int(ColorRole::White) << "  6 мая 2000г." << 50 << false;
    QTest::newRow("menu colour") << "Ref2Edit" << QRect(37, 190, 564, 16) << 12 << false << black
                                 << false << int(ColorRole::Menu)
                                 << "штангенциркуль №3388, микрометр №1290" << 100 << false;
    QTest::newRow("height under LenthEdit")
        << "LenthEdit" << QRect(343, 34, 98, 16) << 12 << false << black << false
        << int(ColorRole::White) << " 55 мм" << 20 << false;
    QTest::newRow("footer date") << "FooterDataEdit" << QRect(386, 9, 191, 16) << 12 << false
                                 << black << false << int(ColorRole::White) << "24 августа 1999г."
                                 << 50 << false;
    QTest::newRow("certificate") << "SertificatNumberEdit" << QRect(142, 35, 171, 16) << 12 << false
                                 << black << false << int(ColorRole::White) << "___Н12478_______"
                                 << 50 << false;
    // The image and the button have no caption, so their text at start must come out empty.
    QTest::newRow("picture") << "KM_4Image" << QRect(48, 4, 537, 282) << 14 << false << black
                             << true << none << "" << 0 << false;
    QTest::newRow("button") << "SaveSpeedButton" << QRect(55, 0, 28, 29) << 14 << false << black
                            << true << none << "" << 0 << false;
}

void TestFieldCatalogue::selectedLooks() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, fontHeight);
    QFETCH(bool, bold);
    QFETCH(int, fontColor);
    QFETCH(bool, inherited);
    QFETCH(int, background);
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(bool, centred);
    const ElementSpec &e = element(name.toStdString());
    QCOMPARE(QRect(e.left, e.top, e.width, e.height), geometry);
    QCOMPARE(e.font.height, fontHeight);
    QCOMPARE(e.font.bold, bold);
    QCOMPARE(int(e.font.color), fontColor);
    QCOMPARE(e.font.inherited, inherited);
    QCOMPARE(int(e.background), background);
    // The comparison is exact, including outer blanks, such as the two in front of the date and
    // the one behind the label's colon.
    QCOMPARE(e.textAtStart(), text);
    QCOMPARE(e.limit, limit);
    QCOMPARE(e.centred, centred);
}

// Elements other than labels need a name for assistive technology that is present and unique, or a
// user could not tell two fields apart by ear.
void TestFieldCatalogue::accessibleNames() {
    QSet<QString> seen;
    for (const ElementSpec &e : elements()) {
        const QString accessible = QString::fromUtf8(e.accessibleName);
        // Labels are left before the checks and never enter the set, so a field may have the same
        // name as a label's caption.
        if (e.kind == ElementKind::Label)
            continue; // a label is read out by its caption
        QVERIFY2(!accessible.isEmpty(), e.name);
        QVERIFY2(!seen.contains(accessible), e.name);
        seen.insert(accessible);
    }
    // One name is compared literally, because the loop would accept any distinct texts.
    QCOMPARE(QString::fromUtf8(element("OwnerFirmEdit").accessibleName),
             QStringLiteral("Наименование владельца образца"));
}

void TestFieldCatalogue::lookupByName() {
    QSet<QString> seen;
    for (const ElementSpec &e : elements()) {
        // Uniqueness comes first, since a lookup by name can reach only one of two namesakes.
        QVERIFY2(!seen.contains(e.qname()), e.name);
        seen.insert(e.qname());
        // The pointer must lead to the entry itself, not to a copy with equal contents.
        QCOMPARE(findElement(e.name), &e);
    }
    // The sum of the panel lists above: 16 on TitlePanel, 27 on TecnicalPanel, 2 on ImagePanel, 8
    // on SignPanel and 8 on Panel1.
    QCOMPARE(seen.size(), 61);
    // An unknown name gives a null pointer, so callers can test the result before using it.
    QVERIFY(!findElement("NoSuchEdit"));
    QVERIFY(!findElement("km_5numberedit")); // names are exact
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFieldCatalogue)
#include "test_fieldcatalogue.moc"
