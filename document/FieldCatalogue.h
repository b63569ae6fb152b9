#pragma once

#include <QString>
#include <span>
#include <string_view>
#include <vector>

namespace km5 {

// The one table of every element of the passport's four printed panels and of
// the tool bar. The window is built from it, the passport file stores by it
// and the printer draws from it, so no position, key or text is written twice.
// Positions and sizes are pixels of the 120 ppi layout, relative to the
// element's panel.

enum class ElementKind { Label, Edit, MaskEdit, Image, SpeedButton };
enum class PanelId { Title, Tecnical, Image, Sign, Toolbar };
// Background / font colours by role; Default is the panel's own colour.
enum class ColorRole { Default, White, Menu, Black, Grey };
enum class ChangeHandler { None, KM_5NumberEditChange, HeaderDataEditChange, FooterDataEditChange };
enum class ClickHandler { None, NewClick, OpenClick, WriteClick, DeleteClick, PrintClick };

struct FontSpec {
    int height = 14; // character height in layout pixels, without internal leading
    bool bold = false;
    ColorRole color = ColorRole::Black;
    bool inherited = false; // the window's default font (14, regular, black)
};

struct ElementSpec {
    const char *name; // "KM_5NumberEdit"
    ElementKind kind;
    PanelId panel;
    int left, top, width, height;
    FontSpec font;
    ColorRole background;       // edits: White or Menu; labels: Default unless given
    const char *text;           // UTF-8 text at start or caption; "" for images and buttons
    int limit;                  // typing limit (0: none); a masked edit: its positions
    const char *mask;           // masked edits: " Rz 999;1;_"; nullptr otherwise
    const char *section;        // passport-file section; nullptr when not stored
    const char *key;            // passport-file key; nullptr when not stored
    int storeOrder;             // 0..20: order in the passport file; -1 when not stored
    int tabOrder;               // order inside its panel; -1 when it takes no focus
    ChangeHandler onChange;     // plain edits
    bool todayOnDoubleClick;    // the two date fields
    ClickHandler onClick;       // speed buttons
    const char *hint;           // speed buttons' hover hint; "" otherwise
    const char *accessibleName; // Russian meaning, for assistive technology; labels: ""
                                // (their caption) unless given
    bool centred;               // Label1 and KM_5NumberLabel (no visible effect)

    QString textAtStart() const { return QString::fromUtf8(text); }
    QString qname() const { return QString::fromUtf8(name); }
};

struct PanelSpec {
    PanelId id;
    const char *name;             // "TitlePanel"
    int left, top, width, height; // top within the scroll area's content
    int tabOrder;                 // TitlePanel 0, TecnicalPanel 1, SignPanel 2, ImagePanel 3
};

namespace layout {
constexpr int Ppi = 120;
constexpr int WindowWidth = 652, WindowHeight = 731; // outer size
constexpr int ToolbarWidth = 644, ToolbarHeight = 29;
constexpr int ScrollBoxWidth = 644, ScrollBoxHeight = 646;
constexpr int ContentHeight = 795; // vertical scroll range
constexpr int InitialScroll = 151;
constexpr int DefaultFontHeight = 14;
constexpr int PictureWidth = 535, PictureHeight = 279;
} // namespace layout

// Every element. Within a panel, the labels and the image come first in
// creation order, then the edits and masked edits in creation order: the
// order in which the printer visits a panel's children.
std::span<const ElementSpec> elements();
// The four printed panels, top to bottom: Title, Tecnical, Image, Sign.
std::span<const PanelSpec> printedPanels();
const PanelSpec &toolbarPanel();
const PanelSpec &panel(PanelId id);

const ElementSpec *findElement(std::string_view name); // nullptr when unknown
const ElementSpec &element(std::string_view name);     // the element; must exist
// Children of a panel in the printer's order (see elements()).
std::vector<const ElementSpec *> panelChildren(PanelId id);
// The 21 data fields in the order of the passport file.
std::vector<const ElementSpec *> storedFields();

} // namespace km5
