// Main window of the signing application.
#include "ui/Main.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Pendrix"));
  resize(900, 700);
}
