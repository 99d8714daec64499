// Qt's own texts (standard buttons, file dialogs, context menus of the edit
// boxes) in Russian like the rest of the program, whatever the system locale.
#pragma once

class QCoreApplication;

// Installs Qt's Russian translations (qtbase_ru from the system's Qt
// translations folder) into the application. False when they are not there;
// Qt's texts then stay English.
bool LoadQtTranslations(QCoreApplication& app);
