#pragma once
// Qt's own texts in French: standard buttons, the context menus of text
// fields, the file chooser. The interface's texts are French already.
class QCoreApplication;

namespace jardinor::host {

// Installs Qt's French catalogue, looked for beside the executable first (the
// Windows installer puts it in translations/), then in Qt's own folder.
// Returns false when none was found; Qt's texts then stay in English.
bool install_qt_french(QCoreApplication& app);

}  // namespace jardinor::host
