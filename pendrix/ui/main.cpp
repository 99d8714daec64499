// Program entry of the signing application.
#include <QApplication>

#include "ui/Main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TMainForm form;
  form.show();
  return app.exec();
}
