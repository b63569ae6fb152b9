#pragma once

class QObject;

namespace km5 {

// Qt's own dialogs (the file dialogs, the print dialog, the preview) leave
// the lists of their boxes without a name, and a screen reader meets each
// list as a window of its own: "list" and nothing more. Installed on the
// application, this names, as each window is shown, every combo box's list
// and editable text after the box (its label, else its own name), and a
// tool bar's overflow button. Names given by the program stay.
void nameListsAsShown(QObject *application);

} // namespace km5
