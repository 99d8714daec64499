// The environment of a batch signer started by a test: user folders, registry
// and common data folder of its own under `home`, so it makes its data folder
// at its first start whatever other tests have set up, and no display.
#pragma once

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment SignerEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", home + "data");
  env.insert("XDG_CONFIG_HOME", home + "config");
  env.insert("PENDRIX_REGISTRY_USER", home + "registry-user.ini");
  env.insert("PENDRIX_REGISTRY_MACHINE", home + "registry-machine.ini");
  env.insert("PENDRIX_COMMON_APPDATA", home + "common");
  env.remove("QT_QPA_PLATFORM");
  return env;
}
