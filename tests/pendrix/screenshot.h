// Pictures of windows for a person to look at: saved into the folder named
// by PENDRIX_SCREENSHOTS when it is set, else nothing happens.
#pragma once

#include <QString>
#include <QWidget>

namespace screenshot {

inline void Save(QWidget* window, const QString& name) {
  const QString folder = qEnvironmentVariable("PENDRIX_SCREENSHOTS");
  if (folder.isEmpty() || !window) return;
  window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace screenshot
