/*
 * Holds the form as one constant table: the place, font, text, input limit, storage key and
 * handlers of the elements on the printed panels and the tool bar. Small constexpr builders fill
 * the rows, starting from base(), and the functions at the end search, filter or sort the table.
 * They hand out spans, references and pointers into static data, so no row is copied or freed and
 * the results stay valid for the whole run. Row order matters, as panelChildren() keeps it, while
 * storedFields() goes by storeOrder instead.
 */
#include "document/FieldCatalogue.h"

#include <algorithm>
#include <array>
#include <QtGlobal>

namespace km5 {

namespace {

constexpr FontSpec Regular12{12, false, ColorRole::Black, false};
constexpr FontSpec Regular13Bold{13, true, ColorRole::Black, false};
constexpr FontSpec Bold15{15, true, ColorRole::Black, false};
constexpr FontSpec Grey12{12, false, ColorRole::Grey, false};
// Has the default height and, alone among these, the last flag set; used where a row has no font
// of its own: the image, the speed buttons and the "<<" labels.
constexpr FontSpec Inherited{layout::DefaultFontHeight, false, ColorRole::Black, true};

// Every element starts from this: not stored, takes no focus, no handlers.
constexpr ElementSpec base(const char *name, ElementKind kind, PanelId panel, int left, int top,
                           int width, int height, FontSpec font) {
    // Value-initialised, so members not set below, such as limit, mask, section and key, get their
    // defaults rather than undefined values. Positions are relative to the panel: the signature
    // panel lies at 732, yet its elements have tops from 8 to 37.
    ElementSpec e{};
    e.name = name;
    e.kind = kind;
    e.panel = panel;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    e.font = font;
    e.background = ColorRole::Default;
    e.text = "";
    // -1 stands for no place in the order; storedFields() takes only rows from 0 up.
    e.storeOrder = -1;
    e.tabOrder = -1;
    e.onChange = ChangeHandler::None;
    e.onClick = ClickHandler::None;
    e.hint = "";
    e.accessibleName = "";
    return e;
}

// Labels take their caption as accessible name; those with a role of their
// own get one.
constexpr ElementSpec label(const char *name, PanelId panel, int left, int top, int width,
                            int height, FontSpec font, const char *caption,
                            ColorRole background = ColorRole::Default, bool centred = false,
                            const char *accessibleName = "") {
    ElementSpec e = base(name, ElementKind::Label, panel, left, top, width, height, font);
    e.text = caption;
    e.background = background;
    e.centred = centred;
    e.accessibleName = accessibleName;
    return e;
}

// The arguments go by position, and limit, storeOrder and tabOrder are all plain ints, so a
// swapped pair still compiles. storeOrder runs through the whole form, while tabOrder starts from
// 0 in each panel that has edits: DiametrEdit is 9 in the first and 0 in the second.
constexpr ElementSpec edit(const char *name, PanelId panel, int left, int top, int width,
                           int height, FontSpec font, ColorRole background, const char *text,
                           int limit, const char *section, const char *key, int storeOrder,
                           int tabOrder, ChangeHandler onChange, const char *accessibleName) {
    ElementSpec e = base(name, ElementKind::Edit, panel, left, top, width, height, font);
    e.background = background;
    e.text = text;
    e.limit = limit;
    // Null together with key for FooterDataEdit, which has storeOrder -1 and so is not among the
    // stored fields.
    e.section = section;
    e.key = key;
    e.storeOrder = storeOrder;
    e.tabOrder = tabOrder;
    e.onChange = onChange;
    // Derived from the handler, not passed in: HeaderDataEdit and FooterDataEdit get it, and an
    // edit given another handler does not.
    e.todayOnDoubleClick = onChange == ChangeHandler::HeaderDataEditChange ||
                           onChange == ChangeHandler::FooterDataEditChange;
    e.accessibleName = accessibleName;
    return e;
}

// Masked edits: 65 x 16, white, 12 regular black, no handlers, all in the
// technical-data panel. Their limit is the number of positions of the mask.
constexpr ElementSpec maskEdit(const char *name, int left, int top, const char *mask, int positions,
                               const char *text, const char *key, int storeOrder, int tabOrder,
                               const char *accessibleName) {
    ElementSpec e =
        base(name, ElementKind::MaskEdit, PanelId::Tecnical, left, top, 65, 16, Regular12);
    e.background = ColorRole::White;
    e.text = text;
    // Counted by hand as the characters before the first semicolon of the mask: "_9999_;1;_" has
    // 6, " Rz 999;1;_" has 7 with its blanks. The start text has the same length, so all three
    // change together.
    e.limit = positions;
    e.mask = mask;
    // The plain edits of this panel use the same section, so key must differ from theirs too.
    e.section = "CommonData";
    e.key = key;
    e.storeOrder = storeOrder;
    e.tabOrder = tabOrder;
    e.accessibleName = accessibleName;
    return e;
}

constexpr ElementSpec image(const char *name, PanelId panel, int left, int top, int width,
                            int height, const char *accessibleName) {
    ElementSpec e = base(name, ElementKind::Image, panel, left, top, width, height, Inherited);
    e.accessibleName = accessibleName;
    return e;
}

// Speed buttons take no focus; their hint is also their accessible name.
constexpr ElementSpec speedButton(const char *name, int left, int width, ClickHandler onClick,
                                  const char *hint) {
    // Top 0 and height 29 are common to the buttons, so only left and width vary. The first five
    // overlap their neighbours by one or two units: the first covers 0 to 28 and the second starts
    // at 27.
    ElementSpec e =
        base(name, ElementKind::SpeedButton, PanelId::Toolbar, left, 0, width, 29, Inherited);
    e.onClick = onClick;
    e.hint = hint;
    e.accessibleName = hint;
    return e;
}

// Shorthands for the rows below. Tool-bar labels spell their panel out, and speedButton() fills it
// in by itself.
constexpr auto T = PanelId::Title;
constexpr auto C = PanelId::Tecnical;
constexpr auto I = PanelId::Image;
constexpr auto S = PanelId::Sign;
constexpr auto White = ColorRole::White;
constexpr auto Menu = ColorRole::Menu;
constexpr auto Shared = ChangeHandler::KM_5NumberEditChange;

// Within a panel: labels and the image in creation order, then the edits in
// creation order (the printer's order). Creation order is not the tab order.
constexpr ElementSpec Elements[] = {
    // Title panel
    label("NameDocumentLabel", T, 263, 49, 74, 18, Bold15, "ПАСПОРТ"),
    label("Label1", T, 160, 71, 333, 18, Bold15, "стандартного образца КМ-5 по ГОСТ 14782-86",
          ColorRole::Default, true),
    label("OwnerLabel", T, 17, 90, 226, 15, Regular12, "1.1. Наименование владельца образца"),
    label("NumberLabel", T, 17, 130, 216, 15, Regular12, "1.2. Регистрационный номер образца"),
    label("Label2", T, 17, 150, 529, 15, Regular12,
          "1.3. Определение характеристик образца проводилось следующими средствами измерений"),
    label("Label12", T, 375, 130, 115, 15, Regular12, ", дата изготовления:"),
    label("Label25", T, 592, 8, 16, 16, Inherited, "<<"),
    edit("KM_5NumberEdit", T, 247, 130, 106, 16, Regular12, White, "№ _______", 20, "Header",
         "KM_5Number", 5, 5, Shared, "Регистрационный номер образца"),
    edit("OwnerFirmEdit", T, 39, 110, 562, 16, Regular13Bold, White, "Квадрион", 100, "Header",
         "OwnerFirm", 4, 4, Shared, "Наименование владельца образца"),
    edit("Ref1Edit", T, 37, 170, 564, 16, Regular12, Menu, "ультразвуковой дефектоскоп УД2-12", 100,
         "Header", "Ref1", 7, 7, Shared, "Первое средство измерений"),
    edit("Ref2Edit", T, 37, 190, 564, 16, Regular12, Menu, "штангенциркуль №3388, микрометр №1290",
         100, "Header", "Ref2", 8, 8, Shared, "Другие средства измерений"),
    edit("NumberProtocolEdit", T, 351, 50, 98, 16, Bold15, Menu, "№ 0000", 10, "Header", "Number",
         3, 3, Shared, "Номер паспорта"),
    edit("TownEdit", T, 23, 28, 226, 16, Regular12, White, "г. Энск", 50, "Header", "Town", 1, 1,
         Shared, "Город выдачи паспорта"),
    edit("HeaderDataEdit", T, 439, 8, 146, 16, Regular12, White, "  6 мая 2000г.", 50, "Header",
         "Date", 2, 2, ChangeHandler::HeaderDataEditChange, "Дата паспорта"),
    edit("DateProductEdit", T, 503, 130, 98, 16, Regular12, White, " 1999г.", 20, "Header",
         "DateProduct", 6, 6, Shared, "Дата изготовления образца"),
    edit("PoveritelFirmEdit", T, 23, 8, 226, 16, Regular13Bold, White, "Квадрион", 100, "Header",
         "FirmName", 0, 0, Shared, "Организация, выдающая паспорт"),

    // Technical-data panel
    label("Label14", C, 253, 9, 159, 18, Bold15, "Технические данные"),
    label("Label15", C, 9, 34, 134, 15, Regular12, "2.1. Размеры:  диаметр"),
    label("Label16", C, 270, 34, 49, 15, Regular12, ",  высота"),
    label("Label17", C, 448, 34, 58, 15, Regular12, ",  толщина"),
    label("Label18", C, 9, 54, 82, 15, Regular12, "2.2. Материал:"),
    label("Label19", C, 9, 74, 238, 15, Regular12, "2.3. Шероховатость рабочей поверхности:"),
    label("Label20", C, 9, 94, 249, 15, Regular12, "2.4. Погрешность нанесения метки центра :"),
    label("Label21", C, 400, 94, 114, 15, Regular12, "мм. (допуск 0,3 мм.)"),
    label("Label22", C, 9, 174, 186, 15, Regular12, "2.8. Скорость продольных волн :"),
    label("Label23", C, 307, 174, 18, 15, Regular12, "м/с"),
    label("Label3", C, 9, 154, 185, 15, Regular12, "2.7. Скорость поперечных волн :"),
    label("Label4", C, 9, 134, 184, 15, Regular12, "2.6. Стандартное время в КМ-5 :"),
    label("Label5", C, 307, 154, 18, 15, Regular12, "м/с"),
    label("Label6", C, 307, 134, 21, 15, Regular12, "мкс"),
    label("Label7", C, 9, 114, 306, 15, Regular12,
          "2.5. Погрешность изготовления шкалы миллиметров :"),
    label("Label8", C, 399, 114, 108, 15, Regular12, "мм. (допуск 0,2мм)"),
    label("Label9", C, 400, 74, 94, 15, Regular12, "(не более Rz 10)"),
    maskEdit("RzMaskEdit", 326, 74, " Rz 999;1;_", 7, " Rz 5  ", "Rz", 13, 4,
             "Шероховатость рабочей поверхности, Rz"),
    maskEdit("CenterErrorMaskEdit", 326, 94, "_9/9_;1;_", 5, "_0.2_", "CenterError", 14, 5,
             "Погрешность нанесения метки центра, мм"),
    maskEdit("ClMaskEdit", 234, 174, "_9999_;1;_", 6, "_5920_", "Cl", 15, 6,
             "Скорость продольных волн, м/с"),
    maskEdit("CtMaskEdit", 234, 154, "_9999_;1;_", 6, "_3260_", "Ct", 16, 7,
             "Скорость поперечных волн, м/с"),
    maskEdit("TimeKM5MaskEdit", 234, 134, "_99,99_;1;_", 7, "_33,70_", "TimeKM5", 17, 8,
             "Стандартное время в КМ-5, мкс"),
    maskEdit("MMErrorMaskEdit", 326, 114, "_9,99_;1;_", 6, "_0,10_", "MMError", 18, 9,
             "Погрешность изготовления шкалы миллиметров, мм"),
    edit("DiametrEdit", C, 159, 34, 98, 16, Regular12, White, " 110 мм", 20, "CommonData",
         "Diametr", 9, 0, Shared, "Диаметр образца"),
    edit("LenthEdit", C, 343, 34, 98, 16, Regular12, White, " 55 мм", 20, "CommonData", "LenthEdit",
         10, 1, Shared, "Высота образца"),
    edit("HeightEdit", C, 511, 34, 82, 16, Regular12, White, " 30 мм", 20, "CommonData", "Height",
         11, 2, Shared, "Толщина образца"),
    edit("SteelEdit", C, 159, 54, 98, 16, Regular12, White, " сталь Ст20", 50, "CommonData",
         "Steel", 12, 3, Shared, "Материал образца"),

    // Drawing panel. The label is auto sized: it keeps its left edge and is as
    // wide as its text (64 for the text at start).
    image("KM_4Image", I, 48, 4, 537, 282, "Чертеж образца КМ-5"),
    label("KM_5NumberLabel", I, 278, 153, 64, 15, Regular12, "№ _______", White, true,
          "Регистрационный номер образца на чертеже"),

    // Signature panel
    label("Label11", S, 22, 11, 108, 15, Regular12, "Паспорт составил: "),
    label("Label10", S, 329, 11, 30, 15, Regular12, "Дата:"),
    label("Label13", S, 22, 37, 104, 15, Regular12, "№ удостоверения:"),
    label("Label24", S, 329, 37, 210, 15, Regular12, "Подпись: ______________________"),
    label("Label27", S, 584, 8, 16, 16, Inherited, "<<"),
    edit("PoveritelEdit", S, 142, 9, 171, 16, Regular12, White, "Иванов И.И.", 50, "Sign",
         "Poveritel", 19, 0, Shared, "Паспорт составил"),
    edit("FooterDataEdit", S, 386, 9, 191, 16, Regular12, White, "24 августа 1999г.", 50, nullptr,
         nullptr, -1, 2, ChangeHandler::FooterDataEditChange, "Дата составления паспорта"),
    edit("SertificatNumberEdit", S, 142, 35, 171, 16, Regular12, White, "___Н12478_______", 50,
         "Sign", "SertificatNumber", 20, 1, Shared, "Номер удостоверения"),

    // Tool bar
    speedButton("NewSpeedButton", 0, 29, ClickHandler::NewClick, "Новый паспорт"),
    speedButton("OpenSpeedButton", 27, 29, ClickHandler::OpenClick, "Открыть"),
    speedButton("SaveSpeedButton", 55, 28, ClickHandler::WriteClick, "Сохранить"),
    speedButton("DeleteSpeedButton", 82, 29, ClickHandler::DeleteClick, "Уничтожить"),
    speedButton("PrintSpeedButton", 110, 28, ClickHandler::PrintClick, "Печать"),
    speedButton("HelpSpeedButton", 216, 29, ClickHandler::None, "Помощь"),
    label("ItemLabel", PanelId::Toolbar, 272, 5, 216, 15, Regular12,
          "Начало - Page UP, конец - Page Down"),
    label("Label30", PanelId::Toolbar, 499, 5, 137, 15, Grey12, "ESC - сброс программы"),
};

// The panels are stacked down an area 617 wide and 795 high, each top clear of the panel above: 0
// + 233 leaves row 233 free before 234, and 434 + 294 = 728 leaves 4 rows before 732. A panel that
// grows means moving those after it.
constexpr PanelSpec PrintedPanels[] = {
    {PanelId::Title, "TitlePanel", 0, 0, 617, 233, 0},
    {PanelId::Tecnical, "TecnicalPanel", 0, 234, 617, 199, 1},
    {PanelId::Image, "ImagePanel", 0, 434, 617, 294, 3},
    {PanelId::Sign, "SignPanel", 0, 732, 617, 63, 2},
};

// Along the top of the window's client area, above the scroll area.
constexpr PanelSpec Toolbar{PanelId::Toolbar,      "Panel1", 0, 0, layout::ToolbarWidth,
                            layout::ToolbarHeight, -1};

// Rows with storeOrder 0 to 20: nine in Header, ten in CommonData and two in Sign. A stored row
// added to or taken from the table must change this number and keep the orders unique.
constexpr int StoredFieldCount = 21;

} // namespace

std::span<const ElementSpec> elements() {
    return Elements;
}

std::span<const PanelSpec> printedPanels() {
    return PrintedPanels;
}

const PanelSpec &toolbarPanel() {
    return Toolbar;
}

const PanelSpec &panel(PanelId id) {
    for (const PanelSpec &p : PrintedPanels) {
        if (p.id == id)
            return p;
    }
    // Reached for PanelId::Toolbar, and equally for an id that no printed panel has, so the
    // reference is valid for whatever id is passed.
    return Toolbar;
}

const ElementSpec *findElement(std::string_view name) {
    for (const ElementSpec &e : Elements) {
        // Compares the characters, case included; names have to be unique, since the first match
        // ends the search.
        if (name == e.name)
            return &e;
    }
    return nullptr;
}

const ElementSpec &element(std::string_view name) {
    const ElementSpec *e = findElement(name);
    // A wrong name is an error in the program, so qFatal ends the run; findElement() is the one to
    // call where a name may be missing. The name is printed with its length, as a string_view need
    // not end in a zero.
    if (!e)
        qFatal("km5::element: unknown element %.*s", int(name.size()), name.data());
    return *e;
}

std::vector<const ElementSpec *> panelChildren(PanelId id) {
    std::vector<const ElementSpec *> children;
    // Keeps the table's order, so within a printed panel labels and the image come before the
    // edits. The pointers lead into Elements; an id without rows gives an empty list.
    for (const ElementSpec &e : Elements) {
        if (e.panel == id)
            children.push_back(&e);
    }
    return children;
}

std::vector<const ElementSpec *> storedFields() {
    std::vector<const ElementSpec *> fields;
    for (const ElementSpec &e : Elements) {
        // Leaves out labels, the image, the speed buttons and FooterDataEdit, which is an edit but
        // has -1.
        if (e.storeOrder >= 0)
            fields.push_back(&e);
    }
    // The table is not in storage order: in the title panel KM_5NumberEdit, with 5, is the first
    // edit and PoveritelFirmEdit, with 0, the last. The orders are unique, so std::sort, which is
    // not stable, still gives one result.
    std::sort(fields.begin(), fields.end(), [](const ElementSpec *a, const ElementSpec *b) {
        return a->storeOrder < b->storeOrder;
    });
    // Checked in debug builds only; it catches a changed count, not a doubled or skipped order.
    Q_ASSERT(fields.size() == StoredFieldCount);
    return fields;
}

} // namespace km5
