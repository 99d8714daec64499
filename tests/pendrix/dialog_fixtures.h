// Driving modal dialogs from a test: the next dialog of a type that opens is
// handed to a callback, which fills it in and closes it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace dialog_fixtures {

// Runs act on the next visible dialog of type T (opened after this call and
// not `except`), once. The callback must close the dialog.
template <class T>
void OnNextDialog(std::function<void(T*)> act, QWidget* except = nullptr) {
  auto* timer = new QTimer;
  QPointer<QWidget> skip = except;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, skip] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      T* dialog = qobject_cast<T*>(w);
      if (!dialog || dialog == skip || !dialog->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      act(dialog);
      return;
    }
  });
  timer->start();
}

}  // namespace dialog_fixtures
