#pragma once

class QCoreApplication;

// Loads Qt's own translations (standard dialogs, buttons, context menus) and the text boxes' for the
// desktop's language, where the system has them; the program's own captions and messages stay as they
// are.
void installQtTranslations(QCoreApplication& application);
